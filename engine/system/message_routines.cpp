#include "system/message_routines.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/control_instructions.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/unit_text_out.h"
#include "ops/op_type_rules.h"
#include "session/current_session.h"
#include "session/error_state.h"
#include "session/message_blocks.h"
#include "session/session_services.h"
#include "session/system_variables.h"
#include "system/system_args.h"

#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;
using routine_args::machine_of;

const char* const kw_catch[] = {"cancel", nullptr};
const char* const kw_message[] = {"block", "continue", "informational", "ioerror", "level", "name", "noname",
                                  "noprefix", "noprint", "reissue_last", "reset", "traceback", nullptr};
const char* const kw_define_msgblk[] = {"ignore_duplicate", "prefix", nullptr};
const char* const kw_strmessage[] = {"block", "code", "name", nullptr};

namespace {

enum e_message_keyword : int32_t {
    MSG_KW_BLOCK,
    MSG_KW_CONTINUE,
    MSG_KW_INFORMATIONAL,
    MSG_KW_IOERROR,  // accepted, no effect
    MSG_KW_LEVEL,
    MSG_KW_NAME,
    MSG_KW_NONAME,
    MSG_KW_NOPREFIX,
    MSG_KW_NOPRINT,
    MSG_KW_REISSUE_LAST,
    MSG_KW_RESET,
    MSG_KW_TRACEBACK,  // accepted, no effect
};

// Keyword errors name the keyword by its slot.
constexpr int32_t keyword_position(int32_t slot) { return -(slot + 1); }

c_session& session_of(c_arg& arg) {
    c_session* s = arg.session ? arg.session : global_session;
    if (!s) raise_error_text(E_INTERN, "no session");
    return *s;
}


// A "flag" keyword: given and defined, its truth; otherwise off.
bool flag_keyword(c_arg& arg, int32_t slot) {
    int32_t on = 0;
    keyword_flag(keyword(arg, slot), on);
    return on != 0;
}

std::string text_of(c_data& cell, int32_t position) {
    const c_string<32>* s = string_arg(cell, position);
    return std::string(s->text(), s->length());
}

}  // namespace

void sp_catch(c_arg& arg) {
    c_machine& m = machine_of(arg);
    const c_routine_name_scope name(&m, "SP_CATCH");
    // The same work as the compiled CATCH statement; what was not passed is the undefined constant.
    c_data* absent = &m.constant(CONST_UNDEF);
    c_data* variable = arg.n_args > 0 ? arg.args[0] : absent;
    c_data* cancel = arg.n_keywords > 0 && arg.keywords && arg.keywords[0] ? arg.keywords[0] : absent;
    control_ops::catch_statement(m, variable, cancel);
}

void sp_message(c_arg& arg) {
    c_machine& m = machine_of(arg);
    c_session& s = session_of(arg);
    const c_routine_name_scope name(&m, "SP_MESSAGE");
    const bool informational = flag_keyword(arg, MSG_KW_INFORMATIONAL);
    const bool continuing = flag_keyword(arg, MSG_KW_CONTINUE);
    const bool reset = flag_keyword(arg, MSG_KW_RESET);
    const bool reissue = flag_keyword(arg, MSG_KW_REISSUE_LAST);
    int32_t flags = 0;
    if (flag(arg, MSG_KW_NONAME)) flags |= MESSAGE_NONAME;
    if (flag(arg, MSG_KW_NOPREFIX)) flags |= MESSAGE_NOPREFIX;
    if (flag(arg, MSG_KW_NOPRINT)) flags |= MESSAGE_NOPRINT;
    int32_t level = 0;
    if (c_data* l = keyword(arg, MSG_KW_LEVEL); l && l->is_defined())
        level = to_i4_strict(*l, keyword_position(MSG_KW_LEVEL));
    c_sysvar_table* variables = &system_variables(s);

    if (c_data* message_name = keyword(arg, MSG_KW_NAME)) {
        if (reissue) routine_args::raise_keyword_clash(arg, MSG_KW_NAME, MSG_KW_REISSUE_LAST);
        message_by_name(variables, message_blocks(s), keyword(arg, MSG_KW_BLOCK), *message_name, flags,
                        keyword_position(MSG_KW_BLOCK), keyword_position(MSG_KW_NAME));
    }
    if (reissue) {
        if (informational) routine_args::raise_keyword_clash(arg, MSG_KW_INFORMATIONAL, MSG_KW_REISSUE_LAST);
        if (continuing) routine_args::raise_keyword_clash(arg, MSG_KW_CONTINUE, MSG_KW_REISSUE_LAST);
        if (reset) routine_args::raise_keyword_clash(arg, MSG_KW_RESET, MSG_KW_REISSUE_LAST);
        if (arg.n_args > 0) raise_keyword_argument_clash("REISSUE_LAST", "a message argument");
        // !ERROR_STATE still holds the last error: the handler reports it again.
        raise_message_error(0);
    }

    std::string text;
    bool none = false;
    if (arg.n_args > 0) {
        const std::string given = text_of(follow(arg.args[0]), 1);
        c_exec* unit = m.module_at_level(level, nullptr);
        text = unit && unit->name ? std::string(unit->name) + ": " + given : given;
    }
    if (informational || continuing) {
        if (!m.quiet) {
            if (file_unit* out = session_unit(s, -1)) {
                unit_start_message(*out);
                unit_write_cstr(*out, text.c_str(), true);
                unit_newline(*out);
            }
        }
        flags |= MESSAGE_NO_RAISE;
    } else if (reset && arg.n_args == 0) {
        none = true;
    }
    message_by_text(variables, message_blocks(s), none ? nullptr : text.c_str(), flags);
}

