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

void raise_keyword_clash(const char* first, const char* second) {
    const std::string text = upper_text(first) + " and " + upper_text(second);
    raise_error_text(E_KEYCOMB, text.c_str());
}

void raise_keyword_clash(c_arg& arg, int32_t first_slot, int32_t second_slot) {
    const char* const* names = arg.keyword_names;
    const auto known = [&](int32_t slot) { return slot >= 0 && slot < arg.n_keywords && names[slot]; };
    if (!names || !known(first_slot) || !known(second_slot)) raise_error(E_KEYCOMB);
    raise_keyword_clash(names[first_slot], names[second_slot]);
}

int32_t exclusive_keyword(c_arg& arg, std::initializer_list<int32_t> slots) {
    int32_t found = -1;
    for (int32_t slot : slots) {
        if (!routine_args::flag(arg, slot)) continue;
        if (found >= 0) raise_keyword_clash(arg, found, slot);
        found = slot;
    }
    return found;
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
