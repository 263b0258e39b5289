// The type codes of the C++ types an extension uses, and element conversion between buffers.
#include "tlx.h"

namespace tlx {

// X(C++ type, code)
#define TLX_DATA_TYPES(X)                          \
    X(unsigned char, c_data::BYTE)                 \
    X(signed char, c_data::SBYTE)                  \
    X(unsigned short, c_data::UINT)                \
    X(short, c_data::INT)                          \
    X(unsigned int, c_data::ULONG)                 \
    X(int, c_data::LONG)                           \
    X(unsigned long long, c_data::ULONG64)         \
    X(long long, c_data::LONG64)                   \
    X(float, c_data::FLOAT)                        \
    X(double, c_data::DOUBLE)                      \
    X(std::complex<float>, c_data::COMPLEX)        \
    X(std::complex<double>, c_data::DCOMPLEX)      \
    X(std::string, c_data::STRING)

#define TLX_DEFINE_DATA_TYPE(type, code) \
    template <>                          \
    c_data::e_type get_data_type<type>() { return code; }
TLX_DATA_TYPES(TLX_DEFINE_DATA_TYPE)
#undef TLX_DEFINE_DATA_TYPE

void convert(long long n, c_data::e_type from, void* src, c_data::e_type to, void* dst) {
    tl::tlx_convert(n, from, src, to, dst);
}

}  // namespace tlx
