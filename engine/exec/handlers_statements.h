// Handlers of the statement instructions (138 to 143); included by instr_handlers.h only.
// A statement start is where the executor looks outside the running code: it records the line,
// runs queued heap releases, keeps window events flowing, reports arithmetic conditions line by
// line, stops at breakpoints and step ends and turns Ctrl+C into the user-interrupt signal. The
// hot part stays inline; everything rare lives in statement_instructions.cpp.
#pragma once

#include "exec/breakpoints.h"
#include "exec/control_signal.h"
#include "exec/instr_handlers.h"

namespace tl {

namespace statement_detail {

inline constexpr int32_t events_every = 1000;        // statement starts between clock readings
inline constexpr uint64_t events_after = 100000000;  // time-stamp ticks between event pumps

// The clock reading of every 1000th statement start: window events and finished timers.
void pump_events(c_machine& m);
// Queued timer events, raised by timer threads through m.timer_pending.
void deliver_timer_events(c_machine& m);
// Event pump every 1000th statement start, timer events, then the heap's queued releases.
inline void check_events(c_machine& m) {
    if (++m.statement_count == events_every) pump_events(m);
    if (__atomic_load_n(&m.timer_pending, __ATOMIC_ACQUIRE)) [[unlikely]] deliver_timer_events(m);
    flush_heap_releases(m.heap);
}
// A pass through the end of a loop that meets no statement start on its way back (one held on
// one line): it counts as a start, so such a loop still pumps window events and delivers timer
// events.
inline void count_loop_pass(c_machine& m) {
    if (++m.statement_count == events_every) pump_events(m);
    if (__atomic_load_n(&m.timer_pending, __ATOMIC_ACQUIRE)) [[unlikely]] deliver_timer_events(m);
}
// Whether statements need what only the checked start does: a step count running, !EXCEPT 2
// reports, reached flags for coverage. Starts carrying a breakpoint are checked on their own.
inline bool checked_starts_wanted(const c_machine& m) {
    return (m.modes.step_count | m.modes.coverage) != 0 || m.except_level > 1;
}
// Rewrites the statement starts of the running unit's code to the checked form (on) or back to
// the plain one; starts carrying a breakpoint stay checked.
void switch_running_unit(c_machine& m, const code_unit* ip, bool on);
// A new line of a checked start: pending conditions are reported for compiled routines at !EXCEPT 2.
void line_changed(c_machine& m, const code_unit* ip);
// True when the breakpoint at index stops the run (hit counted, ONCE and AFTER applied).
bool breakpoint_stops(c_machine& m, const code_unit* ip, int32_t index);
// True when the .STEP / .STEPOVER count has run out at this statement.
bool step_ends(c_machine& m);

inline code_unit& record_of(const code_unit* ip) { return const_cast<code_unit&>(ip[statement_record::unit]); }

inline void mark_executed(const code_unit* ip) { record_of(ip).set_i32(statement_record::reached_word, 1); }

inline void check_interrupt() { arch::raise_pending_interrupt(); }

}  // namespace statement_detail

template <class P, uint32_t OP>
[[gnu::noinline]] int h_line_checked(c_machine& m, const code_unit* ip);

// Statement start: the line, events, interrupt. Code reached while the checks are wanted (a step
// count set meanwhile, a routine compiled since) switches to checked starts here, this one first.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_line(c_machine& m, const code_unit* ip) {
    if (statement_detail::checked_starts_wanted(m)) [[unlikely]] {
        statement_detail::switch_running_unit(m, ip, true);
        return h_line_checked<P, OP_LINE_CHECKED>(m, ip);
    }
    m.resume_ip = nullptr;
    statement_detail::check_events(m);
    m.frame->line = int64_t(ip[statement_record::unit].half[0]);
    statement_detail::check_interrupt();
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// Checked statement start: adds the math report at line changes, breakpoints and steps. Kept out
// of line: the plain start hands over to it.
template <class P, uint32_t OP>
[[gnu::noinline]] int h_line_checked(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const int32_t breakpoint = statement_breakpoint(ip);
    // Nothing asks for the checks any more: the unit goes back to plain starts after this one.
    if (breakpoint < 0 && !statement_detail::checked_starts_wanted(m)) [[unlikely]]
        statement_detail::switch_running_unit(m, ip, false);
    statement_detail::check_events(m);
    if (int64_t(ip[statement_record::unit].half[0]) != m.frame->line) statement_detail::line_changed(m, ip);
    statement_detail::mark_executed(ip);
    if (m.modes.step_count != 0 || breakpoint >= 0) {
        if (breakpoint >= 0 && statement_detail::breakpoint_stops(m, ip, breakpoint)) throw arch::SIGNAL_BREAKPOINT;
        if (m.modes.step_count != 0 && statement_detail::step_ends(m)) throw arch::SIGNAL_STEP;
    }
    statement_detail::check_interrupt();
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// Statement mark between the statements of one line: no line change, no event check.
template <class P, uint32_t OP>
int h_mark(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    statement_detail::mark_executed(ip);
    statement_detail::check_interrupt();
    flush_heap_releases(m.heap);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// The internal trap.
template <class P, uint32_t OP>
int h_trap(c_machine& m, const code_unit*) {
    m.resume_ip = nullptr;
    raise_error(E_NEVER);
}

// A neutralised instruction: skipped whole, whatever its payload.
template <class P, uint32_t OP>
int h_skip(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const int32_t length = ip->length_copy() > 0 ? ip->length_copy() : ip->length();
    m.ip = ip + length;
    return handler_continue;
}

template <class P, uint32_t OP>
int h_no_operation(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    m.ip = ip + 2;
    return handler_continue;
}

template <class P, uint32_t OP>
constexpr instr_handler group_handler_statements() {
    if constexpr (OP == OP_LINE) return &h_line<P, OP>;
    else if constexpr (OP == OP_LINE_CHECKED) return &h_line_checked<P, OP>;
    else if constexpr (OP == OP_MARK) return &h_mark<P, OP>;
    else if constexpr (OP == OP_LABEL) return &h_trap<P, OP>;
    else if constexpr (OP == OP_SKIP) return &h_skip<P, OP>;
    else if constexpr (OP == OP_NOP) return &h_no_operation<P, OP>;
    else return nullptr;
}

}  // namespace tl
