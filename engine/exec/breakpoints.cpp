#include "exec/breakpoints.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "exec/link_pass.h"
#include "exec/machine.h"

#include <vector>

namespace tl {

namespace {

// Routine references cached in breakpoint records: 2 x function index, 2 x procedure index + 1.
int32_t routine_ref(int32_t kind, int32_t index) { return kind == routine_kind_function ? 2 * index : 2 * index + 1; }

bool entry_holds_line(const s_routine_entry& e, uint32_t source_id, int32_t line) {
    return e.compiled == 1 && e.unit && e.source_id == source_id && e.first_line <= line && line <= e.last_line;
}

// The compiled routine of the record's file and line, caching it in the record; else $MAIN$ when
// it belongs to the file; else null.
c_exec* breakpoint_unit(c_machine& m, s_breakpoint& b) {
    const uint32_t source_id = uint32_t(b.source_id);
    s_routine_entry e;
    if (b.routine_ref > 0) {
        const int32_t kind = (b.routine_ref & 1) ? routine_kind_procedure : routine_kind_function;
        if (link_hooks.routine_entry(m.session, kind, b.routine_ref / 2, e) && entry_holds_line(e, source_id, b.line))
            return e.unit;
    }
    for (int32_t kind : {routine_kind_function, routine_kind_procedure}) {
        const int32_t n = link_hooks.routine_count(m.session, kind);
        for (int32_t i = 1; i < n; ++i) {
            if (!link_hooks.routine_entry(m.session, kind, i, e) || !entry_holds_line(e, source_id, b.line)) continue;
            b.routine_ref = routine_ref(kind, i);
            return e.unit;
        }
    }
    c_exec* main = machine_hooks.main_unit(m.session);
    if (main && link_hooks.unit_source_id(main) == source_id) return main;
    return nullptr;
}

int32_t checked_length(const code_unit* header, int64_t remaining) {
    const uint32_t op = header->opcode();
    if (op >= uint32_t(opcode_count)) raise_error(E_INTERN);
    const int32_t length = header->length();
    if (length < instr_desc_table[op].length || length > remaining) raise_error(E_INTERN);
    return length;
}

void set_long_vector(c_data& cell, const std::vector<int32_t>& values) {
    if (values.empty()) {
        cell.set_long(0);
        return;
    }
    const int64_t n = int64_t(values.size());
    cell.make_array_extents(LONG, 1, &n, true);
    int32_t* out = static_cast<int32_t*>(cell.address());
    for (size_t i = 0; i < values.size(); ++i) out[i] = values[i];
}

}  // namespace

int32_t mark_statement_line(code_unit* code, int64_t length, int32_t line, int32_t index, bool first_only) {
    int32_t marked = 0;
    for (int64_t pos = 0; pos < length;) {
        code_unit* header = code + pos;
        const int32_t n = checked_length(header, length - pos);
        if (is_statement_start(header->opcode()) && statement_line_number(header) == line) {
            header[statement_record::unit].set_i32(statement_record::breakpoint_word, index);
            // Only the checked start stops; a removed breakpoint leaves the start as it is.
            if (index >= 0) header->set_opcode(OP_LINE_CHECKED);
            ++marked;
            if (first_only) break;
        }
        pos += n;
    }
    return marked;
}

void arm_breakpoint(c_machine& m, int32_t index, bool on) {
    int32_t count = 0;
    s_breakpoint* list = link_hooks.breakpoints(m.session, count);
    if (index < 0 || index >= count) return;
    s_breakpoint& b = list[index];
    if (b.active == 0 || b.source_id == 0) return;
    c_exec* unit = breakpoint_unit(m, b);
    if (!unit) return;
    int64_t length = 0;
    code_unit* code = link_hooks.unit_code(unit, length);
    if (code) mark_statement_line(code, length, b.line, on ? index : statement_record::no_breakpoint, true);
}

void arm_all_breakpoints(c_machine& m, bool on) {
    int32_t count = 0;
    link_hooks.breakpoints(m.session, count);
    for (int32_t i = 0; i < count; ++i) arm_breakpoint(m, i, on);
}

void statement_coverage(c_machine& m, const char* name, bool function, c_data& not_executed, c_data& executed,
                        c_data& line_count, int32_t flags) {
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    const int32_t index = name ? machine_hooks.find_routine(m.session, name, kind) : 0;
    s_routine_entry e;
    if (index <= 0 || !link_hooks.routine_entry(m.session, kind, index, e) || e.compiled != 1 || !e.unit) {
        if (!(flags & COVERAGE_QUIET)) raise_error_text(E_INTERN, "not found");
        not_executed.set_long(0);
        executed.set_long(0);
        line_count.set_long(0);
        return;
    }
    int64_t length = 0;
    code_unit* code = link_hooks.unit_code(e.unit, length);
    uint32_t lines = e.statement_lines;
    std::vector<int32_t> records;  // line, negated when not reached
    for (int64_t pos = 0; code && pos < length;) {
        code_unit* header = code + pos;
        const int32_t n = checked_length(header, length - pos);
        if (is_statement_record(header->opcode())) {
            if (flags & COVERAGE_CLEAR)
                header[statement_record::unit].set_i32(statement_record::reached_word, 0);
            else
                records.push_back(statement_reached(header) ? statement_line_number(header)
                                                            : -statement_line_number(header));
        }
        pos += n;
    }
    if (flags & COVERAGE_CLEAR) {
        line_count.set_ulong(lines);
        return;
    }
    if (!(flags & COVERAGE_WITH_END) && !records.empty()) {
        records.pop_back();
        if (lines > 0) --lines;
    }
    line_count.set_ulong(lines);
    std::vector<int32_t> ran, missed;
    for (int32_t r : records) (r > 0 ? ran : missed).push_back(r > 0 ? r : -r);
    set_long_vector(not_executed, missed);
    set_long_vector(executed, ran);
}

void skip_statements(c_machine& m, int32_t count) {
    if (count <= 0) raise_error(E_RANGE);
    if (m.frame_depth() == 0 || !m.frame) raise_error(E_NOSKIP);
    int64_t length = 0;
    const code_unit* code = link_hooks.unit_code(m.frame->unit, length);
    if (!code || m.ip < code || m.ip >= code + length) raise_error(E_INTERN);
    int64_t pos = m.ip - code;
    for (;;) {
        const uint32_t here = code[pos].opcode();
        if (here == OP_RETURN_VALUE || here == OP_RETURN || here == OP_END) break;
        const int64_t next = pos + checked_length(code + pos, length - pos);
        if (next >= length) break;  // never step past the code
        pos = next;
        const uint32_t op = code[pos].opcode();
        if (is_statement_start(op)) {
            m.frame->line = int64_t(code[pos + statement_record::unit].half[0]);
            if (--count == 0) break;
        }
    }
    m.ip = code + pos;
}

}  // namespace tl
