/*
 * Builds both conversion tables at compile time, so they are filled before any start-up code runs.
 * One flat index sequence is split into source, target and variant, and each basic pair gets its
 * kernel in both call forms.
 */
#include "convert/conv_table.h"

#include <cstddef>
#include <utility>

namespace tl {
namespace {

constexpr int cells_per_table = type_code_count * type_code_count * conv_variant_count;

template <int F, int T, int V>
constexpr element_kernel kernel_entry() {
    if constexpr (F < basic_type_count && T < basic_type_count)
        return &conv_kernel<typename tag_of_code<F>::type, typename tag_of_code<T>::type,
                            static_cast<e_conv_variant>(V)>;
    else
        return nullptr;
}

template <int F, int T, int V>
constexpr conv_plain_kernel plain_entry() {
    if constexpr (F < basic_type_count && T < basic_type_count)
        return &conv_plain<typename tag_of_code<F>::type, typename tag_of_code<T>::type,
                           static_cast<e_conv_variant>(V)>;
    else
        return nullptr;
}

// Cell I is [I / 68][(I / 4) % 17][I % 4]: the variant varies fastest.
template <size_t... I>
constexpr s_conv_tables build_tables(std::index_sequence<I...>) {
    // Cell 437 is 437 / 68 = 6, 109 % 17 = 7 and 437 % 4 = 1: FLOAT to DOUBLE, gathered.
    s_conv_tables t{};
    ((t.kernel[I / 68][(I / 4) % 17][I % 4] = kernel_entry<int(I / 68), int((I / 4) % 17), int(I % 4)>()), ...);
    ((t.plain[I % 4][I / 68][(I / 4) % 17] = plain_entry<int(I / 68), int((I / 4) % 17), int(I % 4)>()), ...);
    return t;
}

// The divisors above are literals, so adding a type code stops the build here until they are
// adapted.
static_assert(type_code_count * conv_variant_count == 68);

}  // namespace

constexpr s_conv_tables conv_tables = build_tables(std::make_index_sequence<cells_per_table>{});

}  // namespace tl
