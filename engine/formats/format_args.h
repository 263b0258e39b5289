// Argument checks that the scientific-data routines share (netCDF, HDF4, CDF).
#pragma once

#include "core/byte_buffer.h"

#include <cstdint>

namespace tl {

class c_data;
template <uint32_t N>
class c_string;

// The value must be defined (scalar or array), else E_UNDEF naming the position.
void require_defined(c_data& value, int32_t position);
// The cell must be a named variable by its storage kind, else E_NAMED.
void require_variable(c_data& cell);
// A scalar STRING name (c_data::string_arg at the position) that is not empty (else E_EMPTY).
c_string<32>* require_name(c_data& value, int32_t position);

// Scratch for converted elements, released at the end of the scope.
struct s_byte_scratch {
    c_byte_buffer buffer;
    s_byte_scratch() = default;
    s_byte_scratch(const s_byte_scratch&) = delete;
    s_byte_scratch& operator=(const s_byte_scratch&) = delete;
    ~s_byte_scratch() { buffer.release(); }
};

}  // namespace tl
