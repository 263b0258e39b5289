// The tags of an object's instance that code in the language sees: all of them but the hidden
// fields where built-in classes keep native handles. TAG_NAMES, N_TAGS, tag numbers and HELP
// count, list and number only these; a plain structure of such a layout shows every tag.
#pragma once

#include <cstdint>

#include "core/struct_desc.h"

namespace tl {

// The number of tags code sees in an object's instance of this class.
uint32_t visible_tag_count(const c_struct_desc& desc);

// The tag that visible tag number `number` of an object's instance is; -1 past the last one.
int32_t visible_tag(const c_struct_desc& desc, uint32_t number);

// The tag a tag number names: of an object's instance (object set) counted over the visible
// tags, of a plain structure over all; -1 past the last one.
inline int32_t numbered_tag(bool object, const c_struct_desc& desc, uint32_t number) {
    if (object && (desc.flags & STRUCT_HIDDEN_HANDLES)) return visible_tag(desc, number);
    return number < desc.n_tags ? int32_t(number) : -1;
}

}  // namespace tl
