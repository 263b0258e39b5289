#include "exec/execute_text.h"

#include "compiler/compiler.h"
#include "compiler/input_source.h"
#include "core/error.h"
#include "exec/compile_driver.h"
#include "exec/machine.h"
#include "session/session.h"

#include <string>

namespace tl {

c_execute_unit::c_execute_unit(c_module* scope_module, bool quiet_compile, bool quiet)
    : c_command(UNIT_EXECUTE, scope_module), quiet_execution(quiet) {
    this->quiet_compile = quiet_compile ? 1 : 0;
}

bool execute_unit_quiet(c_exec* unit) {
    return unit && unit->kind == UNIT_EXECUTE && static_cast<c_execute_unit*>(unit)->quiet_execution;
}

c_pushed_text_input::c_pushed_text_input(c_compiler& compiler, std::string_view text, int32_t file_mode,
                                         int32_t column_offset)
    : compiler_(compiler) {
    auto* source = new c_input_string(text.data(), text.size());
    source->column_offset = column_offset;
    source_ = source;
    compiler_.push_input(source, file_mode);
}

c_pushed_text_input::~c_pushed_text_input() {
    while (compiler_.current_input()) {
        const bool ours = compiler_.current_input() == source_;
        compiler_.pop_input();
        if (ours) break;
    }
}

namespace {

// The module whose variables the running code uses; $MAIN$ when nothing runs.
c_module* running_scope(c_machine& m) {
    c_module* scope = m.frame ? as_module(m.module_at_level(0, nullptr)) : nullptr;
    if (!scope && m.session) scope = m.session->main_module;
    if (!scope) raise_error_text(E_INTERN, "no scope for EXECUTE");
    return scope;
}

c_compile_driver& driver_of(c_machine& m) {
    if (!m.session || !m.session->compiler || !m.session->compile_driver)
        raise_error_text(E_INTERN, "no compiler for EXECUTE");
    return *m.session->compile_driver;
}

int32_t compile_into(c_machine& m, c_execute_unit& unit, std::string_view source, std::string_view shown,
                     int32_t column_offset, std::string* report) {
    c_pushed_text_input input(*m.session->compiler, source, 0, column_offset);
    return driver_of(m).compile_command(unit, shown, report);
}

// No frame may outlive the unit it runs: whatever the run left of the EXECUTE unit's frames
// (and of frames pushed above them) goes before the unit does. The running unit's segments are
// then installed again, since the text may have given its scope new variable cells.
class c_execute_run_guard {
public:
    c_execute_run_guard(c_machine& m, const c_exec& unit) : m_(m), unit_(unit) {}
    ~c_execute_run_guard() {
        if (s_call_frame* f = m_.find_command_frame(&unit_)) {
            while (m_.frame >= f && m_.frame > m_.frames) {
                const s_call_frame* before = m_.frame;
                if (!m_.pop_one_frame() || m_.frame == before) m_.pop_frame_simple();
            }
        }
        if (m_.unit) m_.install_frame_segments(m_.unit);
    }
    c_execute_run_guard(const c_execute_run_guard&) = delete;
    c_execute_run_guard& operator=(const c_execute_run_guard&) = delete;

private:
    c_machine& m_;
    const c_exec& unit_;
};

}  // namespace

int32_t execute_text(c_machine& m, std::string_view text, bool quiet_compile, bool quiet_execution,
                     bool retry_as_print) {
    if (text.empty()) return 1;
    driver_of(m);
    c_execute_unit unit(running_scope(m), quiet_compile, quiet_execution);
    c_execute_run_guard guard(m, unit);

    std::string report;  // with the retry: the first attempt's report, held back
    int32_t compiled = compile_into(m, unit, text, text, 0, retry_as_print ? &report : nullptr);
    // A call statement whose code failed keeps its own report: it is no value to print.
    if (compiled != 1 && retry_as_print && !driver_of(m).failed_statement_stands(report)) {
        std::string again(implied_print_prefix);
        again += text;
        compiled = compile_into(m, unit, again, text, -int32_t(implied_print_prefix.size()), &report);
    }
    if (compiled != 1 || unit.code.empty()) return compiled;
    return m.run(&unit) == 1 ? 1 : 0;
}

int32_t execute_text_quietly(c_machine& m, const char* text) {
    return execute_text(m, text ? std::string_view(text) : std::string_view(), true, true, false);
}

}  // namespace tl
