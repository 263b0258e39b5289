#include "system/system_args.h"

#include "convert/cell_access.h"
#include "core/char_tables.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "session/current_session.h"

namespace tl::system_args {

c_data* defined_keyword(c_arg& arg, int32_t slot) {
    c_data* value = routine_args::keyword(arg, slot);
    return value && value->is_defined() ? value : nullptr;
}

c_session& session_of(c_arg& arg) {
    c_session* s = arg.session ? arg.session : global_session;
    if (!s) raise_error_text(E_INTERN, "no session");
    return *s;
}

std::string text_of(c_data& value, int32_t p) {
    const c_string<32>* s = string_arg(value, p);
    return std::string(s->text(), s->length());
}

c_data* output_keyword(c_arg& arg, int32_t slot) {
    c_data* cell = routine_args::keyword(arg, slot);
    return arg_is_variable(cell) ? cell : nullptr;
}

std::string upper_text(std::string text) {
    for (char& c : text) c = char(char_to_upper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace tl::system_args
