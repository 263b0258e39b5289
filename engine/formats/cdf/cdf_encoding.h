// Numbers as a CDF's encoding stores them: IEEE little-endian (the host's form), IEEE big-endian,
// or the VAX forms (F floats, D or G doubles, little-endian integers). Conversions work in place,
// as every form keeps the element's size.
#pragma once

#include <cstdint>

namespace tl::cdf {

// True when the encoding's bytes are the host's: nothing is converted.
bool encoding_is_host_form(int32_t encoding);
// n elements of a CDF type, host form to the encoding's, and back.
void to_file_form(int32_t encoding, int32_t type, int64_t n, void* data);
void to_host_form(int32_t encoding, int32_t type, int64_t n, void* data);

// One VAX value: finite values exactly or rounded to nearest (ties to even); magnitudes beyond
// the form's range become its largest value with their sign, those below half its smallest 0
// (from half up to the smallest, the smallest); NaN and infinities the reserved operand (sign
// set, exponent 0). Read back, a reserved operand is NaN.
void float_to_vax_f(float x, uint8_t* out);
float vax_f_to_float(const uint8_t* in);
void double_to_vax_d(double x, uint8_t* out);
double vax_d_to_double(const uint8_t* in);
void double_to_vax_g(double x, uint8_t* out);
double vax_g_to_double(const uint8_t* in);

}  // namespace tl::cdf
