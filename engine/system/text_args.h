// Reading text arguments of the string routines: numbers taken through their default text
// forms, argument positions named in errors, results shaped like a text.
#pragma once

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"

#include <cstdint>

namespace tl {

using text = c_string<32>;

// The string objects of a STRING value, scalar or array.
inline text* texts_of(c_data& value) { return static_cast<text*>(value.address()); }

// A numeric or STRING argument as a STRING value of the same shape; `cell` is the argument itself
// when it is a STRING, else a converted copy.
struct s_text_arg {
    s_scoped_cell converted;
    c_data* cell = nullptr;
    text* at = nullptr;
    int64_t n = 0;

    const text& operator[](int64_t i) const { return at[n > 1 ? i : 0]; }
    bool scalar() const { return cell->is_scalar(); }
};

// Defined (E_UNDEF at p) and numeric or STRING (E_NUMSTR at p); p is the position for messages.
void read_text_arg(c_data& value, int32_t p, s_text_arg& out);

// A scalar of the type, or an array of the shape cell's dimensions when it is an array.
void make_like(c_data& out, int32_t type, const c_data& shape);

// Blank and tab: the white space of trimming and compressing.
bool is_blank_char(char c);

// The value's elements read as LONG into `converted`; its data.
const int32_t* longs_of(c_data& value, c_data& converted);

}  // namespace tl
