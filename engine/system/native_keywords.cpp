// The keyword lists of the native-call routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "system/native_call_routines.h"

namespace tl {

const char* const kw_call_external[] = {
    "all_value", "auto_glue", "b_value",  "cc",          "cdecl",                "compile_directory", "d_value",
    "extra_cflags", "extra_lflags", "f_value", "i_value", "ignore_existing_glue", "l64_value", "ld",
    "nocleanup", "return_type", "s_value", "show_all_output", "ui_value", "ul64_value", "ul_value", "unload",
    "value", "verbose", "write_wrapper", nullptr};

}  // namespace tl
