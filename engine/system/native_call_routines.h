// CALL_EXTERNAL: an exported function of a native library called through libffi, its arguments
// passed by reference or by value, its result a scalar of the chosen type. DLM_LOAD and
// DLM_REGISTER accept module names and do nothing.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_call_external[];

void sf_call_external(c_arg& arg);
void sp_dlm_load(c_arg& arg);
void sp_dlm_register(c_arg& arg);

}  // namespace tl
