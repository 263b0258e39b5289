// The ordering predicates with which SORT orders its subscripts: one per key type, direction and
// subscript width. Each holds the key array's base and is strict (equal keys give false both
// ways); the floating keys use ordered comparisons, so a NaN is neither before nor after a key.
#pragma once

#include "convert/elem_types.h"

#include <cstdint>

namespace tl {

// Heap-id keys of POINTER and OBJREF data: the 32-bit ids, compared unsigned.
struct pointer {
    using value = uint32_t;
};
struct objref {
    using value = uint32_t;
};

// The key type of a tag: the data itself, the magnitudes for complex data (FLOAT or DOUBLE).
template <class T>
struct sort_key {
    using type = typename T::value;
};
template <>
struct sort_key<c4> {
    using type = float;
};
template <>
struct sort_key<c8> {
    using type = double;
};

template <class T, class I>
struct sort_ascending {
    const typename sort_key<T>::type* key;
    bool operator()(I a, I b) const { return key[b] > key[a]; }
};

template <class T, class I>
struct sort_descending {
    const typename sort_key<T>::type* key;
    bool operator()(I a, I b) const { return key[a] > key[b]; }
};

// AMOEBA's vertex order: ascending function values, 64-bit vertex indices.
template <class T>
struct amoeba_vertex_less {
    const typename T::value* value;
    bool operator()(int64_t a, int64_t b) const { return value[a] < value[b]; }
};

}  // namespace tl
