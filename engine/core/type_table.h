// Type codes of the seventeen element types and the constant table that describes them.
// Many other tables are indexed by the code; code 16 doubles as "none" in all of them.
#pragma once

#include <cstdint>

namespace tl {

// Type flags: the flags column of the type table.
enum e_type_flag : uint32_t {
    TYPE_INTEGER = 0x1,
    TYPE_ORDERED = 0x2,      // integers, FLOAT, DOUBLE
    TYPE_NUMERIC = 0x4,
    TYPE_FLOATING = 0x8,     // FLOAT, DOUBLE
    TYPE_COMPLEX = 0x10,
    TYPE_SIGNED = 0x20,
    TYPE_PLAIN = 0x40,       // elements are raw bytes: copied, moved and zeroed as such
    TYPE_COMPOUND = 0x80,    // STRING, STRUCT
    TYPE_NONNUMERIC = 0x100,
    TYPE_CLASSED = 0x200,    // STRUCT, OBJREF
    TYPE_HANDLE = 0x400,     // POINTER, OBJREF
    TYPE_CONVERTIBLE = 0x800,  // numbers and STRING
};

// The table, one row per code in code order:
// X(code, name, language code, element size, alignment, flags)
// STRUCT has size and alignment 0: structure data takes both from its descriptor.
// POINTER and OBJREF are two 32-bit words (slot, heap id), hence alignment 4.
#define TL_TYPE_TABLE(X)                                                                            \
    X(0, BYTE, 1, 1, 1, TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER) \
    X(1, SBYTE, 16, 1, 1,                                                                           \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_SIGNED | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER)     \
    X(2, UINT, 12, 2, 2, TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER) \
    X(3, INT, 2, 2, 2,                                                                              \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_SIGNED | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER)     \
    X(4, ULONG, 13, 4, 4, TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER) \
    X(5, LONG, 3, 4, 4,                                                                             \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_SIGNED | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER)     \
    X(6, FLOAT, 4, 4, 4,                                                                            \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_SIGNED | TYPE_FLOATING | TYPE_NUMERIC | TYPE_ORDERED)    \
    X(7, DOUBLE, 5, 8, 8,                                                                           \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_SIGNED | TYPE_FLOATING | TYPE_NUMERIC | TYPE_ORDERED)    \
    X(8, ULONG64, 15, 8, 8,                                                                         \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER)                   \
    X(9, LONG64, 14, 8, 8,                                                                          \
      TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_SIGNED | TYPE_NUMERIC | TYPE_ORDERED | TYPE_INTEGER)     \
    X(10, COMPLEX, 6, 8, 4, TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_COMPLEX | TYPE_NUMERIC)            \
    X(11, DCOMPLEX, 9, 16, 8, TYPE_CONVERTIBLE | TYPE_PLAIN | TYPE_COMPLEX | TYPE_NUMERIC)          \
    X(12, STRING, 7, 32, 8, TYPE_CONVERTIBLE | TYPE_NONNUMERIC | TYPE_COMPOUND)                     \
    X(13, STRUCT, 8, 0, 0, TYPE_CLASSED | TYPE_NONNUMERIC | TYPE_COMPOUND)                          \
    X(14, POINTER, 10, 8, 4, TYPE_HANDLE | TYPE_NONNUMERIC)                                         \
    X(15, OBJREF, 11, 8, 4, TYPE_HANDLE | TYPE_CLASSED | TYPE_NONNUMERIC)                           \
    X(16, UNDEFINED, 0, 0, 0, 0u)

enum e_type_code : int32_t {
#define TL_TYPE_ENUM(code, name, lang, size, align, flags) name = code,
    TL_TYPE_TABLE(TL_TYPE_ENUM)
#undef TL_TYPE_ENUM
};

inline constexpr int32_t type_table_size = 17;
// Storage kinds are a 6-bit field of the cell flags, but only 0-15 occur.
inline constexpr int32_t storage_kind_count = 16;

struct s_type_info {
    uint32_t flags;
    int32_t size;       // element size in bytes
    int32_t alignment;
    int32_t lang_code;  // the code the language shows (SIZE, TYPE keywords)
    const char* name;
};

inline constexpr s_type_info type_table[type_table_size] = {
#define TL_TYPE_ROW(code, name, lang, size, align, flags) {uint32_t(flags), size, align, lang, #name},
    TL_TYPE_TABLE(TL_TYPE_ROW)
#undef TL_TYPE_ROW
};

#define TL_TYPE_ORDER(code, name, lang, size, align, flags) \
    static_assert(code >= 0 && code < type_table_size && name == code);
TL_TYPE_TABLE(TL_TYPE_ORDER)
#undef TL_TYPE_ORDER

constexpr bool type_has(int32_t type, uint32_t flag) {
    return type >= 0 && type < type_table_size && (type_table[type].flags & flag) != 0;
}

// Per type: the bits (before shifting left by 8) that a new scalar of the type gets in its cell
// flags: 0x01 UNDEF, 0x02 SCALAR, 0x20 ALLOC, 0x40 DTOR.
namespace detail {
constexpr uint32_t scalar_flags_of(const s_type_info& t) {
    if (t.flags == 0) return 0x01;                           // undefined
    if (t.flags & TYPE_PLAIN) return 0x02;                   // value in place
    if (t.flags & TYPE_COMPOUND) return 0x02 | 0x20 | 0x40;  // owned separate object
    return 0x02 | 0x40;                                      // counted heap reference in place
}
}  // namespace detail

inline constexpr uint32_t scalar_flags[type_table_size] = {
#define TL_TYPE_SCALAR(code, name, lang, size, align, flags) detail::scalar_flags_of(type_table[code]),
    TL_TYPE_TABLE(TL_TYPE_SCALAR)
#undef TL_TYPE_SCALAR
};

// 1 when a cell of that storage kind is a named variable. Kinds 1-5 (constants, scratch,
// literals, temporaries) and 10 are not.
inline constexpr uint8_t storage_var_table[storage_kind_count] = {1, 0, 0, 0, 0, 0, 1, 1,
                                                                 1, 1, 0, 1, 1, 1, 1, 1};

// The type into which two types are combined (concatenation, ranges, routines that bring their
// arguments to one type), from the rules; symmetric.
namespace detail {
constexpr int32_t promote_pair(int32_t a, int32_t b) {
    if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
    if (a == b) return a;
    auto only_own = [](int32_t t) { return t == STRUCT || t == POINTER || t == OBJREF; };
    if (only_own(a) || only_own(b)) return UNDEFINED;
    if (a == STRING) return b;
    if (b == STRING) return a;
    const bool ia = type_has(a, TYPE_INTEGER), ib = type_has(b, TYPE_INTEGER);
    if (ia && ib) {
        const int32_t sa = type_table[a].size, sb = type_table[b].size;
        if (sa != sb) return sa > sb ? a : b;
        return type_has(a, TYPE_SIGNED) ? b : a;  // of one width the unsigned one
    }
    if (a == DCOMPLEX || b == DCOMPLEX) return DCOMPLEX;
    if (a == COMPLEX || b == COMPLEX) return (a == DOUBLE || b == DOUBLE) ? DCOMPLEX : COMPLEX;
    if (a == DOUBLE || b == DOUBLE) return DOUBLE;
    return FLOAT;  // FLOAT with an integer type
}

template <typename T, int32_t N>
struct s_const_table {
    T v[N];
    constexpr const T& operator[](int32_t i) const { return v[i]; }
    constexpr const T* data() const { return v; }
};

constexpr s_const_table<int32_t, type_table_size * type_table_size> make_promotion_table() {
    s_const_table<int32_t, type_table_size * type_table_size> t{};
    for (int32_t a = 0; a < type_table_size; ++a)
        for (int32_t b = 0; b < type_table_size; ++b) t.v[a * type_table_size + b] = promote_pair(a, b);
    return t;
}

// Inverse of the language-code column for codes 0-15 (SBYTE's 16 lies outside).
constexpr s_const_table<int32_t, 16> make_lang_code_types() {
    s_const_table<int32_t, 16> t{};
    for (int32_t type = 0; type < type_table_size; ++type)
        if (type_table[type].lang_code < 16) t.v[type_table[type].lang_code] = type;
    return t;
}
}  // namespace detail

// Indexed by first type x 17 + second type.
inline constexpr auto type_promotion_table = detail::make_promotion_table();

// Type code per language code 0-15.
inline constexpr auto lang_code_types = detail::make_lang_code_types();

constexpr int32_t promote_types(int32_t a, int32_t b) {
    return type_promotion_table[a * type_table_size + b];
}

// Element size of a type code; the low five bits are used, and 17-31 (no type) give 0.
constexpr int32_t type_size(int32_t type) {
    const int32_t code = type & 31;
    return code < type_table_size ? type_table[code].size : 0;
}

// The eight integer types (the integer flag of the type table); false for 16 and past it.
constexpr bool type_is_integer(int32_t type) {
    const int32_t code = type & 31;
    return code < type_table_size && (type_table[code].flags & TYPE_INTEGER) != 0;
}

// The type code for a language code 0-15 (0 gives UNDEFINED); anything else, the SBYTE code 16
// included, raises E_INVTYPE with the text "code".
int32_t type_from_code(int32_t lang_code);

// Result type of a routine that computes in floating point. double_state: +1 DOUBLE keyword
// set true, -1 set false, 0 absent.
int32_t float_result_type(int32_t type, int32_t double_state);

}  // namespace tl
