#include "ops/fused_step_kernels.h"

#include <cstring>
#include <type_traits>

#include "core/type_table.h"
#include "ops/float_mod_kernels.h"
#include "ops/kernel_loop.h"
#include "ops/vector_math.h"

namespace tl {

namespace {

// The element function on every element, as the slot kernels apply it (a FLOAT one with a vector
// kernel a block at a time, as they do).
template <class V>
void slot_kernel(const kernel_args* k) {
    const auto fn = reinterpret_cast<V (*)(V)>(k->extra);
    if constexpr (std::is_same_v<V, float>) {
        const e_vector_math_fn vector = vector_math_of(fn);
        if (vector != vm_none) return vector_math_f4(vector, k, kernels_use_avx2, fn);
    }
    const V* in = static_cast<const V*>(k->a);
    V* out = static_cast<V*>(k->b);
    const int64_t n = k->count;
    for (int64_t i = 0; i < n; ++i) out[i] = fn(in[i]);
}

// The rounding function, truncated to LONG by the rounding kernels' own loop.
template <class T>
void round_kernel(const kernel_args* k) {
    using V = val_t<T>;
    round_to_integer_loop<T, int32_t>(k, reinterpret_cast<V (*)(V)>(k->extra));
}

template <int64_t SIZE>
void copy_kernel(const kernel_args* k) {
    if (k->a != k->b) std::memmove(k->b, k->a, size_t(k->count * SIZE));
}

}  // namespace

element_kernel fused_slot_kernel(int32_t type) {
    return type == FLOAT ? &slot_kernel<float> : type == DOUBLE ? &slot_kernel<double> : nullptr;
}

element_kernel fused_round_kernel(int32_t type) {
    return type == FLOAT ? &round_kernel<f4> : type == DOUBLE ? &round_kernel<f8> : nullptr;
}

element_kernel fused_copy_kernel(int32_t type) {
    switch (type_size(type)) {
        case 1: return &copy_kernel<1>;
        case 2: return &copy_kernel<2>;
        case 4: return &copy_kernel<4>;
        default: return &copy_kernel<8>;
    }
}

}  // namespace tl
