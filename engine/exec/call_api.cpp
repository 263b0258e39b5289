#include "exec/call_api.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/keyword_match.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/call_instructions.h"
#include "exec/executor_services.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/object_instructions.h"
#include "objects/heap.h"
#include "ops/driver_helpers.h"
#include "session/error_state.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tl {

static_assert(uint32_t(POOL_UNIT_COUNT) == machine_call_caches);
static_assert(uint32_t(POOL_CALLBACK_END) - uint32_t(POOL_UNIT_COUNT) == machine_callback_pools);
static_assert(uint32_t(POOL_CALLBACK_END) <= machine_pool_positions);

namespace {

constexpr uint64_t placeholder = make_operand(SEG_CONSTANTS, CONST_UNDEF);

// The unit of one pooled call: taken at the pool's next depth, given back on every exit.
class c_pooled_unit {
public:
    c_pooled_unit(c_machine& m, e_call_pool pool) : c_pooled_unit(m, m.call_caches[pool], m.pool_positions[pool]) {}
    c_pooled_unit(c_machine& m, c_vector<c_exec*>& units, int64_t& depth) : depth_(depth) {
        ++depth_;
        try {
            if (uint64_t(depth_) == units.size) units.push_back(new c_callback(m.null_module));
        } catch (...) {
            --depth_;
            throw;
        }
        unit_ = units[uint64_t(depth_)];
    }
    ~c_pooled_unit() { --depth_; }
    c_pooled_unit(const c_pooled_unit&) = delete;
    c_pooled_unit& operator=(const c_pooled_unit&) = delete;
    c_exec* unit() const { return unit_; }

private:
    int64_t& depth_;
    c_exec* unit_ = nullptr;
};

code_unit* code_of(c_exec* unit, int64_t& length) {
    code_unit* code = link_hooks.unit_code(unit, length);
    if (!code) raise_error(E_INTERN);
    return code;
}

// A pooled unit is rebuilt when it was made for another call shape or routine; otherwise the
// call of a module is pointed at the module's newest compilation.
void prepare_call(c_machine& m, c_exec* unit, int32_t index, int32_t kind, int32_t npos) {
    const s_callback_words* words = link_hooks.callback_words(unit);
    int64_t length = 0;
    const code_unit* code = link_hooks.unit_code(unit, length);
    const int64_t need = call_layout::call_length(kind == routine_kind_function, npos, 0) + instr_desc_table[OP_END].length;
    if (!code || length != need || !words || words->kind != kind || words->arg_count != npos ||
        words->routine_index != index) {
        build_call_unit(m, unit, index, kind, npos);
        return;
    }
    const uint32_t op = code[0].opcode();
    if (op == OP_USERFUNC || op == OP_USERPRO) retarget_call_unit(m, unit, index);
}

}  // namespace

void leave_frames_of(c_machine& m, const c_exec* unit) {
    const s_call_frame* lowest = nullptr;
    for (const s_call_frame* f = m.frames + 1; f <= m.frame; ++f)
        if (f->unit == unit) {
            lowest = f;
            break;
        }
    if (!lowest) return;
    while (m.frame >= lowest && m.frame > m.frames) {
        const s_call_frame* before = m.frame;
        if (!m.pop_one_frame() || m.frame == before) m.pop_frame_simple();
    }
}

namespace {

// What a failed routine means for the native caller. Most callers go on with what their result
// cell holds. A method that carries out part of the caller's own statement (an overload, a
// property access, INIT, CLEANUP) fails that statement instead, which must not go on with a
// stale result.
enum e_on_failure : uint8_t { FAILURE_CONTINUE, FAILURE_RAISES };

// The error inside the method was reported where its call unit ended it and left its
// !ERROR_STATE; the caller's statement fails with that state and without a second report, so a
// CATCH or ON_ERROR of the caller sees it as the statement's own error.
[[noreturn]] void raise_reported_failure() { raise_message_error(MESSAGE_NONAME | MESSAGE_NOPRINT | MESSAGE_REPORTED); }

// A method standing for part of a statement: a failure stops the statement that runs. Native
// code calling outside any run (an embedding program, between commands) has none to stop and
// just gets the report.
e_on_failure statement_part(const c_machine& m) { return m.run_level > 0 ? FAILURE_RAISES : FAILURE_CONTINUE; }

// The call units running whose failure fails their caller's statement, innermost last.
std::vector<const c_exec*> units_failing_caller;

struct s_unit_failing_caller {
    explicit s_unit_failing_caller(const c_exec* unit) { units_failing_caller.push_back(unit); }
    ~s_unit_failing_caller() { units_failing_caller.pop_back(); }
    s_unit_failing_caller(const s_unit_failing_caller&) = delete;
    s_unit_failing_caller& operator=(const s_unit_failing_caller&) = delete;
};

// Runs a call unit; the frames of a unit never stay behind when an error passes (an error of a
// flush point after the run leaves them) or when the unit is about to be destroyed.
void run_unit(c_machine& m, c_exec* unit, bool transient, e_on_failure on_failure = FAILURE_CONTINUE) {
    int result = 0;
    const s_unit_failing_caller failing(on_failure == FAILURE_RAISES ? unit : nullptr);
    try {
        result = m.run(unit);
    } catch (...) {
        leave_frames_of(m, unit);
        throw;
    }
    if (transient) leave_frames_of(m, unit);
    // A stop inside the method is no failure: the enclosing run stops after the call.
    if (result == 0 && on_failure == FAILURE_RAISES && !m.stop_after_call) raise_reported_failure();
}


}  // namespace

