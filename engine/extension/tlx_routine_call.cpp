// The extension export that calls a routine of the language by name. A built-in routine is
// called with an argument frame filled here; a compiled routine (or one still to be compiled from
// the search path) runs through a call unit of its own, one call instruction and an end
// instruction, so it binds its arguments as in compiled code and an error inside it ends at the
// unit: reported, and the caller continues with whatever its result cell holds.
#include "extension/tlx_exports.h"

#include "core/keyword_match.h"
#include "core/symbol_table.h"
#include "compiler/instr_desc.h"
#include "exec/link_pass.h"
#include "exec/call_api.h"
#include "exec/machine.h"
#include "compiler/program_units.h"
#include "extension/tlx_support.h"

#include <vector>

namespace tl {

using tlx_detail::cell_of;

namespace {

constexpr uint64_t placeholder = make_operand(SEG_CONSTANTS, CONST_UNDEF);

const char* intern_text(const std::string& text, bool upcase) {
    if (text.size() > UINT32_MAX) raise_error(E_TOOMANY);
    return global_symbols->intern(text.data(), uint32_t(text.size()), upcase);
}

// ---- built-in routines ----

void call_builtin(c_machine& m, c_syscall& routine, const std::vector<void*>& positional,
                  const std::vector<void*>& keyword_values, const std::vector<std::string>& keyword_names,
                  c_data* result) {
    const bool any_keyword = (routine.call_flags & CALL_ANY_KEYWORD) != 0;
    std::vector<c_data*> slots(any_keyword ? keyword_values.size() : size_t(routine.keyword_count), nullptr);
    // Upper-cased for routines taking any keyword too: the frame hands them on as its names.
    std::vector<std::string> given_names;
    for (size_t k = 0; k < keyword_values.size(); ++k) {
        const std::string upper = tlx_detail::upper_case(keyword_names[k]);
        if (any_keyword) {
            given_names.push_back(upper);
            slots[k] = static_cast<c_data*>(keyword_values[k]);
            continue;
        }
        if (upper == "_EXTRA" || upper == "_STRICT_EXTRA") raise_error_text(E_KEYNO, "EXTRA");
        const int32_t slot = match_keyword_abbreviation(intern_text(upper, false), routine.keywords.data,
                                                        routine.keyword_count);
        if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, upper.data(), upper.size());
        if (slot < 0) raise_error_text(E_KEYNO, upper.data(), upper.size());
        slots[size_t(slot)] = static_cast<c_data*>(keyword_values[k]);
    }

    // The counts compiled calls are held to: too few would let the routine read past the frame.
    uint32_t npos = uint32_t(positional.size());
    if (npos < routine.min_args) raise_error(E_ARGFEW);
    if (routine.max_args != routine_any_count && npos > routine.max_args) {
        m.warn("extra arguments ignored");
        npos = routine.max_args;
    }
    // The caller's cells in its own order (a few on the stack, more in a vector).
    constexpr size_t small_count = 8;
    c_data* small_values[small_count];
    std::vector<c_data*> many_values;
    c_data** values = small_values;
    if (positional.size() > small_count) {
        many_values.resize(positional.size());
        values = many_values.data();
    }
    for (size_t i = 0; i < positional.size(); ++i) values[i] = static_cast<c_data*>(positional[i]);

    c_arg frame;
    frame.init();
    frame.n_args = int32_t(npos);
    frame.args = values;
    frame.n_keywords = int32_t(slots.size());
    frame.keywords = slots.empty() ? nullptr : slots.data();
    // The slots are the routine's keywords, or for a routine taking any keyword the names given.
    std::vector<const char*> any_names;
    for (const std::string& name : given_names) any_names.push_back(name.c_str());
    frame.keyword_names = any_keyword ? any_names.data() : routine.keywords.data;
    frame.result = result;
    frame.heap = m.heap;
    frame.session = m.session;
    frame.machine = &m;
    const routine_impl implementation = routine.entry();
    implementation(frame);
}

// ---- compiled routines ----

// Operands name the caller's cells two ways: the pointer word holds the cell (the direct loop) and
// the operand word a literal slot of the unit holding a reference to it (the segment table).
class c_call_operands {
public:
    c_call_operands(c_exec& unit, code_unit* code, uint32_t count) : unit_(unit), code_(code) {
        std::vector<c_data> fresh(count);
        std::vector<c_data*> pointers(count);
        for (uint32_t k = 0; k < count; ++k) pointers[k] = &fresh[k];
        unit_.install_cells(pointers.data(), count, 0, 0);
    }
    ~c_call_operands() {
        for (uint32_t k = 0; k < used_; ++k) unit_.cells[1 + k].forget();
    }
    c_call_operands(const c_call_operands&) = delete;
    c_call_operands& operator=(const c_call_operands&) = delete;

