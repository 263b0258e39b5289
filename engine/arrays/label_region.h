// LABEL_REGION: the connected regions of nonzero interior elements of a one- or two-dimensional
// array, numbered from 1 in the order of their first element; border elements are never labelled.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_label_region[];

void sf_label_region(c_arg& arg);

// Provisional labels and their classes; the root of a class is its smallest label.
template <class T>
class c_label_equiv {
public:
    std::vector<T> parent;
    std::vector<T> final_label;

    T find(T label) {
        T r = label;
        while (parent[r] != r) r = parent[r];
        for (T x = label; parent[x] != x;) {
            const T y = parent[x];
            parent[x] = r;
            x = y;
        }
        return r;
    }
    T unite(T a, T b) {
        const T ra = find(a), rb = find(b);
        if (rb < ra) {
            parent[ra] = rb;
            return rb;
        }
        parent[rb] = ra;
        return ra;
    }
};

}  // namespace tl
