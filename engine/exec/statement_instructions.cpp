// The rare paths of the statement instructions: event pumping, switching a unit between plain
// and checked starts, the line-by-line math report, breakpoints with their conditions, and step
// counting.
#include "exec/arith_warnings.h"
#include "exec/instr_handlers.h"
#include "exec/link_pass.h"
#include "exec/machine_run.h"
#include "exec/runtime_helpers.h"
#include "ops/int_div_zero_flag.h"

#include <cfenv>
#include <string>

namespace tl::statement_detail {

namespace {

// Clears the given condition bits: the executor's word, the integer-division flags for bit 1 and
// the matching floating-point flags.
void clear_math_conditions(c_machine& m, uint32_t bits) {
    m.math_errors &= ~bits;
    if (bits & MATH_INT_DIVIDE) {
        int_div_zero_flag.divide.store(0, std::memory_order_relaxed);
        int_div_zero_flag.mod.store(0, std::memory_order_relaxed);
    }
    int fe = 0;
    if (bits & MATH_FLOAT_DIVIDE) fe |= FE_DIVBYZERO;
    if (bits & MATH_OVERFLOW) fe |= FE_OVERFLOW;
    if (bits & MATH_INVALID) fe |= FE_INVALID;
    if (fe) std::feclearexcept(fe);
}

}  // namespace

void pump_events(c_machine& m) {
    const uint64_t now = machine_clock();
    if (now - m.clock_events > events_after) {
        run_hooks.process_events(0.0);
        m.clock_events = now;
        run_hooks.reap_finished_timers(m.session);
    }
    m.statement_count = 0;
}

void deliver_timer_events(c_machine& m) { run_hooks.dispatch_timer_events(m.session); }

void switch_running_unit(c_machine& m, const code_unit* ip, bool on) {
    int64_t length = 0;
    code_unit* code = m.unit ? link_hooks.unit_code(m.unit, length) : nullptr;
    if (!code || ip < code || ip >= code + length) {
        // Code the running unit does not own: this start alone changes.
        const_cast<code_unit*>(ip)->set_opcode(on ? OP_LINE_CHECKED : OP_LINE);
        return;
    }
    // The walk itself decides; the unit keeps no mode of its own that could go stale when its
    // code is exchanged for a new compilation.
    int32_t mode = on ? 0 : 1;
    set_checked_starts(code, length, mode, on);
    if (on) return;
    for (int64_t at = 0; at < length;) {
        code_unit* header = code + at;
        const int32_t size = header->length();
        if (header->opcode() == OP_LINE && statement_breakpoint(header) >= 0) header->set_opcode(OP_LINE_CHECKED);
        if (size <= 0) break;
        at += size;
    }
}

void line_changed(c_machine& m, const code_unit* ip) {
    if (m.except_level >= 2) {
        const uint32_t bits = read_math_conditions();
        s_unit_view v;
        if (bits) machine_hooks.unit_view(m.unit, v);
        // Typed commands, EXECUTE texts and call units keep theirs for the end of the run.
        if (bits && (v.kind & UNIT_MODULE)) {
            clear_math_conditions(m, bits);
            std::string where = " in ";
            where += v.name ? v.name : "";
            where += " at ";
            where += run_hooks.unit_source_file(m.session, m.unit);
            where += ":";
            where += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(uint64_t(m.frame->line))));
            m.print_math_warnings(where.c_str(), bits);
        }
    }
    m.frame->line = int64_t(ip[statement_record::unit].half[0]);
}

bool breakpoint_stops(c_machine& m, const code_unit* ip, int32_t index) {
    int32_t count = 0;
    s_breakpoint* list = link_hooks.breakpoints(m.session, count);
    if (!list || index >= count) return false;
    s_breakpoint& b = list[index];
    if (!b.active || !b.enabled) return false;
    if (b.condition.length() != 0) {
        int32_t* code = run_hooks.error_state_code(m.session);
        const int32_t saved = code ? *code : 0;
        std::string text = "!ERROR_STATE.CODE=";
        text.append(b.condition.text(), b.condition.length());
        int32_t ran = 0;
        int32_t value = 1;
        try {
            ran = run_hooks.execute_text(m, text.c_str());
            if (code) value = *code;
        } catch (...) {
            ran = 0;
        }
        if (code) *code = saved;
        // A condition that cannot be evaluated stops as if it held.
        if (ran == 1 && value == 0) return false;
    }
    if (++b.hits < b.after) return false;
    if (b.once) record_of(ip).set_i32(statement_record::breakpoint_word, statement_record::no_breakpoint);
    if (m.modes.step_count != 0) {
        m.modes.step_count = 0;
        m.modes.step_depth = 0;
    }
    return true;
}

bool step_ends(c_machine& m) {
    const int32_t depth = m.frame_depth();
    if (m.modes.step_depth == 0 || m.modes.step_depth == depth)
        --m.modes.step_count;
    else if (m.modes.step_depth > depth)
        m.modes.step_depth = depth;  // the stepped-over routine returned past the level
    if (m.modes.step_count > 0) return false;
    m.modes.step_count = 0;
    m.modes.step_depth = 0;
    return true;
}

}  // namespace tl::statement_detail
