// Small readers shared by the system routines: keyword positions for messages, keywords given a
// defined value, the call's session, exclusive keyword choices and output variables.
#pragma once

#include "core/data_cell.h"
#include "exec/arg_frame.h"

#include <cstdint>
#include <string>

namespace tl {

class c_session;

namespace system_args {

// Keyword errors name the keyword by its slot: -(slot + 1).
constexpr int32_t keyword_position(int32_t slot) { return -(slot + 1); }

// The keyword's value when given and defined, else null.
c_data* defined_keyword(c_arg& arg, int32_t slot);

// The call's session; E_INTERN without one.
c_session& session_of(c_arg& arg);

// A STRING scalar or one-element value's text (errors at position p).
std::string text_of(c_data& value, int32_t p);

// The variable an output keyword names; null when not given or given an expression.
c_data* output_keyword(c_arg& arg, int32_t slot);

// The text upper-cased through the engine's case table.
std::string upper_text(std::string text);

}  // namespace system_args

}  // namespace tl
