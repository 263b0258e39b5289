/*
 * Counts and numbers the tags of a layout by testing each with is_hidden_handle_tag.
 */
#include "objects/visible_tags.h"

#include "objects/native_assign.h"

namespace tl {

uint32_t visible_tag_count(const c_struct_desc& desc) {
    if (!(desc.flags & STRUCT_HIDDEN_HANDLES)) return desc.n_tags;
    uint32_t n = 0;
    for (uint32_t k = 0; k < desc.n_tags; ++k) n += is_hidden_handle_tag(desc, int32_t(k)) ? 0 : 1;
    return n;
}

int32_t visible_tag(const c_struct_desc& desc, uint32_t number) {
    for (uint32_t k = 0; k < desc.n_tags; ++k) {
        if (is_hidden_handle_tag(desc, int32_t(k))) continue;
        // Counts down over visible tags: if only tag 0 is hidden, number 1 gives index 2.
        if (number == 0) return int32_t(k);
        --number;
    }
    return -1;
}

}  // namespace tl