bool call_unit_fails_caller(const c_exec* unit) {
    return unit && std::find(units_failing_caller.begin(), units_failing_caller.end(), unit) != units_failing_caller.end();
}

// The binding errors (positional count, keyword names) of a call these services build, found
// before its unit runs: they are the native caller's, not errors inside the routine.
void check_call_binding(c_machine& m, int32_t index, int32_t kind, int32_t npos, const char* const* keyword_names,
                        int32_t nkw) {
    c_module* callee = as_module(link_hooks.user_routine(m.session, index, kind));
    if (callee) callee = callee->current();
    // A built-in binds natively; a module still to be compiled is checked by its call.
    if (!callee || callee->code.empty()) return;
    calls_detail::check_user_call(*callee, CALL_FORM_OBJECT, npos);
    if (!keyword_names || nkw <= 0) return;
    const uint32_t count = matchable_keyword_count(*callee);
    std::vector<int32_t> seen;
    for (int32_t k = 0; k < nkw; ++k) {
        const char* name = keyword_names[k];
        const int32_t slot =
            count == 0 ? keyword_no_match : match_keyword_abbreviation(name, callee->keywords.data, count);
        if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, name);
        if (slot < 0) {
            if (callee->extra_kind == EXTRA_NONE) raise_error_text(E_KEYNO, name);
            continue;
        }
        if (std::find(seen.begin(), seen.end(), slot) != seen.end()) raise_error_text(E_KEYDUP, name);
        seen.push_back(slot);
    }
}

namespace {

// The operands of a call unit name the caller's cells two ways: the pointer word holds the cell
// (what the direct loop reads) and the operand word names one of the unit's own cells holding a
// reference to it (what anything resolving through the segment table reaches). Slot 0 stays the
// undefined cell; slot 1 + k serves operand k.
//
// A temporary object reference is lent as a counted copy, not handed over: the caller still owns
// it and releases it afterwards. Taken over, it would be gone for the caller, and a cell passed
// twice (an operator's object as SELF and as an operand) would arrive undefined the second time.
// Other temporaries are handed over as compiled code hands them; a temporary reference is
// followed to its target, which is reached through its holder as a variable would be.
class c_operand_binding {
public:
    c_operand_binding(c_exec* unit, code_unit* code) : unit_(unit), code_(code) {}
    ~c_operand_binding() {
        for (uint32_t k = 0; k < used_; ++k) unit_->cells[1 + k].forget();
        for (c_data* copy : copies_) {
            copy->undef();
            delete copy;
        }
    }
    c_operand_binding(const c_operand_binding&) = delete;
    c_operand_binding& operator=(const c_operand_binding&) = delete;

