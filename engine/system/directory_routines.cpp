/*
 * Changes the process's working directory and keeps a stack of directories to return to. sp_pushd
 * saves the current directory before leaving it, sp_popd goes back to the last one saved, and
 * sp_printd shows both through unit -1. The stack is a single static vector, so it is shared by
 * every caller in the process.
 */
#include "system/directory_routines.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/host_files.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "io/unit_text_out.h"

namespace tl {

const char* const kw_cd[] = {"current", nullptr};

namespace {

constexpr int32_t cd_glob_flags = 0xC800;  // "~" and environment variables

// Stands in for an empty directory argument in CD and PUSHD; without a known home directory it
// raises E_EMPTY.
std::string home_or_empty_error() {
    std::string home(home_dir().view());
    if (home.empty()) raise_error(E_EMPTY);
    return home;
}

void write_line(const std::string& text) { unit_write_line(unit_by_lun(-1), text.data(), text.size()); }

}  // namespace

std::vector<std::string>& directory_stack() {
    static std::vector<std::string> stack;
    return stack;
}

void sp_cd(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_CD");
    // CURRENT is stored before the change, so it receives the directory being left; without a
    // positional argument the routine ends after this.
    if (c_data* current = routine_args::keyword(arg, 0); arg_is_variable(current)) {
        const c_host_text here = current_dir();
        current->set_string(here.c_str(), here.length());
    }
    if (arg.n_args < 1) return;
    std::string target = single_string(*arg.args[0], 1);
    if (target.empty()) {
        target = home_or_empty_error();
    } else {
        std::string found;
        if (!try_first_match(target, cd_glob_flags, found)) raise_error(E_DIROP);
        // The first match replaces the pattern, then trailing separators are dropped, though a
        // lone root separator survives because the size must exceed 1.
        target = found;
        while (target.size() > 1 && target.back() == path_separator) target.pop_back();
    }
    change_dir(target.c_str());
}

void sp_pushd(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_PUSHD");
    std::string target = single_string(*arg.args[0], 1);
    directory_stack().emplace_back(current_dir().view());
    if (target.empty()) target = home_or_empty_error();
    change_dir(target.c_str());
}

void sp_popd(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_POPD");
    std::vector<std::string>& stack = directory_stack();
    if (stack.empty()) raise_error(E_EMPTY);
    // The entry is removed after the change because change_dir reads its text from the stack.
    change_dir(stack.back().c_str());
    stack.pop_back();
}

void sp_printd(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_PRINTD");
    write_line("Current dir: " + std::string(current_dir().view()));
    const std::vector<std::string>& stack = directory_stack();
    if (stack.empty()) {
        write_line("Dir stack is empty.");
        return;
    }
    write_line("Dir stack: ");
    // Walked backwards, so directories appear in the order POPD would return to them.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) write_line(*it);
}

}  // namespace tl
