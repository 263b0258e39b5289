// What the file, path and search routines share: the texts of a STRING argument, the first match
// of a name's expansion, and STRING results shaped like an argument or as a plain list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class c_data;

// Expansion flags of the file routines: environment variables and "~" (names changed or looked
// up), "~" alone (FILE_INFO, FILE_WHICH), and every match of a FILE_MOVE source.
inline constexpr int32_t name_expand_flags = 0xC800;
inline constexpr int32_t name_expand_tilde_flags = 0x8800;
inline constexpr int32_t name_expand_source_flags = 0x4800;

// The elements of a defined STRING argument (E_UNDEF / E_STRING at position p).
std::vector<std::string> string_elements(c_data& cell, int32_t p);
// The first text of a defined STRING scalar or one-element array (E_SCALAR for more).
std::string single_string(c_data& cell, int32_t p);

// The first match (by bytes) of the name's expansion; the name as written when nothing matches.
std::string first_match(const std::string& name, int32_t flags);
// The same, false (and `out` untouched) when nothing matches.
bool try_first_match(const std::string& name, int32_t flags, std::string& out);
// Every match, sorted by bytes; the name itself when nothing matches.
std::vector<std::string> all_matches(const std::string& name, int32_t flags);

// A STRING value shaped like `shape` (a scalar for a scalar) holding the texts in order.
void set_strings_like(c_data& out, const c_data& shape, const std::vector<std::string>& texts);
// A scalar for one text, else a one-dimensional array; the empty scalar for none.
void set_string_list(c_data& out, const std::vector<std::string>& texts);
// Always a one-dimensional array (the empty scalar for none).
void set_string_vector(c_data& out, const std::vector<std::string>& texts);

}  // namespace tl