    void reserve(uint32_t count) {
        if (unit_->constant_count >= 1 + uint64_t(count) && unit_->cells.size >= 1 + uint64_t(count)) return;
        std::vector<c_data> fresh(count);
        std::vector<c_data*> pointers(count);
        for (uint32_t k = 0; k < count; ++k) pointers[k] = &fresh[k];
        unit_->install_cells(pointers.data(), count, 0, 0);
    }
    // An argument (positional or keyword value).
    void bind(int32_t unit_index, c_data* cell) {
        if (c_data* value = cell->is_ref() && cell->target ? cell->target : cell; passed_as_value(*value)) {
            c_data* copy = value_of(*value);
            bind_cell(unit_index, copy, copy);
            return;
        }
        if (!cell->is_temp()) {
            bind_cell(unit_index, cell, cell);
            return;
        }
        c_data* value = cell->is_ref() && cell->target ? cell->target : cell;
        if (value->is_scalar() && value->type() == OBJREF) {
            c_data* copy = copy_of(*value);
            bind_cell(unit_index, copy, copy);
            return;
        }
        // Any other temporary value is handed over, as compiled code hands it: reached through a
        // reference it would be consumed by the first operator that reads it in the callee.
        if (value == cell) {
            bind_cell(unit_index, cell, cell);
            return;
        }
        c_data& holder = bind_cell(unit_index, value, nullptr);
        code_[unit_index].set_cell(&holder);
    }
    // The result operand: the callee's value goes to that very cell, temporary or not.
    void bind_result(int32_t unit_index, c_data* cell) { bind_cell(unit_index, cell, cell); }

private:
    c_data& bind_cell(int32_t unit_index, c_data* referred, c_data* pointed) {
        if (1 + uint64_t(used_) >= unit_->cells.size) raise_error_text(E_INTERN, "call unit operands");
        c_data& holder = unit_->cells[1 + used_];
        holder.set_ref(referred);
        code_[unit_index].set_operand(SEG_LITERALS, 1 + used_);
        if (pointed) code_[unit_index].set_cell(pointed);
        ++used_;
        return holder;
    }
    c_data* copy_of(const c_data& object, uint32_t storage = STORAGE_CALLBACK) {
        copies_.reserve(copies_.size() + 1);
        auto* copy = new c_data();
        copy->set_storage_kind(storage);
        copies_.push_back(copy);
        copy->assign(object);
        return copy;
    }
    // A literal or a system variable never changes through a call made here (an operator's
    // method above all): the routine gets its value as an expression's, as compiled calls give
    // it. Undefined constants stand for absent arguments and are passed as they are.
    static bool passed_as_value(const c_data& cell) {
        const uint32_t kind = cell.storage_kind();
        if (kind == STORAGE_SYSVAR) return true;
        return (kind == STORAGE_LITERAL || kind == STORAGE_CONST) && cell.is_defined();
    }
    c_data* value_of(const c_data& cell) { return copy_of(cell, STORAGE_TEMP); }

