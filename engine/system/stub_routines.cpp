#include "system/stub_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/control_signal.h"
#include "exec/machine.h"

namespace tl {

namespace {

// The executor's error report names the routine by the text after the "SF_" / "SP_" prefix.
void name_routine(c_arg& arg, const char* prefixed_name) {
    if (arg.machine) arg.machine->routine_name = prefixed_name;
}

[[noreturn]] void raise_named(c_arg& arg, const char* prefixed_name, int32_t code, const char* text) {
    name_routine(arg, prefixed_name);
    raise_error_text(code, text);
}

[[noreturn]] void raise_named(c_arg& arg, const char* prefixed_name, int32_t code) {
    name_routine(arg, prefixed_name);
    raise_error(code);
}

// The value the base method refuses is the object it was called on (argument 1, its SELF).
[[noreturn]] void raise_on_self(c_arg& arg, const char* prefixed_name, int32_t code) {
    name_routine(arg, prefixed_name);
    raise_error_arg(code, 1);
}

[[noreturn]] void raise_indirect() { raise_error(E_INDIRECT); }

}  // namespace

void sf_call_function(c_arg&) { raise_indirect(); }
void sf_call_method(c_arg&) { raise_indirect(); }
void sp_call_method(c_arg&) { raise_indirect(); }
void sp_call_procedure(c_arg&) { raise_indirect(); }
void sp_return(c_arg&) { raise_indirect(); }

void sp_retall(c_arg&) { throw arch::SIGNAL_RETALL; }

void sp_make_dll(c_arg& arg) { raise_named(arg, "SP_MAKE_DLL", E_NOTIMP, "MAKE_DLL"); }
void sf_file_same(c_arg& arg) { raise_named(arg, "SF_FILE_SAME", E_NOTIMP, "FILE_SAME"); }

void sf_vuv_object_overloadfunction(c_arg& arg) {
    raise_on_self(arg, "SF_VUV_OBJECT::_OVERLOADFUNCTION", E_RESOLVE);
}

void sf_vuv_object_overloadmethod(c_arg& arg) {
    constexpr const char* name = "SF_VUV_OBJECT::_OVERLOADMETHOD";
    c_data* method = arg.n_args > 1 && arg.args ? arg.args[1] : nullptr;
    if (method && method->is_ref() && method->target) method = method->target;
    if (!method || !method->is_defined() || method->type() != STRING) raise_named(arg, name, E_RESOLVE);
    raise_named(arg, name, E_RESOLVE, string_arg(*method, 2)->text());
}

void sp_vuv_object_overloadminusminus(c_arg& arg) {
    raise_on_self(arg, "SP_VUV_OBJECT::_OVERLOADMINUSMINUS", E_NUM);
}

void sp_vuv_object_overloadplusplus(c_arg& arg) { raise_on_self(arg, "SP_VUV_OBJECT::_OVERLOADPLUSPLUS", E_NUM); }

}  // namespace tl
