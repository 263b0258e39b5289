// The conversion kernel templates behind conv_table and the plain tables.
// conv_plain<F,T,V> takes (count, source, target); conv_kernel<F,T,V> takes the
// kernel_args block of the worker pool and forwards words 0, 2 and 3.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "convert/elem_types.h"
#include "convert/float_conversions.h"
#include "convert/int_conversions.h"
#include "convert/string_conversions.h"
#include "core/kernel_args.h"

namespace tl {

enum e_conv_variant : int {
    conv_contiguous = 0,      // contiguous run -> contiguous run
    conv_gather = 1,          // element address list -> contiguous run
    conv_scatter = 2,         // contiguous run -> element address list
    conv_gather_scatter = 3,  // element address list -> element address list
};
inline constexpr int conv_variant_count = 4;

using conv_plain_kernel = void (*)(int64_t count, const void* source, void* target);

// One element from F to T. Elements are moved through memcpy: element addresses may
// point into structure instances with any alignment.
template <class F, class T>
inline void conv_element(const void* source, void* target) {
    if constexpr (is_string_tag<F> && is_string_tag<T>) {
        string_element_assign(source, target);
    } else if constexpr (is_string_tag<T>) {
        number_element_to_string<F>(source, target);
    } else if constexpr (is_string_tag<F>) {
        string_element_to_number<T>(source, target);
    } else if constexpr (std::is_same_v<F, T>) {
        std::memcpy(target, source, sizeof(typename F::value));  // bits unchanged
    } else {
        typename F::value v;
        std::memcpy(&v, source, sizeof v);
        typename T::value r;
        if constexpr (is_narrow_int_tag<F>)
            r = convert_from_int<F, T>(v);
        else
            r = convert_from_wide<F, T>(v);
        std::memcpy(target, &r, sizeof r);
    }
}

template <class E, bool Listed>
inline const void* conv_source_at(const void* base, int64_t k) {
    if constexpr (Listed)
        return static_cast<const void* const*>(base)[k];
    else
        return static_cast<const unsigned char*>(base) + k * static_cast<int64_t>(sizeof(typename E::value));
}
template <class E, bool Listed>
inline void* conv_target_at(void* base, int64_t k) {
    if constexpr (Listed)
        return static_cast<void* const*>(base)[k];
    else
        return static_cast<unsigned char*>(base) + k * static_cast<int64_t>(sizeof(typename E::value));
}

template <class F, class T, e_conv_variant V>
void conv_plain(int64_t count, const void* source, void* target) {
    constexpr bool gathered = (V & conv_gather) != 0;
    constexpr bool scattered = (V & conv_scatter) != 0;
    if constexpr (V == conv_contiguous && std::is_same_v<F, T> && is_numeric_tag<F>) {
        // Identity: one forward block copy.
        if (count > 0) std::memcpy(target, source, static_cast<size_t>(count) * sizeof(typename F::value));
    } else {
        // Ascending order, two elements per pass, an odd last one alone.
        int64_t k = 0;
        for (; k < count - 1; k += 2) {
            conv_element<F, T>(conv_source_at<F, gathered>(source, k), conv_target_at<T, scattered>(target, k));
            conv_element<F, T>(conv_source_at<F, gathered>(source, k + 1),
                               conv_target_at<T, scattered>(target, k + 1));
        }
        if (k < count)
            conv_element<F, T>(conv_source_at<F, gathered>(source, k), conv_target_at<T, scattered>(target, k));
    }
}

template <class F, class T, e_conv_variant V>
void conv_kernel(const kernel_args* args) {
    conv_plain<F, T, V>(args->count, args->a, args->b);
}

}  // namespace tl
