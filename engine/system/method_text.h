// Text made for the methods that answer STRING: STRING of a value with a format or in the
// implied-print form, and the leading blanks and tabs taken off every element.
#pragma once

namespace tl {

class c_arg;
class c_data;

// STRING(value, FORMAT=format, IMPLIED_PRINT=implied) into out; a null format is not given.
void formatted_string(c_arg& arg, c_data& value, const char* format, bool implied, c_data& out);
// The same with a format value of the caller's (null: not given).
void formatted_string_with(c_arg& arg, c_data& value, c_data* format, bool implied, c_data& out);

// Every element of a STRING value without its leading blanks and tabs.
void strip_leading_blanks(c_data& texts);

}  // namespace tl