    c_exec* unit_;
    code_unit* code_;
    uint32_t used_ = 0;
    std::vector<c_data*> copies_;
};

void pooled_call(c_machine& m, e_call_pool pool, int32_t index, int32_t kind, int32_t n, c_data* const* values,
                 c_data* result, e_on_failure on_failure = FAILURE_CONTINUE) {
    if (on_failure == FAILURE_RAISES) check_call_binding(m, index, kind, n, nullptr, 0);
    c_pooled_unit slot(m, pool);
    prepare_call(m, slot.unit(), index, kind, n);
    int64_t length = 0;
    code_unit* code = code_of(slot.unit(), length);
    c_operand_binding operands(slot.unit(), code);
    operands.reserve(uint32_t(n) + 1);
    for (int32_t i = 0; i < n; ++i) operands.bind(call_layout::argument_unit(i), values[i]);
    const int32_t result_unit = call_layout::call_length(true, n, 0) - 1;
    if (kind == routine_kind_function) operands.bind_result(result_unit, result);
    run_unit(m, slot.unit(), false, on_failure);
    // As on a unit of its own: the result's cell is the one the operand names now.
    if (kind == routine_kind_function && result) own_overload_result(*code[result_unit].cell());
}

// The class of an object value; null when the value is no live object.
c_struct_desc* class_of(c_machine& m, c_data& object) {
    c_data& o = object.is_ref() && object.target ? *object.target : object;
    if (!o.is_scalar() || o.type() != OBJREF) return nullptr;
    return machine_hooks.object_class(m.heap, o.value.handle);
}

// ---- call code of any shape ----

// A call as the services here write it: OP_USERFUNC or OP_USERPRO (the link pass turns a call of
// a built-in into 51 or 52), the routine, the counts, the keywords' interned names and the
// _EXTRA counts of the counts unit.
struct s_call_code {
    uint32_t op = OP_USERPRO;
    int32_t index = 0;
    int32_t npos = 0;
    int32_t nkw = 0;
    const char* const* keyword_names = nullptr;
    uint32_t extra_words[2] = {0, 0};
    bool function() const { return op == OP_USERFUNC; }
    int32_t length() const { return call_layout::call_length(function(), npos, nkw); }
};

// Writes the call at code; its operands are placeholders until bound.
void write_call_code(code_unit* code, const s_call_code& c) {
    const int32_t length = c.length();
    for (int32_t i = 0; i < length; ++i) code[i].clear();
    code[0].set_header(c.op, length);
    code[call_layout::routine_unit].set_routine_index(c.index);
    code[call_layout::count_unit].set_i32(0, call_layout::count_word(c.npos, c.nkw));
    code_unit& counts = code[call_layout::counts_unit];
    counts.set_i32(0, c.npos);
    counts.set_i32(1, c.nkw);
    counts.word[2] = c.extra_words[0];
    counts.word[3] = c.extra_words[1];
    for (int32_t i = 0; i < c.npos; ++i) code[call_layout::argument_unit(i)].set_operand(placeholder);
    for (int32_t k = 0; k < c.nkw; ++k) {
        code[call_layout::keyword_name_unit(c.npos, k)].set_name(c.keyword_names[k]);
        code[call_layout::keyword_value_unit(c.npos, k)].set_operand(placeholder);
    }
    if (c.function()) code[length - 1].set_operand(placeholder);
}

void write_end(code_unit* end) {
    end[0].clear();
    end[1].clear();
    end[0].set_header(OP_END, instr_desc_table[OP_END].length);
}

// Marks a pooled unit as holding no shape prepare_call reuses: the next plain call builds afresh.
void forget_shape(c_exec* unit) {
    if (s_callback_words* words = link_hooks.callback_words(unit)) {
        words->routine_index = -1;
        words->kind = 0;
        words->arg_count = -1;
    }
}

// Writes, links and runs one call on the unit with the given cells for its operands.
void run_call_code(c_machine& m, c_exec* unit, const s_call_code& c, c_data* const* positional,
                   c_data* const* keywords, c_data* result, bool transient, e_on_failure on_failure) {
    const int32_t length = c.length();
    code_unit* code = link_hooks.resize_unit_code(unit, length + instr_desc_table[OP_END].length);
    write_call_code(code, c);
    write_end(code + length);
    forget_shape(unit);
    link_code(m, unit, LINK_RUN);
    c_operand_binding operands(unit, code);
    operands.reserve(uint32_t(c.npos + c.nkw) + 1);
    for (int32_t i = 0; i < c.npos; ++i) operands.bind(call_layout::argument_unit(i), positional[i]);
    for (int32_t k = 0; k < c.nkw; ++k) operands.bind(call_layout::keyword_value_unit(c.npos, k), keywords[k]);
    if (c.function()) operands.bind_result(length - 1, result);
    run_unit(m, unit, transient, on_failure);
}

// The binding errors of a call that stops the caller's statement when it fails.
void check_method_call(c_machine& m, const s_call_code& c) {
    const bool extra = c.extra_words[0] != 0 || c.extra_words[1] != 0;
    check_call_binding(m, c.index, c.function() ? routine_kind_function : routine_kind_procedure, c.npos,
                       extra ? nullptr : c.keyword_names, c.nkw);
}

// A method call on a unit of its own, destroyed afterwards.
void run_transient_method_call(c_machine& m, const s_call_code& c, c_data* const* positional,
                               c_data* const* keywords, c_data* result) {
    check_method_call(m, c);
    c_callback unit(m.null_module);
    run_call_code(m, &unit, c, positional, keywords, result, true, statement_part(m));
    // The result is a value of its own, also when the method handed back one of its arguments
    // (cells that go with the call). Its cell is read from the unit's operand, which follows the
    // caller's cells if the method moved them.
    if (c.function() && result && unit.code.data) own_overload_result(*unit.code.data[c.length() - 1].cell());
}

// The keywords of a forwarded call, as its instruction names them.
struct s_forwarded_keywords {
    std::vector<const char*> names;
    uint32_t extra_words[2] = {0, 0};
    explicit s_forwarded_keywords(const s_forwarded_args& a) {
        if (!a.call || a.nkw <= 0) return;
        const int32_t npos = a.call[call_layout::counts_unit].i32(0);
        for (int32_t k = 0; k < a.nkw; ++k) names.push_back(a.call[call_layout::keyword_name_unit(npos, k)].name());
        extra_words[0] = a.call[call_layout::counts_unit].word[2];
        extra_words[1] = a.call[call_layout::counts_unit].word[3];
    }
    void apply(s_call_code& c) const {
        c.nkw = int32_t(names.size());
        c.keyword_names = names.data();
        c.extra_words[0] = extra_words[0];
        c.extra_words[1] = extra_words[1];
    }
};

// One call of CLASS::GETPROPERTY or CLASS::SETPROPERTY: the object, and one keyword named after the
// property whose value is the given cell.
void property_call(c_machine& m, e_call_pool pool, const char* method, c_data& object, const char* name, c_data& value) {
    c_struct_desc* desc = class_of(m, object);
    if (!desc) raise_error_text(E_RESOLVE, method);
    int32_t inherited = 0;
    const int32_t index =
        m.find_method(int32_t(desc->id), global_symbols->intern_cstr(method), routine_kind_procedure, inherited, false);
    const char* keyword = global_symbols->intern(name, uint32_t(std::strlen(name)), true);

    s_call_code c;
    c.op = OP_USERPRO;
    c.index = index;
    c.npos = 1;
    c.nkw = 1;
    c.keyword_names = &keyword;
    check_method_call(m, c);
    c_pooled_unit slot(m, pool);
    c_data* positional[] = {&object};
    c_data* keywords[] = {&value};
    run_call_code(m, slot.unit(), c, positional, keywords, nullptr, false, statement_part(m));
}

// A cell made here for one call: undefined afterwards, whatever happens.
struct s_local_cell {
    c_data cell;
    explicit s_local_cell(uint32_t kind = STORAGE_CALLBACK) { cell.set_storage_kind(kind); }
    ~s_local_cell() { cell.undef(); }
    s_local_cell(const s_local_cell&) = delete;
    s_local_cell& operator=(const s_local_cell&) = delete;
};

// The callback-nesting count, raised while a widget call runs.
struct s_callback_nesting {
    c_machine& m;
    explicit s_callback_nesting(c_machine& machine) : m(machine) { ++m.callback_depth; }
    ~s_callback_nesting() { --m.callback_depth; }
    s_callback_nesting(const s_callback_nesting&) = delete;
    s_callback_nesting& operator=(const s_callback_nesting&) = delete;
};

// A widget call: its unit is built once per routine and shape and reused unchanged after.
void widget_call(c_machine& m, e_callback_pool pool, int32_t index, int32_t kind, int32_t n, c_data* const* values,
                 c_data* result) {
    s_callback_nesting nesting(m);
    c_pooled_unit slot(m, m.callback_pools[uint32_t(pool) - uint32_t(POOL_UNIT_COUNT)], m.pool_positions[pool]);
    const s_callback_words* words = link_hooks.callback_words(slot.unit());
    int64_t length = 0;
    if (!link_hooks.unit_code(slot.unit(), length) || !words || words->kind != kind || words->arg_count != n ||
        words->routine_index != index)
        build_call_unit(m, slot.unit(), index, kind, n);
    code_unit* code = code_of(slot.unit(), length);
    c_operand_binding operands(slot.unit(), code);
    operands.reserve(uint32_t(n) + 1);
    for (int32_t i = 0; i < n; ++i) operands.bind(call_layout::argument_unit(i), values[i]);
    if (kind == routine_kind_function) operands.bind_result(call_layout::call_length(true, n, 0) - 1, result);
    run_unit(m, slot.unit(), false);
}

}  // namespace

