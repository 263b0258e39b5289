/*
 * Connects the language's routines to the host environment, with results stored in the frame's
 * result cell. Login names come from environment variables first and from host calls as a
 * fallback, while the command line words are split from the text held in the session's options.
 */
#include "system/environment_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_split.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/host_env.h"
#include "io/anonymous_struct.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "session/session_services.h"

#include <string>
#include <vector>

namespace tl {

const char* const kw_getenv[] = {"environment", nullptr};
const char* const kw_command_line_args[] = {"count", nullptr};

void sf_getenv(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_GETENV");
    // ENVIRONMENT returns the whole listing and so excludes a variable name: a positional argument
    // beside it raises E_NOPOS.
    if (routine_args::flag(arg, 0)) {
        if (arg.n_args > 0) raise_error(E_NOPOS);
        set_string_vector(*arg.result, environment_listing());
        return;
    }
    if (arg.n_args < 1) raise_error(E_ARGFEW);
    const std::string variable = single_string(*arg.args[0], 1);
    const c_host_text value = get_env(variable.c_str());
    arg.result->set_string(value.c_str(), value.length());
}

void sp_setenv(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_SETENV");
    // Elements without "=" or without a name are passed over, as a failed call would be.
    for (const std::string& assignment : string_elements(*arg.args[0], 1)) put_or_remove_env(assignment.c_str());
}

void sf_get_login_info(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_GET_LOGIN_INFO");
    // The environment wins over the host: host_name is asked when COMPUTERNAME is empty, and
    // user_name when both USER and LOGNAME are.
    c_host_text machine = get_env("COMPUTERNAME");
    if (machine.empty()) machine = host_name();
    c_host_text user = get_env("USER");
    if (user.empty()) user = get_env("LOGNAME");
    if (user.empty()) user = user_name();
    set_string_struct(*arg.result, {{"MACHINE_NAME", std::string(machine.view())},
                                    {"USER_NAME", std::string(user.view())}});
}

void sf_command_line_args(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_COMMAND_LINE_ARGS");
    std::vector<std::string> words;
    // Without a session or its options the word list stays empty and COUNT receives 0.
    if (c_options* options = arg.session ? session_options(*arg.session) : nullptr) {
        const c_string<32>& text = options->extra_arguments();
        c_string_list list{};
        try {
            split_string(text.text(), text.length(), list, " \t\f");
            // The words are copied into std::string objects, so they outlive the list released
            // below.
            for (uint32_t i = 0; i < list.count; ++i) words.emplace_back(list.at(i));
        } catch (...) {
            list.release();
            throw;
        }
        // The list is released by hand here and in the handler above, so a new exit between them
        // must release it as well.
        list.release();
    }
    store_long_output(routine_args::keyword(arg, 0), int32_t(words.size()));
    set_string_vector(*arg.result, words);
}

}  // namespace tl
