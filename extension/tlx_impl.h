// What the library's sources are written with: the public header and the engine's exports. The
// definitions in this folder are written from the engine's tables as qualified names, so a public
// declaration that is missing or differs fails to compile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extension/tlx_exports.h"

#include "tamrel/tlx.h"

namespace tlx {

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
