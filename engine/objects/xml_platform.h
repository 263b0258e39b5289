// What the XML classes share: the Xerces platform's lifetime, texts crossing Xerces as UTF-8,
// Xerces exceptions as errors, and the guards every reader gets (no external entity or DTD is
// fetched, entity expansion is bounded).
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class SecurityManager;
class InputSource;
XERCES_CPP_NAMESPACE_END

namespace tl {

class c_data;

using xml_text = std::basic_string<XMLCh>;

// Mode 0 starts the platform once per process; mode 1 (the session's teardown) stops it as soon
// as no reader or document holder uses it any more.
void xml_platform_setup(int32_t mode);
// What the session's teardown runs before the platform stops: the heap is gone by then, so the
// native objects that no CLEANUP released are freed here.
void xml_platform_on_teardown(void (*release_all)());
// Users of the platform: each reader or document holder holds one while it lives.
void xml_platform_acquire();
void xml_platform_release();

// UTF-8 bytes to UTF-16 and back; malformed input becomes U+FFFD.
xml_text xml_transcode_to_xerces(const char* text, size_t length);
void xml_transcode_to_engine(const XMLCh* text, size_t length, std::string& out);
void xml_transcode_to_engine(const XMLCh* text, std::string& out);
// A STRING scalar (a null Xerces string gives the empty string).
void xml_string_cell(const XMLCh* text, c_data& out);
void xml_string_cell(const XMLCh* text, size_t length, c_data& out);

// E_INTERN carrying a Xerces message, cut at 255 characters.
[[noreturn]] void raise_xerces_message(const XMLCh* message);

// The entity-expansion limit every reader enforces.
inline constexpr unsigned xml_entity_expansion_limit = 50000;
XERCES_CPP_NAMESPACE_QUALIFIER SecurityManager* xml_security_manager();
// The answer to every external entity or DTD: an empty input.
XERCES_CPP_NAMESPACE_QUALIFIER InputSource* xml_empty_input();

}  // namespace tl
