// The one templated body behind the gather, scatter, broadcast and fill kernels: a direction, the
// run kinds of the two run dimensions and an element operation per type family. Included only by
// the files that instantiate the kernel tables.
#pragma once

#include "convert/handle_assign.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "subscript/element_mover.h"

#include <cstring>

namespace tl {
namespace mover {

enum class e_dir { gather, scatter, broadcast };

// Offset in elements of position j along a run dimension of kind K.
template <int K>
inline int64_t offset(int64_t j, int64_t step, int64_t scale, const int64_t* indices) {
    if constexpr (K == RUN_NONE) return 0;
    else if constexpr (K == RUN_CONTIGUOUS) return j;
    else if constexpr (K == RUN_STRIDED) return j * step;
    else if constexpr (K == RUN_LIST_FIRST) return indices[j];
    else return indices[j] * scale;
}

// ---- element operations: copy one element from src to dst ------------------------------------

template <int N>
struct s_bytes {
    unsigned char b[N];
};

template <int N>
struct number_op {
    static constexpr int64_t fixed_size = N;
    static constexpr bool raw = true;
    void copy(void* dst, const void* src) const { std::memcpy(dst, src, N); }
};

struct string_op {
    static constexpr int64_t fixed_size = 32;
    static constexpr bool raw = false;
    void copy(void* dst, const void* src) const {
        static_cast<c_string<32>*>(dst)->assign_text(static_cast<const c_string<32>*>(src)->text());
    }
};

template <bool Object>
struct handle_op {
    static constexpr int64_t fixed_size = 8;
    static constexpr bool raw = false;
    void copy(void* dst, const void* src) const { assign_handle<Object>(src, dst); }
};

struct struct_op {
    static constexpr int64_t fixed_size = 0;
    static constexpr bool raw = false;
    const c_struct_desc* desc;
    int64_t size;
    bool plain;
    void copy(void* dst, const void* src) const {
        if (plain) std::memcpy(dst, src, size_t(size));
        else desc->copy_instance(src, dst);
    }
};

// ---- broadcast values: taken once, then stored into every element -------------------------------

template <int N>
struct number_value {
    s_bytes<N> v;
    explicit number_value(const void* at) { std::memcpy(&v, at, N); }
    void put(void* dst) const { std::memcpy(dst, &v, N); }
};

// A private copy of the text, so that the value may lie among the elements being filled.
struct string_value {
    c_string<32> copy;
    explicit string_value(const void* at) { copy.init_copy(*static_cast<const c_string<32>*>(at)); }
    ~string_value() { copy.release(); }
    string_value(const string_value&) = delete;
    string_value& operator=(const string_value&) = delete;
    void put(void* dst) const { static_cast<c_string<32>*>(dst)->assign_text(copy.text()); }
};

template <bool Object>
struct handle_value {
    s_heap_handle h;
    explicit handle_value(const void* at) { std::memcpy(&h, at, sizeof h); }
    void put(void* dst) const { assign_handle<Object>(&h, dst); }
};

// Structures read the instance at every store.
struct struct_value {
    const void* at;
    struct_op op;
    void put(void* dst) const { op.copy(dst, at); }
};

// ---- the loops ---------------------------------------------------------------------------------

// Copies between the indexed side (offsets from the run kinds) and the contiguous side.
template <e_dir Dir, int K1, int K2, typename Op>
void move_runs(const gather_args& g, const Op& op, int64_t size) {
    auto* indexed = static_cast<char*>(Dir == e_dir::gather ? g.source_at : g.target_at);
    auto* contiguous = static_cast<char*>(Dir == e_dir::gather ? g.result_at : g.values_at);
    const int64_t n1 = g.count1;
    const int64_t n2 = K2 == RUN_NONE ? 1 : g.count2;
    const int64_t step1 = g.step1, scale1 = g.scale1;
    const int64_t* const list1 = g.indices1;
    auto one = [&](char* row, int64_t j, char* packed) {
        char* at = row + offset<K1>(j, step1, scale1, list1) * size;
        if constexpr (Dir == e_dir::gather) op.copy(packed, at);
        else op.copy(at, packed);
    };
    for (int64_t i = 0; i < n2; ++i) {
        char* row = indexed + offset<K2>(i, g.step2, g.scale2, g.indices2) * size;
        if constexpr (Op::raw && K1 == RUN_CONTIGUOUS) {
            if (n1 > 0) {
                if constexpr (Dir == e_dir::gather) std::memcpy(contiguous, row, size_t(n1 * size));
                else std::memcpy(row, contiguous, size_t(n1 * size));
            }
        } else {
            int64_t j = 0;
            for (; j + 4 <= n1; j += 4) {
                one(row, j, contiguous + j * size);
                one(row, j + 1, contiguous + (j + 1) * size);
                one(row, j + 2, contiguous + (j + 2) * size);
                one(row, j + 3, contiguous + (j + 3) * size);
            }
            for (; j < n1; ++j) one(row, j, contiguous + j * size);
        }
        if (n1 > 0) contiguous += n1 * size;
    }
}

// Stores one value into every selected element.
template <int K1, int K2, typename Value>
void store_runs(const gather_args& g, const Value& value, int64_t size) {
    auto* base = static_cast<char*>(g.target_at);
    const int64_t n1 = g.count1;
    const int64_t n2 = K2 == RUN_NONE ? 1 : g.count2;
    const int64_t step1 = g.step1, scale1 = g.scale1;
    const int64_t* const list1 = g.indices1;
    for (int64_t i = 0; i < n2; ++i) {
        char* row = base + offset<K2>(i, g.step2, g.scale2, g.indices2) * size;
        int64_t j = 0;
        for (; j + 4 <= n1; j += 4) {
            value.put(row + offset<K1>(j, step1, scale1, list1) * size);
            value.put(row + offset<K1>(j + 1, step1, scale1, list1) * size);
            value.put(row + offset<K1>(j + 2, step1, scale1, list1) * size);
            value.put(row + offset<K1>(j + 3, step1, scale1, list1) * size);
        }
        for (; j < n1; ++j) value.put(row + offset<K1>(j, step1, scale1, list1) * size);
    }
}

template <e_dir Dir, int K1, int K2, int N>
void run_number(const gather_args& g) {
    if constexpr (Dir == e_dir::broadcast) {
        if constexpr (N == 1 && K1 == RUN_CONTIGUOUS && K2 == RUN_NONE) {
            if (g.count1 > 0) std::memset(g.target_at, *static_cast<const unsigned char*>(g.values_at), size_t(g.count1));
        } else {
            store_runs<K1, K2>(g, number_value<N>(g.values_at), N);
        }
    } else {
        move_runs<Dir, K1, K2>(g, number_op<N>{}, N);
    }
}

template <e_dir Dir, int K1, int K2, typename Op, typename Value>
void run_owned(const gather_args& g, const Op& op) {
    if constexpr (Dir == e_dir::broadcast) store_runs<K1, K2>(g, Value(g.values_at), Op::fixed_size);
    else move_runs<Dir, K1, K2>(g, op, Op::fixed_size);
}

// The type is dispatched once per call; errors come before anything moves.
template <e_dir Dir, int K1, int K2>
void run(const gather_args& g) {
    const uint32_t type = uint32_t(g.type);
    if (type > uint32_t(UNDEFINED)) return;
    switch (type) {
    case BYTE:
    case SBYTE: run_number<Dir, K1, K2, 1>(g); return;
    case UINT:
    case INT: run_number<Dir, K1, K2, 2>(g); return;
    case ULONG:
    case LONG:
    case FLOAT: run_number<Dir, K1, K2, 4>(g); return;
    case DOUBLE:
    case ULONG64:
    case LONG64:
    case COMPLEX: run_number<Dir, K1, K2, 8>(g); return;
    case DCOMPLEX: run_number<Dir, K1, K2, 16>(g); return;
    case STRING: run_owned<Dir, K1, K2, string_op, string_value>(g, string_op{}); return;
    case POINTER: run_owned<Dir, K1, K2, handle_op<false>, handle_value<false>>(g, handle_op<false>{}); return;
    case OBJREF: run_owned<Dir, K1, K2, handle_op<true>, handle_value<true>>(g, handle_op<true>{}); return;
    case STRUCT: {
        if constexpr (K2 != RUN_NONE) {
            raise_error(E_NEVER);
        } else {
            const struct_op op{g.desc, g.elem_size, g.plain != 0};
            if constexpr (Dir == e_dir::broadcast) store_runs<K1, K2>(g, struct_value{g.values_at, op}, g.elem_size);
            else move_runs<Dir, K1, K2>(g, op, g.elem_size);
        }
        return;
    }
    default: raise_error(E_UNDEF);
    }
}

}  // namespace mover
}  // namespace tl

// The kernel table of a family in index order 5 x k2 + k1: entry 0 of each row (no first run
// dimension) is empty; every other pair comes from the body, including pairs nothing forms.
#define TL_MOVER_ROW(member, k2) nullptr, &member<1, k2>, &member<2, k2>, &member<3, k2>, &member<4, k2>
#define TL_MOVER_TABLE(member)                                                                  \
    {TL_MOVER_ROW(member, 0), TL_MOVER_ROW(member, 1), TL_MOVER_ROW(member, 2), TL_MOVER_ROW(member, 3), \
     TL_MOVER_ROW(member, 4)}