// ---- pooled calls ------------------------------------------------------------------------------

// A function's value is what its native caller goes on with: its failure is the caller's, as for
// the calls of one to three arguments.
void c_machine::call_function(int32_t index, int32_t n, c_data* const* values, c_data& result) {
    pooled_call(*this, POOL_FUNCTION, index, routine_kind_function, n, values, &result, statement_part(*this));
}

void c_machine::call_procedure(int32_t index, int32_t n, c_data* const* values) {
    pooled_call(*this, POOL_PROCEDURE, index, routine_kind_procedure, n, values, nullptr);
}

void c_machine::call_function_1(int32_t index, c_data& value, c_data& result) {
    c_data* values[] = {&value};
    pooled_call(*this, POOL_FUNCTION_1, index, routine_kind_function, 1, values, &result, statement_part(*this));
}

void c_machine::call_function_2(int32_t index, c_data& a, c_data& b, c_data& result) {
    c_data* values[] = {&a, &b};
    pooled_call(*this, POOL_FUNCTION_2, index, routine_kind_function, 2, values, &result, statement_part(*this));
}

void c_machine::call_function_3(int32_t index, c_data& a, c_data& b, c_data& c, c_data& result) {
    c_data* values[] = {&a, &b, &c};
    pooled_call(*this, POOL_FUNCTION_3, index, routine_kind_function, 3, values, &result, statement_part(*this));
}

void c_machine::call_procedure_1(int32_t index, c_data& value) {
    c_data* values[] = {&value};
    pooled_call(*this, POOL_PROCEDURE_1, index, routine_kind_procedure, 1, values, nullptr, statement_part(*this));
}

void c_machine::call_procedure_with_keywords(int32_t index, int32_t n, c_data* const* values, int32_t nkw,
                                             const char* const* keyword_names, c_data* const* keywords) {
    s_call_code c;
    c.op = OP_USERPRO;
    c.index = index;
    c.npos = n;
    c.nkw = nkw;
    c.keyword_names = keyword_names;
    run_transient_method_call(*this, c, values, keywords, nullptr);
}

