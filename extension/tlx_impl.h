// What the library's sources are written with: the public header, the engine's exports, and the
// checks that the two agree. The definitions in this folder are written from the engine's tables
// as qualified names, so a public declaration that is missing or differs fails to compile.
#pragma once

#include <cstddef>
#include <cstdint>

// The public copy of the error record, seen in a namespace of its own to be compared with the
// engine's (its guard then keeps tlx.h from defining it again beside the engine's).
namespace tlx_public {
#include "include/tamrel/tlx_error.h"
}  // namespace tlx_public

#include "extension/tlx_exports.h"

#include "include/tamrel/tlx.h"

namespace tlx {

using public_error = tlx_public::tl::c_error;
static_assert(sizeof(public_error) == sizeof(tl::c_error) && alignof(public_error) == alignof(tl::c_error));
static_assert(offsetof(public_error, code) == offsetof(tl::c_error, code));
static_assert(offsetof(public_error, arg_flags) == offsetof(tl::c_error, arg_flags));
static_assert(offsetof(public_error, arg_index) == offsetof(tl::c_error, arg_index));
static_assert(offsetof(public_error, cell) == offsetof(tl::c_error, cell));
static_assert(offsetof(public_error, number) == offsetof(tl::c_error, number));
static_assert(offsetof(public_error, text) == offsetof(tl::c_error, text));
static_assert(tlx_public::tl::error_text_capacity == tl::error_text_capacity);
#define TLX_CHECK_ERROR_FLAG(flag) static_assert(uint32_t(tlx_public::tl::flag) == uint32_t(tl::flag));
TLX_CHECK_ERROR_FLAG(ERROR_ARG_INDEX)
TLX_CHECK_ERROR_FLAG(ERROR_ARG_CELL)
TLX_CHECK_ERROR_FLAG(ERROR_ARG_NUMBER)
TLX_CHECK_ERROR_FLAG(ERROR_ARG_TEXT)
#undef TLX_CHECK_ERROR_FLAG

// The C++ type of each type code an extension reads and writes: X(C++ type, type code).
#define TLX_DATA_TYPES(X)                  \
    X(unsigned char, tl::BYTE)             \
    X(signed char, tl::SBYTE)              \
    X(unsigned short, tl::UINT)            \
    X(short, tl::INT)                      \
    X(unsigned int, tl::ULONG)             \
    X(int, tl::LONG)                       \
    X(unsigned long long, tl::ULONG64)     \
    X(long long, tl::LONG64)               \
    X(float, tl::FLOAT)                    \
    X(double, tl::DOUBLE)                  \
    X(std::complex<float>, tl::COMPLEX)    \
    X(std::complex<double>, tl::DCOMPLEX)  \
    X(std::string, tl::STRING)

namespace detail {
template <int code>
struct s_scalar_type;
#define TLX_SCALAR_TYPE(cxx, code) \
    template <>                    \
    struct s_scalar_type<code> {   \
        using type = cxx;          \
    };
TLX_DATA_TYPES(TLX_SCALAR_TYPE)
#undef TLX_SCALAR_TYPE
template <int code>
using scalar_t = typename s_scalar_type<code>::type;
}  // namespace detail

static_assert(sizeof(c_data) == tl::tlx_cell_size);
static_assert(alignof(c_data) == tl::tlx_cell_alignment);
#define TLX_CHECK_TYPE_CODE(code, name, lang, size, align, flags) \
    static_assert(int(c_data::name) == int(tl::name));
TL_TYPE_TABLE(TLX_CHECK_TYPE_CODE)
#undef TLX_CHECK_TYPE_CODE

}  // namespace tlx
