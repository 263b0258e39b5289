// Value-level helpers of comparisons and hash keys.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

// Brings an operand pair to double precision for EQ and NE: the floating type both would combine
// into is made DOUBLE (or DCOMPLEX). When neither operand has it, the one with fewer elements (the
// second when the counts are equal) is converted into `scratch`, and its pointer in `pair` is
// replaced by &scratch. Types that do not combine (STRUCT, handles) are left as they are.
void promote_pair_double(c_data** pair, c_data& scratch);

// The hash of a value used as a key: numbers as one DOUBLE (complex types as two), strings by
// their zero-padded text. Equal numbers of different types hash alike. STRUCT, POINTER, OBJREF
// and undefined values raise E_INVTYPE.
uint32_t hash_key(c_data& value);

}  // namespace tl