void c_machine::call_function_with_keywords(int32_t index, int32_t n, c_data* const* values, int32_t nkw,
                                            const char* const* keyword_names, c_data* const* keywords,
                                            c_data& result) {
    s_call_code c;
    c.op = OP_USERFUNC;
    c.index = index;
    c.npos = n;
    c.nkw = nkw;
    c.keyword_names = keyword_names;
    run_transient_method_call(*this, c, values, keywords, &result);
}

void c_machine::get_property(c_data& object, const char* name, c_data& result) {
    // A temporary result receives the value through a cell of its own.
    if (result.is_temp()) {
        c_data local;
        local.set_storage_kind(STORAGE_CALLBACK);
        // The method may move its caller's cells, the result's among them.
        c_data* target = &result;
        const c_held_cells held(target);
        try {
            property_call(*this, POOL_GET_PROPERTY, "GETPROPERTY", object, name, local);
            target->assign_or_take(local);
        } catch (...) {
            local.undef();
            throw;
        }
        local.undef();
        return;
    }
    property_call(*this, POOL_GET_PROPERTY, "GETPROPERTY", object, name, result);
}

void c_machine::set_property(c_data& object, const char* name, c_data& value) {
    property_call(*this, POOL_SET_PROPERTY, "SETPROPERTY", object, name, value);
}

// ---- calls on units of their own --------------------------------------------------------------

void c_machine::call_method_procedure(int32_t index, c_data& self, int32_t n, c_data* const* values, int32_t nkw,
                                      const char* const* keyword_names, c_data* const* keywords) {
    if (nkw > 0) {
        s_call_code c;
        c.op = OP_USERPRO;
        c.index = index;
        c.npos = n + 1;
        c.nkw = nkw;
        c.keyword_names = keyword_names;
        std::vector<c_data*> positional{&self};
        positional.insert(positional.end(), values, values + n);
        check_method_call(*this, c);
        c_callback unit(null_module);
        run_call_code(*this, &unit, c, positional.data(), keywords, nullptr, true, FAILURE_RAISES);
        return;
    }
    check_call_binding(*this, index, routine_kind_procedure, n + 1, nullptr, 0);
    c_callback unit(null_module);
    build_call_unit(*this, &unit, index, routine_kind_procedure, n + 1);
    int64_t length = 0;
    code_unit* code = code_of(&unit, length);
    c_operand_binding operands(&unit, code);
    operands.reserve(uint32_t(n) + 1);
    operands.bind(call_layout::argument_unit(0), &self);
    for (int32_t i = 0; i < n; ++i) operands.bind(call_layout::argument_unit(i + 1), values[i]);
    // OBJ_DESTROY's CLEANUP: a failure ends the destruction, the object kept.
    run_unit(*this, &unit, true, FAILURE_RAISES);
}

void c_machine::run_call_unit(c_exec* code_unit_owner, c_data* const* values, int32_t count) {
    const s_callback_words* words = link_hooks.callback_words(code_unit_owner);
    if (!words) raise_error(E_INTERN);
    int64_t length = 0;
    code_unit* code = code_of(code_unit_owner, length);
    const int32_t f = words->kind == routine_kind_function ? 1 : 0;
    const int32_t p = words->arg_count;
    const int32_t given = count - f < p ? count - f : p;
    c_operand_binding operands(code_unit_owner, code);
    operands.reserve(uint32_t(given > 0 ? given : 0) + uint32_t(f));
    for (int32_t i = 0; i < given; ++i) operands.bind(call_layout::argument_unit(i), values[i]);
    if (f && count > 0) operands.bind_result(call_layout::call_length(true, p, 0) - 1, values[count - 1]);
    run(code_unit_owner);
}

// ---- services on units built for one use ------------------------------------------------------

namespace {

// A user function on a one-use unit: the leading cells, then the forwarded arguments and keywords.
void run_forwarded_function(c_machine& m, int32_t index, std::initializer_list<c_data*> leading,
                            const s_forwarded_args& args) {
    std::vector<c_data*> positional(leading);
    positional.insert(positional.end(), args.positional, args.positional + args.npos);
    const s_forwarded_keywords keywords(args);
    s_call_code c;
    c.op = OP_USERFUNC;
    c.index = index;
    c.npos = int32_t(positional.size());
    keywords.apply(c);
    s_local_cell dropped;
    run_transient_method_call(m, c, positional.data(), args.keywords, args.result ? args.result : &dropped.cell);
}

}  // namespace

