// The element conversion tables: conv_table [source][target][variant] in the kernel_args
// form, and one plain table per variant [source][target]. Pairs of two basic types
// (codes 0 .. 12) are filled; every pair with STRUCT, POINTER, OBJREF or undefined is null.
#pragma once

#include "convert/conv_kernel.h"
#include "convert/elem_types.h"
#include "core/kernel_args.h"

namespace tl {

struct s_conv_tables {
    element_kernel kernel[type_code_count][type_code_count][conv_variant_count];
    conv_plain_kernel plain[conv_variant_count][type_code_count][type_code_count];
};
extern const s_conv_tables conv_tables;

inline constexpr const element_kernel (&conv_table)[type_code_count][type_code_count][conv_variant_count] =
    conv_tables.kernel;
inline constexpr const conv_plain_kernel (&conv_plain_table)[conv_variant_count][type_code_count][type_code_count] =
    conv_tables.plain;

// The contiguous kernel for a pair, null where no element conversion exists. No range check.
inline element_kernel lookup_conversion(int source_type, int target_type) {
    return conv_table[source_type][target_type][conv_contiguous];
}

}  // namespace tl
