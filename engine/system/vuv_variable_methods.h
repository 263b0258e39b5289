// The static methods of VUV_VARIABLE that have logic of their own (the forwarding ones are in
// vuv_forwarder_methods): value tests, conversions, set comparisons, SORT and UNIQ, and the
// functional REDUCE, MAP and FILTER, which call a function named by the user per element.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_vuv_variable_convert[];
extern const char* const kw_vuv_variable_diff[];
extern const char* const kw_vuv_variable_vector[];
extern const char* const kw_vuv_variable_reduce[];
extern const char* const kw_vuv_variable_sort[];
extern const char* const kw_vuv_variable_tointeger[];
extern const char* const kw_vuv_variable_tolist[];
extern const char* const kw_vuv_variable_uniq[];

void sf_vuv_variable_compare(c_arg& arg);
void sf_vuv_variable_convert(c_arg& arg);
void sf_vuv_variable_diff(c_arg& arg);
void sf_vuv_variable_filter(c_arg& arg);
void sf_vuv_variable_finite(c_arg& arg);
void sf_vuv_variable_hasvalue(c_arg& arg);
void sf_vuv_variable_isfinite(c_arg& arg);
void sf_vuv_variable_isnan(c_arg& arg);
void sf_vuv_variable_isreal(c_arg& arg);
void sf_vuv_variable_map(c_arg& arg);
void sf_vuv_variable_reduce(c_arg& arg);
void sf_vuv_variable_sort(c_arg& arg);
void sf_vuv_variable_tointeger(c_arg& arg);
void sf_vuv_variable_tolist(c_arg& arg);
void sf_vuv_variable_tostring(c_arg& arg);
void sf_vuv_variable_uniq(c_arg& arg);

}  // namespace tl
