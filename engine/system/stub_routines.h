// Built-in routines whose body only raises: the names the compiler turns into instructions of
// its own (a call that reaches the body anyway is an indirect one), RETALL as a routine, the
// host features this system does not offer, and the root object class's default overload
// methods that have no default behaviour.
#pragma once

namespace tl {

class c_arg;

void sf_call_function(c_arg& arg);
void sf_call_method(c_arg& arg);
void sp_call_method(c_arg& arg);
void sp_call_procedure(c_arg& arg);
void sp_return(c_arg& arg);
void sp_retall(c_arg& arg);
void sp_make_dll(c_arg& arg);
void sf_file_same(c_arg& arg);
void sf_vuv_object_overloadfunction(c_arg& arg);
void sf_vuv_object_overloadmethod(c_arg& arg);
void sp_vuv_object_overloadminusminus(c_arg& arg);
void sp_vuv_object_overloadplusplus(c_arg& arg);

}  // namespace tl
