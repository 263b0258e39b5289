// The static methods of the built-in class VUV_INTEGER (the eight integer types): bit tests and
// edits on the value widened to 64 bits, and its text in binary, octal, hexadecimal or as
// characters. The value is argument 1.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_vuv_integer_bitset[];
extern const char* const kw_vuv_integer_bitshift[];

void sf_vuv_integer_bitget(c_arg& arg);
void sf_vuv_integer_bitlength(c_arg& arg);
void sf_vuv_integer_bitset(c_arg& arg);
void sf_vuv_integer_bitshift(c_arg& arg);
void sf_vuv_integer_toascii(c_arg& arg);
void sf_vuv_integer_tobinary(c_arg& arg);
void sf_vuv_integer_tohex(c_arg& arg);
void sf_vuv_integer_tooctal(c_arg& arg);

}  // namespace tl