void own_overload_result(c_data& result) {
    if (!result.is_ref()) return;
    // The method returned one of its arguments, whose cell may be gone once the call is over.
    c_data* target = follow_reference(&result);
    result.forget();
    assign_referred(result, *target);
}

void call_overload_function(c_machine& m, int32_t index, c_data& object, const s_forwarded_args& args) {
    run_forwarded_function(m, index, {&object}, args);
}

void call_overload_method(c_machine& m, int32_t index, c_data& object, const char* method,
                          const s_forwarded_args& args) {
    s_local_cell name;
    name.cell.set_string_cstr(method);
    run_forwarded_function(m, index, {&object, &name.cell}, args);
}

void create_object_by_call(c_machine& m, std::string_view class_name, const s_forwarded_args& args) {
    // 64 (class named in the code: g, w), the INIT call (w first; result c), 69 (g, c, result).
    if (!args.result) raise_error(E_INTERN);
    const s_forwarded_keywords keywords(args);
    s_call_code init;
    init.op = OP_USERFUNC;
    init.npos = args.npos + 1;
    keywords.apply(init);
    const int32_t new_length = instr_desc_table[OP_NEW_OBJECT_NAMED].length;
    const int32_t finish_length = instr_desc_table[OP_NEW_FINISH].length;
    const int32_t init_length = init.length();
    const int32_t total = new_length + init_length + finish_length + instr_desc_table[OP_END].length;

    c_callback unit(m.null_module);
    code_unit* code = link_hooks.resize_unit_code(&unit, total);
    for (int32_t i = 0; i < new_length; ++i) code[i].clear();
    code[0].set_header(OP_NEW_OBJECT_NAMED, new_length);
    code[2].set_name(global_symbols->intern(class_name.data(), uint32_t(class_name.size()), true));
    code[3].set_operand(placeholder);
    code[4].set_operand(placeholder);
    code_unit* call = code + new_length;
    write_call_code(call, init);
    code_unit* finish = call + init_length;
    for (int32_t i = 0; i < finish_length; ++i) finish[i].clear();
    finish[0].set_header(OP_NEW_FINISH, finish_length);
    for (int32_t i = 2; i <= 4; ++i) finish[i].set_operand(placeholder);
    write_end(finish + finish_length);
    link_code(m, &unit, LINK_RUN);
    // An INIT that cannot take these arguments fails the caller before the object is made.
    c_struct_desc* cls = object_ops::class_for_new_object(m, call, code[2].name());
    if (cls->init_index == -1) {
        int32_t inherited = 0;
        cls->init_index = m.find_method(int32_t(cls->id), global_symbols->intern_cstr("INIT"), routine_kind_function,
                                        inherited, true);
    }
    if (cls->init_index > 0) {
        init.index = cls->init_index;
        check_method_call(m, init);
    }

    s_local_cell g, w, init_result;
    c_heap_root root_g(*m.heap, &g.cell), root_w(*m.heap, &w.cell);
    c_operand_binding operands(&unit, code);
    operands.reserve(uint32_t(args.npos + args.nkw) + 7);
    operands.bind(3, &g.cell);
    operands.bind(4, &w.cell);
    const int32_t c0 = int32_t(call - code);
    operands.bind(c0 + call_layout::argument_unit(0), &w.cell);
    for (int32_t i = 0; i < args.npos; ++i) operands.bind(c0 + call_layout::argument_unit(i + 1), args.positional[i]);
    for (int32_t k = 0; k < args.nkw; ++k)
        operands.bind(c0 + call_layout::keyword_value_unit(init.npos, k), args.keywords[k]);
    operands.bind_result(c0 + init_length - 1, &init_result.cell);
    const int32_t at = int32_t(finish - code);
    operands.bind(at + 2, &g.cell);
    operands.bind(at + 3, &init_result.cell);
    operands.bind_result(at + 4, args.result);
    run_unit(m, &unit, true, statement_part(m));
}

