#include "exec/runtime_helpers.h"

#include "core/dims.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "exec/machine.h"
#include "compiler/program_units.h"
#include "io/socket_port.h"
#include "session/current_session.h"
#include "session/session_services.h"
#include "ops/int_div_zero_flag.h"

#include <cfenv>
#include <cstring>

namespace tl {

void set_checked_starts(code_unit* code, int64_t length, int32_t& mode, bool on) {
    const int32_t wanted = on ? 1 : 0;
    if (mode == wanted) return;
    mode = wanted;
    if (!code) return;
    const uint32_t from = on ? OP_LINE : OP_LINE_CHECKED;
    const uint32_t to = on ? OP_LINE_CHECKED : OP_LINE;
    for (int64_t at = 0; at < length;) {
        code_unit& header = code[at];
        const int32_t size = header.length();
        if (header.opcode() == from) header.set_opcode(to);
        // A broken length word must not loop forever or run past the code.
        if (size <= 0) break;
        at += size;
    }
}

const char* unit_source_file(const c_session* session, const c_exec& unit) {
    if (!session || unit.source_id == 0) return empty_text();
    return source_file_name(*session, unit.source_id);
}

const char* unit_source_file(const c_exec& unit) { return unit_source_file(global_session, unit); }

bool unit_find_variable(const c_exec& unit, const char* name, uint64_t& slot) {
    slot = 0;
    return name && unit.variable_index.find(name, slot);
}

const char* unit_variable_name(const c_exec& unit, uint64_t operand) {
    for (const char* name : unit.variable_names)
        if (unit.find_variable(name) == operand) return name;
    return empty_text();
}

int64_t struct_index(const char* interned_name) {
    c_struct_registry& registry = struct_registry();
    uint32_t index = 0;
    if (!interned_name || !registry.names.find(interned_name, index) || !registry.at(index)) raise_error(E_INTERN);
    return index;
}

c_struct_desc* struct_desc_by_name(const char* text, uint32_t length) {
    if (!global_symbols) raise_error(E_INTERN);
    const char* name = global_symbols->intern(text, length, true);
    return struct_registry().at(struct_index(name));
}

void clear_math_errors(uint32_t mask) {
    if (global_machine) global_machine->math_errors &= ~mask;
    if (mask & MATH_INT_DIVIDE) {
        int_div_zero_flag.divide.store(0, std::memory_order_relaxed);
        int_div_zero_flag.mod.store(0, std::memory_order_relaxed);
    }
    if ((mask & MATH_ALL) == MATH_ALL) {
        std::feclearexcept(FE_ALL_EXCEPT);
        return;
    }
    int flags = 0;
    if (mask & MATH_FLOAT_DIVIDE) flags |= FE_DIVBYZERO;
    if (mask & MATH_OVERFLOW) flags |= FE_OVERFLOW;
    if (mask & MATH_INVALID) flags |= FE_INVALID;
    if (flags) std::feclearexcept(flags);
}

void recv_buffer_consume(s_socket_stream& stream, uint64_t n) {
    const uint32_t unread = stream.receive_end > stream.receive_begin ? stream.receive_end - stream.receive_begin : 0;
    const uint32_t dropped = n < unread ? uint32_t(n) : unread;
    const uint32_t kept = unread - dropped;
    if (kept && stream.receive_buffer)
        std::memmove(stream.receive_buffer, stream.receive_buffer + stream.receive_begin + dropped, kept);
    stream.receive_begin = 0;
    stream.receive_end = kept;
}

}  // namespace tl
