#include "system/spawn_routine.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_spawn.h"
#include "io/file_unit.h"
#include "io/io_routine_support.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"
#include "io/unit_text_out.h"
#include "system/system_args.h"

#include <cstdio>
#include <cstring>

namespace tl {

using routine_args::follow;
using routine_args::keyword;
using system_args::output_keyword;

const char* const kw_spawn[] = {"count", "exit_status", "hide", "log_output", "noshell", "nottyreset",
                                "nowait", "pid", "sh", "stderr", "unit", nullptr};

namespace {

enum e_spawn_kw : int32_t {
    KW_COUNT, KW_EXIT_STATUS, KW_HIDE, KW_LOG_OUTPUT, KW_NOSHELL, KW_NOTTYRESET, KW_NOWAIT, KW_PID, KW_SH,
    KW_STDERR, KW_UNIT,
};

bool blank_text(const char* t, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (t[i] != ' ' && t[i] != '\t' && t[i] != '\n' && t[i] != '\r' && t[i] != '\v' && t[i] != '\f') return false;
    return true;
}

std::vector<std::string> command_words(c_arg& arg) {
    std::vector<std::string> words;
    if (arg.n_args < 1 || !arg.args[0]) return words;
    c_data& v = follow(arg.args[0]);
    check_string(v, 1);
    const int64_t n = v.n_elements();
    for (int64_t i = 0; i < n; ++i) {
        c_string<32>* t = v.is_array() ? static_cast<c_string<32>*>(element_address(v, i)) : v.string_object();
        words.emplace_back(t ? std::string(t->text(), t->length()) : std::string());
    }
    if (words.empty() || blank_text(words[0].data(), uint32_t(words[0].size()))) words.clear();
    return words;
}

void set_lines(c_data& target, const std::vector<std::string>& lines) {
    if (lines.empty()) {
        target.set_empty_string();
        return;
    }
    s_scoped_cell out;
    out.cell.make_vector(STRING, int64_t(lines.size()), false);
    for (size_t i = 0; i < lines.size(); ++i)
        static_cast<c_string<32>*>(element_address(out.cell, int64_t(i)))
            ->assign(lines[i].data(), uint32_t(lines[i].size()));
    target.move(out.cell);
}

c_data* output_positional(c_arg& arg, int32_t k) {
    if (k >= arg.n_args || !arg.args[k]) return nullptr;
    c_data* cell = &follow(arg.args[k]);
    return arg_is_variable(cell) ? cell : nullptr;
}

void flush_console_units() {
    if (!global_lun_table) return;
    unit_flush(unit_by_lun(-1));
    unit_flush(unit_by_lun(-2));
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

std::vector<std::string> captured_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '\r') line.erase(0, 1);
        lines.push_back(std::move(line));
        start = next;
    }
    return lines;
}

void sp_spawn(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SPAWN");
    host_reap_children();
    s_spawn_request request;
    request.words = command_words(arg);
    const bool has_command = !request.words.empty();
    if (arg.n_args == 2) request.capture = SPAWN_CAPTURE_STDOUT;
    else if (arg.n_args == 3) request.capture = SPAWN_CAPTURE_APART;
    if (keyword_is_set(keyword(arg, KW_STDERR))) {
        if (arg.n_args == 3) raise_error_text(E_KEYNO, "STDERR");
        if (request.capture != SPAWN_CAPTURE_NONE) request.capture = SPAWN_CAPTURE_MERGED;
    }
    request.no_shell = has_command && keyword_is_set(keyword(arg, KW_NOSHELL));
    // HIDE and SH ask for things this platform does not have; LOG_OUTPUT still captures.
    if (keyword_is_set(keyword(arg, KW_LOG_OUTPUT)) && request.capture == SPAWN_CAPTURE_NONE)
        request.capture = SPAWN_CAPTURE_MERGED;
    const bool to_unit = keyword(arg, KW_UNIT) != nullptr;
    bool wait = true;
    if (to_unit) {
        if (request.capture != SPAWN_CAPTURE_NONE || !has_command) raise_error_text(E_KEYNO, "UNIT");
        request.pipes = true;
        wait = false;
    } else if (keyword_is_set(keyword(arg, KW_NOWAIT))) {
        request.capture = SPAWN_CAPTURE_NONE;
        wait = false;
    }
    int32_t lun = 0;
    if (to_unit) {
        if (!global_lun_table) raise_error(E_UNITFREE);
        lun = global_lun_table->get_free_lun();
    }
    flush_console_units();
    s_spawn_child child;
    int error = 0;
    if (!host_spawn(request, child, error)) {
        if (to_unit) unit_by_lun(lun).free = 1;
        std::string text = "CreateProcess failed: ";
        text += std::strerror(error);
        raise_error_text(E_INTERN, text.c_str());
    }
    std::string out, err;
    int32_t status = 0;
    if (wait) status = host_spawn_wait(child, out, err);
    if (c_data* e = output_keyword(arg, KW_EXIT_STATUS)) e->set_long(status);
    if (to_unit) {
        int32_t record[process_record_words] = {};
        record[PROCESS_PID] = child.pid;
        record[PROCESS_READ_FD] = child.read_pipe;
        record[PROCESS_WRITE_FD] = child.write_pipe;
        try {
            unit_open_pipe(unit_by_lun(lun), record, request.words[0].c_str());
        } catch (...) {
            unit_by_lun(lun).free = 1;
            throw;
        }
        // Handed to the variable as GET_LUN hands a unit out: reserved until FREE_LUN.
        unit_by_lun(lun).reserved = 1;
        if (c_data* u = output_keyword(arg, KW_UNIT)) u->set_long(lun);
        return;
    }
    if (!wait) {
        host_spawn_detach(child);
        return;
    }
    c_data* out_var = output_positional(arg, 1);
    c_data* err_var = output_positional(arg, 2);
    if (out_var) out_var->set_empty_string();
    if (err_var) err_var->set_empty_string();
    if (request.capture == SPAWN_CAPTURE_NONE) return;
    const std::vector<std::string> lines = captured_lines(out);
    if (c_data* c = output_keyword(arg, KW_COUNT)) c->set_long(int32_t(lines.size()));
    if (arg.n_args >= 2) {
        if (out_var) set_lines(*out_var, lines);
    } else {
        for (const std::string& line : lines) unit_write_line(unit_by_lun(-1), line.data(), line.size());
    }
    if (request.capture == SPAWN_CAPTURE_APART && err_var) set_lines(*err_var, captured_lines(err));
}

}  // namespace tl
