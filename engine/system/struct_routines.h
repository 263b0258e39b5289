// Building and inspecting structures: CREATE_STRUCT, N_TAGS, TAG_NAMES, STRUCT_ASSIGN (tags copied
// by name between layouts) and STRUCT_HIDE.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_arg;

extern const char* const kw_create_struct[];
extern const char* const kw_n_tags[];
extern const char* const kw_tag_names[];
extern const char* const kw_struct_assign[];

void sf_create_struct(c_arg& arg);
void sf_n_tags(c_arg& arg);
void sf_tag_names(c_arg& arg);
void sp_struct_assign(c_arg& arg);
void sp_struct_hide(c_arg& arg);

// A tag or structure name through the name map (upper case, white space to "_"); false when the
// mapped text is not a valid name (first a letter, "_" or "!", then letters, digits, "_", "$").
bool map_tag_name(const char* text, uint32_t length, std::string& mapped);

}  // namespace tl
