#include "core/name_order.h"

#include "core/engine_string.h"
#include "core/string_list.h"

#include <algorithm>

namespace tl {

namespace {

bool text_less(const char* a, const char* b) { return text_compare(a, b) < 0; }

// The permutation of three texts a, b, c from the outcomes a<b, a<c, b<c (bits 4, 2, 1). Outcomes
// 2 and 5 cannot arise from a total order; they still give a permutation.
constexpr int32_t order_of_three[8][3] = {
    {2, 1, 0},  // c <= b <= a
    {1, 2, 0},  // b < c <= a
    {2, 0, 1},
    {1, 0, 2},  // b <= a < c
    {2, 0, 1},  // c <= a < b
    {0, 2, 1},
    {0, 2, 1},  // a < c <= b
    {0, 1, 2},  // a < b < c
};

template <typename Text>
void sort_indices(Text text, int32_t* indices, int32_t n, bool stable) {
    if (n <= 0) return;
    if (n < 2) {
        indices[0] = 0;
        return;
    }
    if (n == 2) {
        const bool swap = text_less(text(1), text(0));
        indices[0] = swap ? 1 : 0;
        indices[1] = swap ? 0 : 1;
        return;
    }
    if (n == 3 && !stable) {
        const int outcome = (text_less(text(0), text(1)) ? 4 : 0) | (text_less(text(0), text(2)) ? 2 : 0) |
                            (text_less(text(1), text(2)) ? 1 : 0);
        for (int i = 0; i < 3; ++i) indices[i] = order_of_three[outcome][i];
        return;
    }
    for (int32_t i = 0; i < n; ++i) indices[i] = i;
    auto less = [&](int32_t a, int32_t b) { return text_less(text(a), text(b)); };
    if (stable)
        std::stable_sort(indices, indices + n, less);
    else
        std::sort(indices, indices + n, less);
}

}  // namespace

void name_sort_order(const char* const* texts, int32_t* indices, int32_t n) {
    sort_indices([texts](int32_t i) { return texts[i]; }, indices, n, false);
}

void string_list_sort_order(const c_string_list& list, int32_t* indices, uint32_t first, int32_t n) {
    sort_indices([&list, first](int32_t i) { return list.at(first + uint32_t(i)); }, indices, n, false);
}

void string_list_sort_order_stable(const c_string_list& list, int32_t* indices, uint32_t first, int32_t n) {
    if (n < 2) {
        indices[0] = 0;
        return;
    }
    sort_indices([&list, first](int32_t i) { return list.at(first + uint32_t(i)); }, indices, n, true);
}

}  // namespace tl
