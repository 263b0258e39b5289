// Identifier helpers other subsystems use on names from the outside world (tag names from files,
// routine names typed by users): the test for a usable identifier and the repair of any text into
// one.
#pragma once

#include <cstddef>
#include <string>

namespace tl {

// True for a reserved word of the language (the scanner's words plus BREAK and CONTINUE); the
// text is compared as upper case.
bool is_reserved_identifier(const char* text, size_t length);

// Non-empty, starts with a letter or _, continues with letters, digits, _ or $, and is not a
// reserved word.
bool is_identifier(const char* text, size_t length);
inline bool is_identifier(const std::string& name) { return is_identifier(name.data(), name.size()); }

// Repairs the text in place: characters that cannot stand in an identifier become _, a leading $
// or digit gets _ in front, an empty text becomes _, a reserved word gets _ in front. A leading !
// (a system variable name) stays.
void make_valid_identifier(std::string& text);

}  // namespace tl
