// The type codes of the C++ types an extension uses, and element conversion between buffers.
#include "tlx_impl.h"

using tlx::c_data;

#define TLX_DEFINE_DATA_TYPE(type, code) \
    template <>                          \
    c_data::e_type tlx::get_data_type<type>() { return c_data::e_type(code); }
TLX_DATA_TYPES(TLX_DEFINE_DATA_TYPE)
#undef TLX_DEFINE_DATA_TYPE

void tlx::convert(long long n, c_data::e_type from, void* src, c_data::e_type to, void* dst) {
    tl::tlx_convert(n, from, src, to, dst);
}