void sp_define_msgblk(c_arg& arg) {
    c_session& s = session_of(arg);
    const c_routine_name_scope name(arg, "SP_DEFINE_MSGBLK");
    c_data& block = follow(arg.args[0]);
    if (block.is_array()) raise_error_arg(E_SCALAR, 1);
    if (!block.is_defined() || block.type() != STRING) raise_error_arg(E_STRING, 1);
    c_data& names = follow(arg.args[1]);
    c_data& formats = follow(arg.args[2]);
    for (int32_t p = 2; p <= 3; ++p) {
        c_data& v = p == 2 ? names : formats;
        if (!v.is_defined()) raise_error_arg(E_UNDEF, p);
        if (v.type() != STRING) raise_error_arg(E_STRING, p);
    }
    const int64_t count = names.n_elements();
    if (count != formats.n_elements()) raise_error(E_SIZE);
    std::string prefix;
    if (c_data* p = keyword(arg, 1)) prefix = text_of(*p, keyword_position(1));
    const bool ignore_duplicate = flag(arg, 0);

    std::vector<std::string> name_texts, format_texts;
    for (int64_t i = 0; i < count; ++i) {
        c_data element;
        get_element(names, i, element);
        name_texts.push_back(text_of(element, 2));
        element.release();
        get_element(formats, i, element);
        format_texts.push_back(text_of(element, 3));
        element.release();
    }
    std::vector<const char*> name_list, format_list;
    for (int64_t i = 0; i < count; ++i) {
        name_list.push_back(name_texts[size_t(i)].c_str());
        format_list.push_back(format_texts[size_t(i)].c_str());
    }
    const std::string block_name = text_of(block, 1);
    define_msgblk(message_blocks(s), block_name.c_str(), prefix.c_str(), uint32_t(count), name_list.data(),
                  format_list.data(), ignore_duplicate);
}

void sf_strmessage(c_arg& arg) {
    c_session& s = session_of(arg);
    const c_routine_name_scope name(arg, "SF_STRMESSAGE");
    c_data& value = follow(arg.args[0]);
    check_scalar(value, 1);
    const int32_t chosen = routine_args::exclusive_keyword(arg, {0, 1, 2});
    const bool numeric = value.is_defined() && code_is_numeric(value.type());
    const bool string = value.is_defined() && value.type() == STRING;
    int32_t mode = MSG_LOOKUP_FORMAT;
    if (chosen == 0 || chosen == 2) {
        if (!numeric) raise_error_arg(E_NUM, 1);
        mode = chosen == 0 ? MSG_LOOKUP_BLOCK : MSG_LOOKUP_NAME;
    } else if (chosen == 1) {
        if (!string) raise_error_arg(E_STRING, 1);
        mode = MSG_LOOKUP_CODE;
    } else if (!numeric && !string) {
        raise_error_arg(E_NUMSTR, 1);
    }
    arg.result->undef();
    message_lookup(message_blocks(s), mode, value, *arg.result);
}

}  // namespace tl
