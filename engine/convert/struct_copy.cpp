/*
 * Walks two runs of instances side by side and hands each pair to the source descriptor's
 * copy_instance, so the one layout check up front has to cover every element.
 */
#include "convert/struct_copy.h"

#include "core/struct_desc.h"

namespace tl {

void copy_struct_elements(int64_t count, c_struct_desc* source_desc, const void* source,
                          c_struct_desc* target_desc, void* target) {
    if (source_desc != target_desc) source_desc->require_same(*target_desc);
    const int64_t length = source_desc->length();
    const auto* s = static_cast<const unsigned char*>(source);
    auto* t = static_cast<unsigned char*>(target);
    for (int64_t i = 0; i < count; ++i, s += length, t += length) source_desc->copy_instance(s, t);
}

}  // namespace tl
