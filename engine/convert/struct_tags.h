// Reading and writing single tags of structure values (s.TAG, s[i].TAG, s.TAG = v), filling new
// instances from constructor values, and STRUCT_ASSIGN. Tags are addressed by number; names become
// numbers through c_struct_desc::tag_index. Values are converted between the tag's type and their
// own where they differ.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_struct_desc;

// The tag of a scalar, or of every element of an array, into result (which may be s itself).
void get_tag(c_data& s, uint32_t tag, c_data& result);
// The tag of element `index` of a structure value.
void get_tag_at(c_data& s, uint32_t tag, c_data& result, int64_t index);

// s.TAG = v for a scalar structure.
void store_tag(c_data& s, uint32_t tag, c_data& value);
// The same with the elements at `data`, typed and shaped as `describing`.
void store_tag_raw(c_data& s, uint32_t tag, const c_data& describing, const void* data);
// s[index].TAG = v for a structure array.
void store_tag_at(c_data& s, uint32_t tag, c_data& value, int64_t index);
// s.TAG = v for every element of a structure array.
void store_tag_all(c_data& s, uint32_t tag, c_data& value);

// Tags 0 .. n-1 of a fresh scalar instance from constructor values in tag order; temporaries
// among the values are undefined afterwards.
void fill_tags(c_data& s, uint32_t n, c_data* const* values);
// The same for values of exactly the tags' types and counts (keyword structures).
void store_tags_from_cells(c_data& s, uint32_t n, c_data* const* values);
// The last n tags of s from the listed tags of a source structure.
void copy_tags_from(c_data& s, uint32_t n, const uint32_t* source_tags, const c_data& source);

// STRUCT_ASSIGN: same layouts copy instances; different ones copy tags of equal names with
// conversion. Without no_zero the rest of the target is reset first.
void struct_assign(c_data& source, c_data& target, bool no_zero);

}  // namespace tl
