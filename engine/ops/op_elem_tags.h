// Element tags as the operator kernels see them: the thirteen basic tags plus the two heap-handle
// tags, the value type of a tag and the tag of a type code.
#pragma once

#include <cstdint>
#include <type_traits>

#include "convert/elem_types.h"
#include "core/cell_hooks.h"

namespace tl {

// A POINTER or OBJREF element: heap slot index, then heap id (id 0 is the null handle).
// The kernels copy and test handles; they never touch reference counts.
using s_handle_element = s_heap_handle;

struct ptr {
    using value = s_handle_element;
    static constexpr int code = POINTER;
    static constexpr const char* name = "ptr";
};
struct obj {
    using value = s_handle_element;
    static constexpr int code = OBJREF;
    static constexpr const char* name = "obj";
};

template <class T>
using val_t = typename T::value;

template <class T>
inline constexpr bool is_handle_tag = std::is_same_v<T, ptr> || std::is_same_v<T, obj>;
template <class T>
inline constexpr bool is_signed_int_tag = is_integer_tag<T> && std::is_signed_v<val_t<T>>;
template <class T>
inline constexpr bool is_unsigned_int_tag = is_integer_tag<T> && std::is_unsigned_v<val_t<T>>;

// Tag of any type code that can reach a kernel (0 .. 12, 14, 15).
template <int Code>
struct op_tag_of_code {
    using type = typename tag_of_code<Code>::type;
};
template <>
struct op_tag_of_code<POINTER> {
    using type = ptr;
};
template <>
struct op_tag_of_code<OBJREF> {
    using type = obj;
};
template <int Code>
using op_tag_t = typename op_tag_of_code<Code>::type;

}  // namespace tl