    void bind(int32_t unit_index, c_data* cell) {
        unit_.cells[1 + used_].set_ref(cell);
        code_[unit_index].set_operand(SEG_LITERALS, 1 + used_);
        code_[unit_index].set_cell(cell);
        ++used_;
    }

private:
    c_exec& unit_;
    code_unit* code_;
    uint32_t used_ = 0;
};

void call_by_name(c_machine& m, int32_t index, bool function, const std::vector<void*>& positional,
                  const std::vector<void*>& keyword_values, const std::vector<std::string>& keyword_names,
                  c_data* result) {
    const int32_t npos = int32_t(positional.size());
    const int32_t nkw = int32_t(keyword_values.size());
    const int32_t call_length = call_layout::call_length(function, npos, nkw);
    const int32_t end_length = instr_desc_table[OP_END].length;

    c_callback unit(m.null_module);
    code_unit* code = link_hooks.resize_unit_code(&unit, call_length + end_length);
    for (int32_t i = 0; i < call_length + end_length; ++i) code[i].clear();
    code[0].set_header(function ? OP_USERFUNC : OP_USERPRO, call_length);
    code[call_layout::routine_unit].set_routine_index(index);
    code[call_layout::count_unit].set_i32(0, call_layout::count_word(npos, nkw));
    code[call_layout::counts_unit].set_i32(0, npos);
    code[call_layout::counts_unit].set_i32(1, nkw);
    for (int32_t i = 0; i < npos; ++i) code[call_layout::argument_unit(i)].set_operand(placeholder);
    for (int32_t k = 0; k < nkw; ++k) {
        code[call_layout::keyword_name_unit(npos, k)].set_name(intern_text(keyword_names[size_t(k)], true));
        code[call_layout::keyword_value_unit(npos, k)].set_operand(placeholder);
    }
    if (function) code[call_length - 1].set_operand(placeholder);
    code[call_length].set_header(OP_END, end_length);
    if (s_callback_words* words = link_hooks.callback_words(&unit)) {
        words->routine_index = index;
        words->kind = function ? routine_kind_function : routine_kind_procedure;
        words->arg_count = npos;
    }
    link_code(m, &unit, LINK_RUN);

    c_call_operands operands(unit, code, uint32_t(npos + nkw + (function ? 1 : 0)));
    for (int32_t i = 0; i < npos; ++i)
        operands.bind(call_layout::argument_unit(i), static_cast<c_data*>(positional[size_t(i)]));
    for (int32_t k = 0; k < nkw; ++k)
        operands.bind(call_layout::keyword_value_unit(npos, k), static_cast<c_data*>(keyword_values[size_t(k)]));
    if (function) operands.bind(call_length - 1, result);
    try {
        m.run(&unit);
    } catch (...) {
        leave_frames_of(m, &unit);
        throw;
    }
    leave_frames_of(m, &unit);
}

// The routine slots names were last resolved to, so that a call made again finds its routine
// without interning the name and searching the routine tables. An entry holds while the slot
// still carries the name it was found under: a table rebuilt (.RESET_SESSION, another session)
// fails that test and the name is resolved again.
struct s_resolved_name {
    std::string name;
    c_session* session = nullptr;
    int32_t kind = -1;
    int32_t index = -1;
    const char* slot_name = nullptr;
};

constexpr size_t resolved_count = 8;
s_resolved_name resolved_names[resolved_count];
size_t next_resolved = 0;

// The interned name of the routine a slot holds (the built-in first, as calls take it), or null.
const char* slot_name(c_session* session, int32_t index, int32_t kind) {
    if (void* builtin = link_hooks.system_routine(session, index, kind)) return static_cast<c_syscall*>(builtin)->name;
    if (c_exec* unit = link_hooks.user_routine(session, index, kind)) return unit->name;
    return nullptr;
}

int32_t routine_index(c_machine& m, const std::string& name, int32_t kind) {
    for (const s_resolved_name& r : resolved_names)
        if (r.kind == kind && r.session == m.session && r.name == name && r.slot_name &&
            slot_name(m.session, r.index, kind) == r.slot_name)
            return r.index;
    const char* text = intern_text(name, false);
    if (!machine_hooks.routine_slot) raise_error_text(E_INTERN, "no routine tables");
    const int32_t index = machine_hooks.routine_slot(m.session, text, kind);
    s_resolved_name& r = resolved_names[next_resolved];
    next_resolved = (next_resolved + 1) % resolved_count;
    r.name = name;
    r.session = m.session;
    r.kind = kind;
    r.index = index;
    r.slot_name = slot_name(m.session, index, kind);
    return index;
}

}  // namespace

void tlx_routine_call(int32_t kind, const std::string& name, const std::vector<void*>& positional,
                      const std::vector<void*>& keyword_values, const std::vector<std::string>& keyword_names,
                      void* result) {
    if (name.size() > UINT32_MAX) raise_error(E_TOOMANY);
    const bool function = kind != 0;
    if (function && !result) raise_error_text(E_TLX, "return data not set");
    if (keyword_names.size() != keyword_values.size()) raise_error_text(E_TLX, "one name per keyword value required");
    c_machine& m = tlx_detail::machine();
    const int32_t routine_kind = function ? routine_kind_function : routine_kind_procedure;
    const int32_t index = routine_index(m, name, routine_kind);
    c_data* result_cell = function ? &cell_of(result) : nullptr;
    if (void* builtin = link_hooks.system_routine(m.session, index, routine_kind)) {
        call_builtin(m, *static_cast<c_syscall*>(builtin), positional, keyword_values, keyword_names, result_cell);
        return;
    }
    if (link_hooks.user_routine(m.session, index, routine_kind))
        call_by_name(m, index, function, positional, keyword_values, keyword_names, result_cell);
}

}  // namespace tl
