// Element type tags of the thirteen basic types and their C++ value types.
// Conversion kernels are templates over these tags; the tables map type codes to tags.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/type_table.h"

namespace tl {

struct s_complex {
    float re;
    float im;
};
struct s_dcomplex {
    double re;
    double im;
};
static_assert(sizeof(s_complex) == 8 && sizeof(s_dcomplex) == 16);

inline constexpr int type_code_count = type_table_size;  // 17, code 16 undefined
inline constexpr int basic_type_count = STRING + 1;        // BYTE .. STRING: the convertible types

// A STRING element is a 32-byte string object; the tag only needs its size here.
struct s_string_element_bytes {
    unsigned char bytes[32];
};

// One tag per basic type: value type, code, and what kind of number it holds.
#define TL_ELEM_TAGS(X)                        \
    X(u1, uint8_t, BYTE)                  \
    X(i1, int8_t, SBYTE)                  \
    X(u2, uint16_t, UINT)                 \
    X(i2, int16_t, INT)                   \
    X(u4, uint32_t, ULONG)                \
    X(i4, int32_t, LONG)                  \
    X(f4, float, FLOAT)                   \
    X(f8, double, DOUBLE)                 \
    X(u8, uint64_t, ULONG64)              \
    X(i8, int64_t, LONG64)                \
    X(c4, s_complex, COMPLEX)             \
    X(c8, s_dcomplex, DCOMPLEX)           \
    X(str, s_string_element_bytes, STRING)

// The twelve numeric tags alone, for explicit instantiations.
#define TL_NUMERIC_TAGS(X) X(u1) X(i1) X(u2) X(i2) X(u4) X(i4) X(f4) X(f8) X(u8) X(i8) X(c4) X(c8)

#define TL_DEFINE_TAG(tag, value_type, type_code)  \
    struct tag {                                   \
        using value = value_type;                  \
        static constexpr int code = type_code;     \
        static constexpr const char* name = #tag;  \
    };
TL_ELEM_TAGS(TL_DEFINE_TAG)
#undef TL_DEFINE_TAG

template <class T>
inline constexpr bool is_integer_tag = std::is_integral_v<typename T::value>;
template <class T>
inline constexpr bool is_real_tag = std::is_floating_point_v<typename T::value>;
template <class T>
inline constexpr bool is_complex_tag = std::is_same_v<T, c4> || std::is_same_v<T, c8>;
template <class T>
inline constexpr bool is_string_tag = std::is_same_v<T, str>;
template <class T>
inline constexpr bool is_numeric_tag = !is_string_tag<T>;

// The real type of a complex tag's parts.
template <class T>
struct part_tag {
    using type = T;
};
template <>
struct part_tag<c4> {
    using type = f4;
};
template <>
struct part_tag<c8> {
    using type = f8;
};

// Tag of a basic type code (0 .. 12).
template <int Code>
struct tag_of_code;
#define TL_TAG_OF_CODE(tag, value_type, type_code) \
    template <>                                    \
    struct tag_of_code<type_code> {                \
        using type = tag;                          \
    };
TL_ELEM_TAGS(TL_TAG_OF_CODE)
#undef TL_TAG_OF_CODE

}  // namespace tl
