#include "exec/call_api.h"

#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/instr_desc.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/program_units.h"

#include <cstring>
#include <vector>

namespace tl {

static_assert(uint32_t(POOL_UNIT_COUNT) == machine_call_caches);

namespace {

constexpr uint64_t placeholder = make_operand(SEG_CONSTANTS, CONST_UNDEF);

// The unit of one pooled call: taken at the pool's next depth, given back on every exit.
class c_pooled_unit {
public:
    c_pooled_unit(c_machine& m, e_call_pool pool) : depth_(m.pool_positions[pool]) {
        c_vector<c_exec*>& units = m.call_caches[pool];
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

// No frame may outlive its unit: frames still naming a unit that is about to go are left.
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

// Runs a call unit; the frames of a unit that is about to be destroyed never stay behind.
void run_unit(c_machine& m, c_exec* unit, bool transient) {
    if (!transient) {
        m.run(unit);
        return;
    }
    try {
        m.run(unit);
    } catch (...) {
        leave_frames_of(m, unit);
        throw;
    }
    leave_frames_of(m, unit);
}

// The operands of a call unit name the caller's cells two ways: the pointer word holds the cell
// (what the direct loop reads) and the operand word names one of the unit's own cells holding a
// reference to it (what anything resolving through the segment table reaches). Slot 0 stays the
// undefined cell; slot 1 + k serves operand k.
class c_operand_binding {
public:
    c_operand_binding(c_exec* unit, code_unit* code) : unit_(unit), code_(code) {}
    ~c_operand_binding() {
        for (uint32_t k = 0; k < used_; ++k) unit_->cells[1 + k].forget();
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
    void bind(int32_t unit_index, c_data* cell) {
        c_data& holder = unit_->cells[1 + used_];
        holder.set_ref(cell);
        code_[unit_index].set_operand(SEG_LITERALS, 1 + used_);
        code_[unit_index].set_cell(cell);
        ++used_;
    }

private:
    c_exec* unit_;
    code_unit* code_;
    uint32_t used_ = 0;
};

void pooled_call(c_machine& m, e_call_pool pool, int32_t index, int32_t kind, int32_t n, c_data* const* values,
                 c_data* result) {
    c_pooled_unit slot(m, pool);
    prepare_call(m, slot.unit(), index, kind, n);
    int64_t length = 0;
    code_unit* code = code_of(slot.unit(), length);
    c_operand_binding operands(slot.unit(), code);
    operands.reserve(uint32_t(n) + 1);
    for (int32_t i = 0; i < n; ++i) operands.bind(call_layout::argument_unit(i), values[i]);
    if (kind == routine_kind_function) operands.bind(call_layout::call_length(true, n, 0) - 1, result);
    run_unit(m, slot.unit(), false);
}

// The class of an object value; null when the value is no live object.
c_struct_desc* class_of(c_machine& m, c_data& object) {
    c_data& o = object.is_ref() && object.target ? *object.target : object;
    if (!o.is_scalar() || o.type() != OBJREF) return nullptr;
    return machine_hooks.object_class(m.heap, o.value.handle);
}

// One call of CLASS::GETPROPERTY or CLASS::SETPROPERTY: the object, and one keyword named after the
// property whose value is the given cell.
void property_call(c_machine& m, e_call_pool pool, const char* method, c_data& object, const char* name, c_data& value) {
    c_struct_desc* desc = class_of(m, object);
    if (!desc) raise_error_text(E_RESOLVE, method);
    int32_t inherited = 0;
    const int32_t index =
        m.find_method(int32_t(desc->id), global_symbols->intern_cstr(method), routine_kind_procedure, inherited, false);
    const char* keyword = global_symbols->intern(name, uint32_t(std::strlen(name)), true);

    c_pooled_unit slot(m, pool);
    const int32_t call_length = call_layout::call_length(false, 1, 1);
    code_unit* code = link_hooks.resize_unit_code(slot.unit(), call_length + instr_desc_table[OP_END].length);
    for (int32_t i = 0; i < call_length + instr_desc_table[OP_END].length; ++i) code[i].clear();
    code[0].set_header(OP_USERPRO, call_length);
    code[call_layout::routine_unit].set_routine_index(index);
    code[call_layout::count_unit].set_i32(0, call_layout::count_word(1, 1));
    code[call_layout::counts_unit].set_i32(0, 1);
    code[call_layout::counts_unit].set_i32(1, 1);
    code[call_layout::argument_unit(0)].set_operand(placeholder);
    code[call_layout::keyword_name_unit(1, 0)].set_name(keyword);
    code[call_layout::keyword_value_unit(1, 0)].set_operand(placeholder);
    code[call_length].set_header(OP_END, instr_desc_table[OP_END].length);
    if (s_callback_words* words = link_hooks.callback_words(slot.unit())) {
        // Not a shape prepare_call reuses: the next plain call of this pool builds afresh.
        words->routine_index = -1;
        words->kind = 0;
        words->arg_count = -1;
    }
    link_code(m, slot.unit(), LINK_RUN);
    c_operand_binding operands(slot.unit(), code);
    operands.reserve(2);
    operands.bind(call_layout::argument_unit(0), &object);
    operands.bind(call_layout::keyword_value_unit(1, 0), &value);
    run_unit(m, slot.unit(), false);
}

}  // namespace

// ---- pooled calls ------------------------------------------------------------------------------

void c_machine::call_function(int32_t index, int32_t n, c_data* const* values, c_data& result) {
    pooled_call(*this, POOL_FUNCTION, index, routine_kind_function, n, values, &result);
}

void c_machine::call_procedure(int32_t index, int32_t n, c_data* const* values) {
    pooled_call(*this, POOL_PROCEDURE, index, routine_kind_procedure, n, values, nullptr);
}

void c_machine::call_function_1(int32_t index, c_data& value, c_data& result) {
    c_data* values[] = {&value};
    pooled_call(*this, POOL_FUNCTION_1, index, routine_kind_function, 1, values, &result);
}

void c_machine::call_function_2(int32_t index, c_data& a, c_data& b, c_data& result) {
    c_data* values[] = {&a, &b};
    pooled_call(*this, POOL_FUNCTION_2, index, routine_kind_function, 2, values, &result);
}

void c_machine::call_function_3(int32_t index, c_data& a, c_data& b, c_data& c, c_data& result) {
    c_data* values[] = {&a, &b, &c};
    pooled_call(*this, POOL_FUNCTION_3, index, routine_kind_function, 3, values, &result);
}

void c_machine::call_procedure_1(int32_t index, c_data& value) {
    c_data* values[] = {&value};
    pooled_call(*this, POOL_PROCEDURE_1, index, routine_kind_procedure, 1, values, nullptr);
}

void c_machine::get_property(c_data& object, const char* name, c_data& result) {
    // A temporary result receives the value through a cell of its own.
    if (result.is_temp()) {
        c_data local;
        local.set_storage_kind(STORAGE_CALLBACK);
        try {
            property_call(*this, POOL_GET_PROPERTY, "GETPROPERTY", object, name, local);
            result.assign_or_take(local);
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

void c_machine::call_method_procedure(int32_t index, c_data& self, int32_t n, c_data* const* values) {
    c_callback unit(null_module);
    build_call_unit(*this, &unit, index, routine_kind_procedure, n + 1);
    int64_t length = 0;
    code_unit* code = code_of(&unit, length);
    c_operand_binding operands(&unit, code);
    operands.reserve(uint32_t(n) + 1);
    operands.bind(call_layout::argument_unit(0), &self);
    for (int32_t i = 0; i < n; ++i) operands.bind(call_layout::argument_unit(i + 1), values[i]);
    run_unit(*this, &unit, true);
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
    if (f && count > 0) operands.bind(call_layout::call_length(true, p, 0) - 1, values[count - 1]);
    run(code_unit_owner);
}

}  // namespace tl
