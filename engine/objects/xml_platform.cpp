/*
 * Controls the lifetime of the Xerces platform and converts text between the engine's UTF-8 and
 * the UTF-16 of Xerces. Mode 0 of xml_platform_setup has to run before Xerces objects are made.
 * Another mode runs the registered teardown steps, then stops the platform at once or, while users
 * remain, leaves that to the last xml_platform_release.
 */
#include "objects/xml_platform.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "session/module_hooks.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include <memory>

namespace tl {

XERCES_CPP_NAMESPACE_USE

namespace {

bool platform_started = false;
// A stop was asked for while users remained; a new start cancels it.
bool teardown_pending = false;
int64_t platform_users = 0;
std::unique_ptr<SecurityManager> security;
void (*teardown_steps[4])() = {};

void platform_stop() {
    // Xerces objects have to be gone before Terminate, so the shared manager goes first.
    security.reset();
    try {
        XMLPlatformUtils::Terminate();
    } catch (...) {
        // A failing termination at the end of the process changes nothing.
    }
    platform_started = false;
    teardown_pending = false;
}

void xml_module_hook(int32_t code) { xml_platform_setup(code); }

// Expects a code point up to 0x10FFFF that is no surrogate. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29,
// the bytes C3 A9.
void put_utf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

void xml_platform_setup(int32_t mode) {
    if (mode == 0) {
        teardown_pending = false;
        if (platform_started) return;
        try {
            XMLPlatformUtils::Initialize();
        } catch (const XMLException& e) {
            raise_xerces_message(e.getMessage());
        }
        // Set after Initialize has succeeded, so a failed start can be tried again.
        platform_started = true;
        module_hooks.xml_module = xml_module_hook;
        return;
    }
    // Run before the user count is read: a step that frees the remaining holders brings it to 0,
    // and the platform can stop right away.
    for (auto step : teardown_steps)
        if (step) step();
    if (!platform_started) return;
    if (platform_users > 0) teardown_pending = true;
    else platform_stop();
}

void xml_platform_on_teardown(void (*release_all)()) {
    for (auto& step : teardown_steps) {
        // Registering the same function twice has no further effect.
        if (step == release_all) return;
        if (!step) {
            step = release_all;
            return;
        }
    }
}

void xml_platform_acquire() { ++platform_users; }

void xml_platform_release() {
    // Without a pending teardown a count of 0 leaves the platform running for the next reader.
    if (--platform_users == 0 && teardown_pending) platform_stop();
}

xml_text xml_transcode_to_xerces(const char* text, size_t length) {
    xml_text out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        uint32_t c = *p;
        // The lead byte's top bits give the number of continuation bytes: E2 >> 4 is 14, so two
        // follow. -1 marks a byte that cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Covers a sequence cut off by the end too, and keeps the reads of p[k] in bounds. One
        // byte is dropped and decoding resumes at the next: a final E2 82 gives two U+FFFD.
        if (extra < 0 || end - p <= extra) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        // Strips the length bits from the lead byte: for E2 the mask is 0x0F, leaving 2, and the
        // bytes 82 AC then build 0x20AC.
        if (extra > 0) c &= 0x3F >> extra;
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        p += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            // A surrogate pair holds ten bits in each half: U+1F600 leaves 0xF600, giving D83D and
            // DE00.
            out.push_back(XMLCh(0xD800 + (c >> 10)));
            out.push_back(XMLCh(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(XMLCh(c));
        }
    }
    return out;
}

void xml_transcode_to_engine(const XMLCh* text, size_t length, std::string& out) {
    out.clear();
    if (!text) return;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no UTF-8 form.
            c = 0xFFFD;
        }
        put_utf8(c, out);
    }
}

void xml_transcode_to_engine(const XMLCh* text, std::string& out) {
    // Stops at the first zero unit; text with embedded zeros needs the overload that takes a
    // length.
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    xml_transcode_to_engine(text, n, out);
}

void xml_string_cell(const XMLCh* text, size_t length, c_data& out) {
    std::string s;
    xml_transcode_to_engine(text, length, s);
    out.set_string(s.data(), uint32_t(s.size()));
}

void xml_string_cell(const XMLCh* text, c_data& out) {
    std::string s;
    xml_transcode_to_engine(text, s);
    out.set_string(s.data(), uint32_t(s.size()));
}

void raise_xerces_message(const XMLCh* message) {
    std::string s;
    xml_transcode_to_engine(message, s);
    if (s.empty()) s = "XML library exception";
    if (s.size() > 255) s.resize(255);
    raise_error_text(E_INTERN, s.c_str());
}

// Made on first use and shared; it stays owned here, so callers must not delete it, and the
// pointer is valid until platform_stop.
SecurityManager* xml_security_manager() {
    if (!security) {
        security = std::make_unique<SecurityManager>();
        security->setEntityExpansionLimit(xml_entity_expansion_limit);
    }
    return security.get();
}

// A new object per call, which the caller must free. An empty source is returned because a null
// one would make Xerces open the entity itself.
InputSource* xml_empty_input() {
    static const XMLByte nothing[1] = {0};
    static const XMLCh id[] = {'e', 'm', 'p', 't', 'y', 0};
    return new MemBufInputSource(nothing, 0, id, false);
}

}  // namespace tl
