// Numbers to text: one element by one FORMAT item (codes I, B, O, Z, F, D, E, G, A), the
// texts of NaN and infinities, the digit writers, and the plain "%g" texts.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "convert/format_item.h"
#include "core/engine_string.h"

namespace tl {

// Replaces target's text by the element (of tag T, a numeric tag or str) formatted by item.
// E_INTERN for a code above FMT_A; string storage errors pass through.
template <class T>
void format_element(const void* element, c_string<32>& target, const s_format_item& item);

// For a NaN or an infinity: target takes its text ("Inf" family for f4, "Infinity" for f8)
// and 0 is returned; otherwise 1 and target is left alone. plus is the item's '+' flag.
template <class R>
int nonfinite_text(typename R::value value, c_string<32>& target, bool plus);

// Writes value's digits in base (2 .. 16) backwards, ending at buffer + count, a '-' before a
// negative value of a signed type. count: buffer size in, characters written out. Returns the
// first character. 66 characters always suffice.
template <class T>
char* integer_digits(char* buffer, uint32_t& count, typename T::value value, int base);
inline constexpr uint32_t integer_digits_buffer = 72;

// New strings (the caller owns and releases them).
c_string<96> double_to_text_g(double value);  // "%g"
template <class C>
c_string<96> complex_to_text_g(const typename C::value& value);  // "(" %g "," %g ")"

// The plain text of a numeric scalar given by type code and element address: integers in
// decimal, reals by "%g", complex by complex_to_text_g. Other types: E_INTERN.
c_string<96> scalar_to_text(int type_code, const void* element);

}  // namespace tl
