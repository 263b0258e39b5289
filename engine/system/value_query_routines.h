// The built-in functions that tell the language what a value is and how a routine was called:
// SIZE, ISA and TYPENAME, and N_ELEMENTS, KEYWORD_SET, N_PARAMS, ARG_PRESENT, TEMPORARY and the
// LOGICAL_AND, LOGICAL_OR and LOGICAL_TRUE helpers. The executor also calls sf_isa and
// sf_n_elements directly with a one-argument frame of its own.
#pragma once

namespace tl {

class c_arg;
class c_data;
class c_machine;

extern const char* const kw_size[];
extern const char* const kw_isa[];

void sf_size(c_arg& arg);
void sf_isa(c_arg& arg);
void sf_typename(c_arg& arg);
void sf_n_elements(c_arg& arg);
void sf_keyword_set(c_arg& arg);
void sf_n_params(c_arg& arg);
void sf_arg_present(c_arg& arg);
void sf_temporary(c_arg& arg);
void sf_logical_and(c_arg& arg);
void sf_logical_or(c_arg& arg);
void sf_logical_true(c_arg& arg);

// The size answer of a scalar object: true when its class answers (the result then holds the
// extents as numbers), false when it counts as a scalar.
bool object_size_answer(c_machine& machine, c_data& object, c_data& result);

}  // namespace tl
