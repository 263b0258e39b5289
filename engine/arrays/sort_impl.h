// The introspective sort behind SORT: median-of-three quicksort down to pieces of 16, heap sort
// past a depth of 2 log2 n, one guarded insertion sort at the end. Every scan tests its bounds.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

namespace tl {

namespace sort_detail {

template <class I, class Before>
void sift_down(I* a, int64_t root, int64_t n, Before& before) {
    const I value = a[root];
    for (;;) {
        int64_t child = 2 * root + 1;
        if (child >= n) break;
        if (child + 1 < n && before(a[child], a[child + 1])) ++child;
        if (!before(value, a[child])) break;
        a[root] = a[child];
        root = child;
    }
    a[root] = value;
}

template <class I, class Before>
void heap_sort(I* a, int64_t n, Before& before) {
    for (int64_t i = n / 2; i-- > 0;) sift_down(a, i, n, before);
    for (int64_t end = n - 1; end > 0; --end) {
        std::swap(a[0], a[end]);
        sift_down(a, 0, end, before);
    }
}

template <class I, class Before>
void move_median_first(I* a, int64_t x, int64_t y, int64_t z, Before& before) {
    // The median of a[x], a[y], a[z] swapped to a[0].
    if (before(a[y], a[x])) std::swap(x, y);
    if (before(a[z], a[y])) {
        y = z;
        if (before(a[y], a[x])) y = x;
    }
    std::swap(a[0], a[y]);
}

constexpr int64_t small_piece = 16;

template <class I, class Before>
void quick_phase(I* a, int64_t n, int depth, Before& before) {
    while (n > small_piece) {
        if (depth == 0) {
            heap_sort(a, n, before);
            return;
        }
        --depth;
        move_median_first(a, 1, n / 2, n - 1, before);
        const I pivot = a[0];
        int64_t i = 1, j = n - 1;
        for (;;) {
            while (i <= j && before(a[i], pivot)) ++i;
            while (i <= j && before(pivot, a[j])) --j;
            if (i >= j) break;
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
        // Both pieces shorter than the whole, also when the answers contradict each other.
        const int64_t split = i < 1 ? 1 : (i > n - 1 ? n - 1 : i);
        quick_phase(a + split, n - split, depth, before);
        n = split;
    }
}

}  // namespace sort_detail

template <class I, class Before>
void sort_indices(I* index, int64_t n, Before before) {
    if (n < 2) return;
    const int depth = 2 * (63 - std::countl_zero(uint64_t(n)));
    sort_detail::quick_phase(index, n, depth, before);
    for (int64_t i = 1; i < n; ++i) {
        const I value = index[i];
        int64_t j = i;
        while (j > 0 && before(value, index[j - 1])) {
            index[j] = index[j - 1];
            --j;
        }
        index[j] = value;
    }
}

}  // namespace tl