void call_overload_brackets(c_machine& m, int32_t index, bool right, c_data& object, uint32_t n,
                            const s_bracket_subscript* subscripts, c_data& value_or_result) {
    if (n > max_bracket_subscripts) raise_error_arg(E_SUBMANY, int32_t(n));
    s_local_cell isrange;
    isrange.cell.make_vector(LONG, int64_t(n), false);
    auto* flags = static_cast<int32_t*>(isrange.cell.address());
    s_local_cell ranges[max_bracket_subscripts];
    c_data* passed[max_bracket_subscripts] = {};
    for (uint32_t k = 0; k < n; ++k) {
        const s_bracket_subscript& sub = subscripts[k];
        if (sub.kind == 1) {
            flags[k] = 0;
            passed[k] = sub.first;
            continue;
        }
        flags[k] = 1;
        c_data& r = ranges[k].cell;
        r.make_vector(LONG64, 3, false);
        auto* v = static_cast<int64_t*>(r.address());
        v[0] = sub.kind == 0 || !sub.first ? 0 : to_i8(*sub.first);
        v[1] = (sub.kind == 3 || sub.kind == 5) && sub.last ? to_i8(*sub.last) : -1;
        v[2] = (sub.kind == 4 || sub.kind == 5) && sub.stride ? to_i8(*sub.stride) : 1;
        passed[k] = &r;
    }
    std::vector<c_data*> positional;
    s_local_cell self_view;
    if (right) {
        positional.push_back(&object);
    } else {
        // The object is SELF; the method also gets it as a view that holds no reference of its
        // own, then the value.
        c_data& o = object.is_ref() && object.target ? *object.target : object;
        if (!o.is_scalar() || o.type() != OBJREF) raise_error_arg(E_OBJ, 1);
        self_view.cell.flags = (self_view.cell.flags & c_data::SEGM_MASK) | c_data::SCALAR | uint32_t(OBJREF) |
                               c_data::FIXTYPE | c_data::FIXSIZE;
        self_view.cell.value.handle = o.value.handle;
        positional.push_back(&object);
        positional.push_back(&self_view.cell);
        positional.push_back(&value_or_result);
    }
    positional.push_back(&isrange.cell);
    positional.insert(positional.end(), passed, passed + n);
    s_call_code c;
    c.op = right ? OP_USERFUNC : OP_USERPRO;
    c.index = index;
    c.npos = int32_t(positional.size());
    struct s_drop_view {
        c_data& cell;
        ~s_drop_view() { cell.forget(); }
    } drop{self_view.cell};
    run_transient_method_call(m, c, positional.data(), nullptr, right ? &value_or_result : nullptr);
}

// ---- more pooled calls --------------------------------------------------------------------------

bool call_overload_foreach(c_machine& m, int32_t index, c_data& object, c_data& value, c_data& key) {
    s_local_cell result;
    c_data* values[] = {&object, &value, &key};
    pooled_call(m, POOL_FOREACH, index, routine_kind_function, 3, values, &result.cell, statement_part(m));
    return result.cell.is_defined() && !result.cell.is_false(c_data::TRUTH_NONZERO);
}

void call_cleanup(c_machine& m, int32_t index, c_data& self) {
    c_data* values[] = {&self};
    // Always raised: the heap keeps the object and ends its loop, and its flush between commands
    // takes the error as reported.
    pooled_call(m, POOL_CLEANUP, index, routine_kind_procedure, 1, values, nullptr, FAILURE_RAISES);
}

void call_procedure_long(c_machine& m, int32_t index, int32_t id) {
    s_local_cell cell;
    cell.cell.set_long(id);
    c_data* values[] = {&cell.cell};
    widget_call(m, POOL_KILL_NOTIFY, index, routine_kind_procedure, 1, values, nullptr);
}

void call_procedure_long_value(c_machine& m, int32_t index, int32_t id, c_data& value) {
    s_local_cell cell;
    cell.cell.set_long(id);
    c_data* values[] = {&cell.cell, &value};
    widget_call(m, POOL_SET_VALUE, index, routine_kind_procedure, 2, values, nullptr);
}

void call_function_long(c_machine& m, int32_t index, int32_t id, c_data& result) {
    s_local_cell cell;
    cell.cell.set_long(id);
    c_data* values[] = {&cell.cell};
    widget_call(m, POOL_GET_VALUE, index, routine_kind_function, 1, values, &result);
}

int32_t call_event_handler(c_machine& m, int32_t index, int32_t kind, c_data& event, c_data* result) {
    const bool function = kind == routine_kind_function;
    c_pooled_unit slot(m, function ? POOL_FUNCTION_1 : POOL_PROCEDURE_1);
    prepare_call(m, slot.unit(), index, kind, 1);
    int64_t length = 0;
    code_unit* code = code_of(slot.unit(), length);
    c_operand_binding operands(slot.unit(), code);
    operands.reserve(2);
    operands.bind(call_layout::argument_unit(0), &event);
    if (function) operands.bind_result(call_layout::call_length(true, 1, 0) - 1, result);
    try {
        return m.run(slot.unit());
    } catch (...) {
        leave_frames_of(m, slot.unit());
        throw;
    }
}

}  // namespace tl
