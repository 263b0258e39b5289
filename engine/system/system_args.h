// Small readers shared by the system routines: keyword positions for messages, keywords given a
// defined value, the call's session, exclusive keyword choices and output variables.
#pragma once

#include "core/data_cell.h"
#include "exec/arg_frame.h"

#include <cstdint>
#include <initializer_list>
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

// The first of the slots whose keyword is set, -1 when none; a second one set raises E_KEYCOMB.
int32_t exclusive_keyword(c_arg& arg, std::initializer_list<int32_t> slots);

// E_KEYCOMB naming the two keywords that may not be given together.
[[noreturn]] void raise_keyword_clash(const char* first, const char* second);
// The same for the keywords at the two slots of the call.
[[noreturn]] void raise_keyword_clash(c_arg& arg, int32_t first_slot, int32_t second_slot);

// A STRING scalar or one-element value's text (errors at position p).
std::string text_of(c_data& value, int32_t p);

// The variable an output keyword names; null when not given or given an expression.
c_data* output_keyword(c_arg& arg, int32_t slot);

// The text upper-cased through the engine's case table.
std::string upper_text(std::string text);

}  // namespace system_args

}  // namespace tl
