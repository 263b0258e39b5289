// Code generation of calls: procedure and function names, the call instructions with their
// positional and keyword operands, method calls and the special statements and inline functions
// built on the call machinery.
#include "compiler/codegen_internal.h"

#include "compiler/compile_services.h"
#include "core/error.h"
#include "core/symbol_table.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tl {

namespace {

// Pairs a routine name with an opcode or a CALL_ code. The kind must not be 0, because find_kind
// returns 0 for a name that is not in the table.
struct s_named_kind {
    const char* name;
    int32_t kind;
};

// Procedure names compiled as special statements.
constexpr s_named_kind special_procedures[] = {
    {"BREAK", CALL_BREAK},
    {"CATCH", OP_CATCH},
    {"CONTINUE", CALL_CONTINUE},
    {"OBJ_DESTROY", OP_DESTROY},
    {"RETURN", OP_RETURN_VALUE},
    {"CALL_PROCEDURE", OP_CALL_PRO_BY_NAME},
    {"CALL_METHOD", OP_CALL_METHOD_PRO},
};

// Function names compiled inline or as special calls.
constexpr s_named_kind inline_functions[] = {
    {"CALL_FUNCTION", OP_CALL_FUNC_BY_NAME},
    {"OBJ_NEW", OP_NEW_OBJECT},
    {"ARG_PRESENT", OP_ARG_PRESENT},
    {"ISA", OP_ISA},
    {"N_ELEMENTS", OP_N_ELEMENTS},
    {"KEYWORD_SET", OP_KEYWORD_SET},
    {"REFORM", OP_REFORM},
    {"SIZE", OP_SIZE},
    {"N_PARAMS", OP_N_PARAMS},
    {"CALL_METHOD", OP_CALL_METHOD_FUNC},
};

// The built-in container classes: NAME(...) of one of these creates an object.
constexpr const char* container_classes[] = {"DICTIONARY", "ORDEREDHASH", "HASH", "LIST"};

template <size_t N>
int32_t find_kind(const s_named_kind (&table)[N], const char* name) {
    for (const s_named_kind& e : table)
        if (name_is(name, e.name)) return e.kind;
    return 0;
}

// True for "_" up to "_EXTR". The full "_EXTRA" is excluded by the length test, so that
// emit_call_part can count exact and shortened spellings separately.
bool is_extra_abbreviation(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 1 && n < 6 && name[0] == '_' && std::strncmp(name, "_EXTRA", n) == 0;
}

// True for a nonempty leading part of word, the whole word included: "CAN" and "CANCEL" both match
// "CANCEL". The comparison is case-sensitive.
bool abbreviates(const char* name, const char* word) {
    const size_t n = std::strlen(name);
    return n > 0 && n <= std::strlen(word) && std::strncmp(name, word, n) == 0;
}

// Gives a name built in a temporary string an interned pointer, which name units can keep after
// the string is gone.
const char* intern(const std::string& text) {
    return global_symbols->intern(text.data(), uint32_t(text.size()), false);
}

}  // namespace

bool is_inline_function(const char* name) { return find_kind(inline_functions, name) != 0; }

bool is_container_class(const char* name) {
    for (const char* c : container_classes)
        if (name_is(name, c)) return true;
    return false;
}

// NAME with :: written __, lower-cased, followed by the suffix and ".pro".
std::string routine_file_name(const char* name, const char* suffix) {
    // "Foo::BAR" with an empty suffix gives "foo__bar.pro", and "FOO" with "__define" gives
    // "foo__define.pro". The suffix is added as it stands, so it must already be in lower case.
    std::string file;
    for (const char* p = name; *p; ++p) {
        if (p[0] == ':' && p[1] == ':') {
            file += "__";
            // Skips the first colon; the loop's own step skips the second.
            ++p;
            continue;
        }
        file += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    file += suffix;
    file += ".pro";
    return file;
}

// The record is pushed once the callee's name is known and popped by emit_call_n after the
// arguments. Being a stack, it lets a call inside an argument, as in F(G(x)), finish before the
// outer one.
void c_compiler::push_call(int32_t kind, int32_t index, const char* name, int32_t min_args, int32_t max_args) {
    calls_.push_back(s_call_record{kind, index, min_args, max_args, name, 0});
}

// Special names win over any routine of the same name. For the others the slot is fetched at once,
// and its module, if there is one, gains a reference for this call.
void c_compiler::procedure_call_kind(const char* name) {
    trace("procedure_call_kind", name);
    if (const int32_t special = find_kind(special_procedures, name)) {
        push_call(special, 0, name);
        return;
    }
    s_routine_slot slot;
    compiler_hooks.routine_slot(name, ROUTINE_PROCEDURE, false, slot);
    if (slot.module) ++slot.module->reference_count;
    push_call(slot.builtin ? int32_t(OP_SYSPRO) : int32_t(OP_USERPRO), slot.index, name, slot.min_args, slot.max_args);
}

// Decides what NAME(...) means, in a fixed order: inline function, known routine, file NAME.pro on
// the path, class, and last a user function still to be found. A function file therefore beats a
// class: with both foo.pro and foo__define.pro on the path, FOO(x) is a function call.
void c_compiler::function_call_kind(const char* name) {
    if (const int32_t special = find_kind(inline_functions, name)) {
        push_call(special, 0, name);
        return;
    }
    s_routine_slot slot;
    if (compiler_hooks.find_routine(name, ROUTINE_FUNCTION, slot)) {
        if (slot.module) ++slot.module->reference_count;
        push_call(slot.builtin ? int32_t(OP_SYSFUNC) : int32_t(OP_USERFUNC), slot.index, name, slot.min_args,
                  slot.max_args);
        return;
    }
    if (!compiler_hooks.file_on_path(routine_file_name(name, "").c_str())) {
        // Any one of three signs makes the name a class: a known structure, a known procedure such
        // as FOO__DEFINE, or a file such as foo__define.pro. The cheaper lookups come before the
        // path search.
        const std::string define = std::string(name) + "__DEFINE";
        s_routine_slot definer;
        if (compiler_hooks.structure_known(name) ||
            compiler_hooks.find_routine(intern(define), ROUTINE_PROCEDURE, definer) ||
            compiler_hooks.file_on_path(routine_file_name(name, "__define").c_str())) {
            compiler_hooks.note_class_name(name);
            push_call(OP_NEW_OBJECT_NAMED, 0, name);
            return;
        }
    }
    compiler_hooks.routine_slot(name, ROUTINE_FUNCTION, false, slot);
    if (slot.module) ++slot.module->reference_count;
    push_call(OP_USERFUNC, slot.index, name);
}

// The object counts as the first positional argument, so it gets an entry here, ahead of those for
// the written arguments. An empty name stack leaves the empty name in the record.
void c_compiler::push_pro_method_call() {
    trace("push_pro_method_call");
    const char* name = name_stack_.size ? name_stack_.pop_back() : global_empty_name;
    push_call(OP_METHOD_PRO, 0, name);
    arg_entries_.push_back(s_arg_entry{1, 0, nullptr});
}

void c_compiler::push_func_method_call() {
    trace("push_func_method_call");
    const char* name = name_stack_.size ? name_stack_.pop_back() : global_empty_name;
    push_call(OP_METHOD_FUNC, 0, name);
    arg_entries_.push_back(s_arg_entry{1, 0, nullptr});
}

// No entry is added for an object, unlike in the two methods above. CLASS::METHOD() without
// arguments thus reaches emit_special_or_call with no positional operand and is refused there.
void c_compiler::push_static_method_call() {
    trace("push_static_method_call");
    const char* name = name_stack_.size ? name_stack_.pop_back() : global_empty_name;
    // The first written argument is the value the method is called on.
    push_call(OP_METHOD_FUNC, 0, name);
}

void c_compiler::argument_positional() {
    trace("argument_positional");
    arg_entries_.push_back(s_arg_entry{1, 0, nullptr});
}

void c_compiler::keyword_entry(const char* name) {
    trace("keyword_entry", name);
    arg_entries_.push_back(s_arg_entry{ARG_KEYWORD, 0, name});
}

// The /NAME form has no written value, so the constant 1 is pushed for it. Entries and operands
// are popped together, and an entry without an operand would shift all the others.
void c_compiler::keyword_flag(const char* name) {
    trace("keyword_flag", name);
    push_operand(const_int_1);
    arg_entries_.push_back(s_arg_entry{ARG_KEYWORD, 0, name});
}

void c_compiler::method_call_on_top(const char* method, uint32_t n) {
    // The object sits below the n arguments: it becomes the first positional argument.
    const uint64_t at = arg_entries_.size - n;
    arg_entries_.push_back(s_arg_entry{});
    // Moves the top n entries up by one, from the top down so that none is overwritten. With 5
    // entries and n = 2, entries 3 and 4 go to 4 and 5, and slot 3 is free for the object.
    for (uint64_t i = arg_entries_.size - 1; i > at; --i) arg_entries_[i] = arg_entries_[i - 1];
    arg_entries_[at] = s_arg_entry{1, 0, nullptr};
    push_call(OP_METHOD_FUNC, 0, method);
    emit_call_n(n + 1);
}

void c_compiler::emit_call() {
    trace_number("emit_call", arg_count);
    emit_call_n(uint32_t(arg_count));
}

void c_compiler::emit_call_statement() {
    trace_number("emit_call", arg_count);
    if (calls_.size == 0) raise_error_text(E_INTERN, "call stack");
    const char* name = calls_.back().name;
    // The flag is set while the call is emitted if no variable has the callee's name. It is
    // cleared only on a normal return, so it is still set when an error leaves emit_call_n.
    const c_exec* o = owner ? owner : null_unit;
    // A bare variable name typed as a statement may still be meant as its value.
    call_statement_failed = !(name && o->find_variable(name));
    emit_call_n(uint32_t(arg_count));
    call_statement_failed = false;
}

// Writes one call instruction: routine index, packed count word, a unit of counts, positional
// operands, a zero integer, keyword name and value pairs, and the result for a function. Readers
// of the code depend on this order. Keywords ZED, _EXTRA, ABC are written as ABC, ZED, _EXTRA.
void c_compiler::emit_call_part(int32_t kind, int32_t index, const uint64_t* positional, uint32_t npos,
                                const char* const* keyword_names, const uint64_t* keyword_values, uint32_t nkw,
                                uint64_t result) {
    // Ordinary keywords in name order, then the _EXTRA family and _STRICT_EXTRA in source order.
    std::vector<uint32_t> plain, extras;
    int32_t exact = 0, abbreviated = 0, strict = 0;
    for (uint32_t k = 0; k < nkw; ++k) {
        const char* name = keyword_names[k];
        if (name_is(name, "_EXTRA")) {
            ++exact;
            extras.push_back(k);
        } else if (name_is(name, "_STRICT_EXTRA")) {
            ++strict;
            extras.push_back(k);
        } else if (is_extra_abbreviation(name)) {
            ++abbreviated;
            extras.push_back(k);
        } else {
            plain.push_back(k);
        }
    }
    // A shortened spelling counts as _EXTRA here, so _EX together with _STRICT_EXTRA is refused
    // too.
    if (exact + abbreviated > 0 && strict > 0) raise_error_text(E_KEYCOMB, "_EXTRA and _STRICT_EXTRA");
    // Sorts indices rather than names, which keeps every name with its value. The stable sort
    // leaves a repeated keyword in source order.
    std::stable_sort(plain.begin(), plain.end(), [&](uint32_t a, uint32_t b) {
        return std::strcmp(keyword_names[a], keyword_names[b]) < 0;
    });
    plain.insert(plain.end(), extras.begin(), extras.end());

    // The opcode's descriptor, not the caller, decides whether a result operand is written;
    // procedure calls pass 0 and it is ignored.
    const bool function = instr_desc_of(uint32_t(kind)).results != 0;
    const uint64_t h = begin_instruction(uint32_t(kind));
    put_int(index);
    put_int(call_layout::count_word(int32_t(npos), int32_t(nkw)));
    code_unit& counts = code_.emplace_back();
    counts.set_i32(0, int32_t(npos));
    counts.set_i32(1, int32_t(nkw));
    // Two counts share the word: exact spellings in the low 16 bits, shortened ones above. One
    // _EXTRA and two abbreviations give 1 + 2 * 65536 = 131073.
    counts.set_i32(2, exact + 65536 * abbreviated);
    counts.set_i32(3, strict);
    for (uint32_t i = 0; i < npos; ++i) put_operand(positional[i]);
    put_int(0);
    for (uint32_t k : plain) {
        put_name(keyword_names[k]);
        put_operand(keyword_values[k]);
    }
    if (function) put_operand(result);
    end_instruction(h);
    compiler_hooks.note_call_counts(npos, nkw);
}

// Takes the innermost call record and the top n entries with their operands, then separates
// positional from keyword arguments. Order is kept within each group: F(a, K=b, c) yields the
// positional operands a, c and the keyword K with b.
void c_compiler::emit_call_n(uint32_t n) {
    if (calls_.size == 0) raise_error_text(E_INTERN, "call stack");
    const s_call_record call = calls_.pop_back();
    std::vector<s_arg_entry> entries;
    std::vector<uint64_t> operands;
    pop_entry_operands(n, entries, operands);
    std::vector<uint64_t> positional, values;
    std::vector<const char*> names;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == ARG_KEYWORD) {
            names.push_back(entries[i].name);
            values.push_back(operands[i]);
        } else if (entries[i].kind == 1) {
            positional.push_back(operands[i]);
        } else {
            raise_error_text(E_SYNTAX, "argument expected");
        }
    }
    emit_special_or_call(call, positional, names, values);
}

// A system-variable reference passes a copy; an active FOR variable is saved before the call and
// checked after it.
void c_compiler::prepare_arguments(std::vector<uint64_t>& args, std::vector<uint64_t>& checks) {
    // The loop variable is a reference, so replacing a system variable by its copy changes the
    // operand list itself. A FOR variable stays in the list, and only its saved copy and the
    // variable go to checks, as a pair in that order.
    for (uint64_t& a : args) {
        if (temp_state(a) == TEMP_SYSVAR) {
            const uint64_t t = new_temp();
            emit_move(OP_MOVE, a, t);
            release_operand(a);
            a = t;
        } else if (is_for_variable(a)) {
            const uint64_t t = new_temp();
            emit_move(OP_MOVE, a, t);
            checks.push_back(t);
            checks.push_back(a);
        }
    }
}

// Must be emitted after the call, since it compares the state the call left behind. Only the saved
// copy is released; the second operand of a pair is the program's own variable.
void c_compiler::finish_arguments(const std::vector<uint64_t>& checks) {
    for (size_t i = 0; i + 1 < checks.size(); i += 2) {
        const uint64_t h = begin_instruction(OP_FOR_CHECK);
        put_operand(checks[i]);
        put_operand(checks[i + 1]);
        end_instruction(h);
        release_operand(checks[i]);
    }
}

// Emits the code for one finished call, chosen by its kind. Forms that a special kind does not
// handle break out of the switch and become a normal call of the routine with that name. Result
// temporaries are made while the arguments are still held, so the two cannot share a cell. After
// the call the arguments are released, the FOR checks are written, and a function's result is
// pushed last.
void c_compiler::emit_special_or_call(const s_call_record& call, std::vector<uint64_t>& positional,
                                      std::vector<const char*>& names, std::vector<uint64_t>& values) {
    std::vector<uint64_t> checks;
    prepare_arguments(positional, checks);
    prepare_arguments(values, checks);
    const uint32_t npos = uint32_t(positional.size());
    const uint32_t nkw = uint32_t(names.size());
    auto release_all = [&] {
        for (uint64_t v : positional) release_operand(v);
        for (uint64_t v : values) release_operand(v);
    };
    // A call part with the given kind and index over positional[from..] after the leading operands.
    auto call_part = [&](int32_t kind, int32_t index, const std::vector<uint64_t>& lead, size_t from,
                         uint64_t result) {
        std::vector<uint64_t> pos(lead);
        // The clamp matters for OBJ_NEW with keywords but no positional argument, where from is 1
        // and the list is empty. Otherwise, with operands {c, x, y}, lead {w} and from 1, the call
        // gets {w, x, y}.
        pos.insert(pos.end(), positional.begin() + long(std::min(from, positional.size())), positional.end());
        emit_call_part(kind, index, pos.data(), uint32_t(pos.size()), names.data(), values.data(), nkw, result);
    };
    // An input of 0 means no operand; segment 0 is not among the segments, so no real operand has
    // that value.
    auto simple = [&](uint32_t op, uint64_t input, bool with_result) {
        const uint64_t r = with_result ? new_temp() : 0;
        const uint64_t h = begin_instruction(op);
        if (input) put_operand(input);
        if (with_result) put_operand(r);
        end_instruction(h);
        return r;
    };

    switch (call.kind) {
    case OP_SYSFUNC:
    case OP_SYSPRO:
    case OP_USERFUNC:
    case OP_USERPRO: {
        // Only built-in routines have their argument count checked while compiling. A negative
        // max_args means there is no upper limit.
        if (call.kind == OP_SYSFUNC || call.kind == OP_SYSPRO) {
            if (call.max_args >= 0 && int32_t(npos) > call.max_args) raise_error_text(E_ARGMANY2, call.name);
            if (int32_t(npos) < call.min_args) raise_error_text(E_ARGFEW2, call.name);
        }
        const bool function = call.kind == OP_SYSFUNC || call.kind == OP_USERFUNC;
        const uint64_t r = function ? new_temp() : 0;
        if (function && name_is(call.name, "SCOPE_VARFETCH")) temp_of(r)->fetched = 1;
        call_part(call.kind, call.index, {}, 0, r);
        release_all();
        finish_arguments(checks);
        if (function) push_operand(r);
        return;
    }
    case OP_METHOD_FUNC:
    case OP_METHOD_PRO: {
        // Only CLASS::METHOD() can come without the value it is called on.
        if (npos == 0) raise_error_text(E_ARGFEW2, call.name);
        // The lookup instruction comes first, and the call part after it carries index 0 because
        // the routine is not known here. For "A::INIT" the first unit holds the full name and the
        // second holds "INIT" along with the class name "A"; without a class both units hold the
        // method name.
        const char* colon = std::strstr(call.name, "::");
        const uint64_t h = begin_instruction(uint32_t(call.kind));
        put_name(call.name);
        if (colon) {
            const char* cls = intern(std::string(call.name, size_t(colon - call.name)));
            put_name(intern(std::string(colon + 2)), reinterpret_cast<uintptr_t>(cls));
        } else {
            put_name(call.name);
        }
        end_instruction(h);
        const bool function = call.kind == OP_METHOD_FUNC;
        const uint64_t r = function ? new_temp() : 0;
        call_part(function ? int32_t(OP_USERFUNC) : int32_t(OP_USERPRO), 0, {}, 0, r);
        release_all();
        finish_arguments(checks);
        if (function) push_operand(r);
        return;
    }
    case OP_NEW_OBJECT:
    // Creation takes three instructions: one that makes the object, a call with w as its first
    // argument, and a finish that combines g with the call's result r. The order cannot change,
    // because each uses cells the previous one filled. g is the value of the expression, so it is
    // pushed and not released here.
    case OP_NEW_OBJECT_NAMED: {
        const uint64_t g = new_temp();
        const uint64_t w = new_temp();
        const uint64_t h = begin_instruction(uint32_t(call.kind));
        if (call.kind == OP_NEW_OBJECT_NAMED)
            put_name(call.name);
        else
            put_operand(npos ? positional[0] : operand_none);
        put_operand(g);
        put_operand(w);
        end_instruction(h);
        const uint64_t r = new_temp();
        if (call.kind == OP_NEW_OBJECT && npos == 0 && nkw == 0)
            emit_call_part(OP_USERFUNC, 0, nullptr, 0, nullptr, nullptr, 0, r);
        else
            call_part(OP_USERFUNC, 0, {w}, call.kind == OP_NEW_OBJECT ? 1 : 0, r);
        const uint64_t f = begin_instruction(OP_NEW_FINISH);
        put_operand(g);
        put_operand(r);
        put_operand(g);
        end_instruction(f);
        release_operand(r);
        release_operand(w);
        release_all();
        finish_arguments(checks);
        push_operand(g);
        return;
    }
    case OP_DESTROY: {
        // With no arguments at all the statement produces no code, while keywords without an
        // object are an error.
        if (npos == 0 && nkw == 0) return;
        if (npos == 0) raise_error_text(E_ARGFEW, call.name);
        const uint64_t g = new_temp();
        const uint64_t w = new_temp();
        const uint64_t h = begin_instruction(OP_DESTROY);
        put_operand(positional[0]);
        put_operand(g);
        put_operand(w);
        end_instruction(h);
        // w takes the place of the written object in the call, so positional[0] is skipped. g is
        // still needed by the discard instruction and is released after it.
        call_part(OP_USERPRO, 0, {w}, 1, 0);
        simple(OP_NEW_DISCARD, g, false);
        release_operand(g);
        release_operand(w);
        release_all();
        finish_arguments(checks);
        return;
    }
    case OP_CALL_FUNC_BY_NAME:
    case OP_CALL_PRO_BY_NAME:
    case OP_CALL_METHOD_FUNC:
    case OP_CALL_METHOD_PRO: {
        const bool method = call.kind == OP_CALL_METHOD_FUNC || call.kind == OP_CALL_METHOD_PRO;
        // The name is one argument, and a method also needs the object. The name goes into the
        // lookup instruction and the rest into the call: CALL_METHOD, 'M', obj, x passes {obj, x}.
        if (npos < (method ? 2u : 1u)) raise_error_text(E_ARGFEW, call.name);
        const uint64_t h = begin_instruction(uint32_t(call.kind));
        put_operand(positional[0]);
        put_int(0);
        end_instruction(h);
        const bool function = call.kind == OP_CALL_FUNC_BY_NAME || call.kind == OP_CALL_METHOD_FUNC;
        const uint64_t r = function ? new_temp() : 0;
        call_part(function ? int32_t(OP_USERFUNC) : int32_t(OP_USERPRO), 0, {}, 1, r);
        release_all();
        finish_arguments(checks);
        if (function) push_operand(r);
        return;
    }
    case OP_RETURN_VALUE: {
        const bool in_function = current_routine && current_routine != main_unit &&
                                 routine_kind() == uint32_t(ROUTINE_FUNCTION);
        // Comes before the return instruction, as code placed after it would not run.
        release_open_foreach_cells();
        // The message names the statement: it has no routine of its own to name.
        if (in_function) {
            if (npos > 1 || nkw > 0) raise_error_text(E_ARGMANY, "RETURN");
            if (npos == 0) raise_error_text(E_ARGFEW, "RETURN");
            simple(OP_RETURN_VALUE, positional[0], false);
            release_all();
        } else {
            if (npos || nkw) raise_error_text(E_ARGMANY, "RETURN");
            if (target && target->kind == UNIT_EXECUTE) raise_error_text(E_NOTIMP, "RETURN in execute");
            // The return instruction depends on the unit: command-like units stop, the main unit
            // ends, and other routines return without a value. The test for command-like units
            // comes first, so it takes priority over the main unit.
            if (target && target->command_like())
                simple(OP_RETURN_STOPPED, 0, false);
            else if (current_routine == main_unit)
                simple(OP_END, 0, false);
            else
                simple(OP_RETURN, 0, false);
        }
        // The position just past the return. As long as it equals the code size, a return is the
        // last thing emitted.
        last_return_ = int64_t(code_.size);
        return;
    }
    case CALL_CONTINUE: {
        const s_loop* loop = innermost_loop();
        // A construct can be open without having a next point; CONTINUE is refused there, whereas
        // BREAK needs only the exit.
        if (!loop || !loop->has_next) raise_error(E_NOCONT);
        if (npos || nkw) raise_error_text(E_SYNTAX, "CONTINUE takes no arguments");
        emit_jump(loop->next, 1);
        return;
    }
    case CALL_BREAK: {
        const s_loop* loop = innermost_loop();
        if (!loop) raise_error_text(E_SYNTAX, "illegal break");
        if (npos || nkw) raise_error_text(E_SYNTAX, "BREAK takes no arguments");
        emit_jump(loop->exit, 1);
        return;
    }
    case OP_CATCH: {
        // A lone CANCEL keyword may be shortened, as in /CAN. Two or more positional arguments, or
        // any other keyword, leave the switch for the normal call below.
        const bool cancel = nkw == 1 && abbreviates(names[0], "CANCEL");
        if (npos <= 1 && (nkw == 0 || cancel)) {
            // The error code is stored into this operand when an error is caught, long after the
            // statement ran: only a variable still holds it then (a tag, subscript, dereference or
            // system variable is a temporary by that time).
            if (npos) {
                const uint32_t seg = operand_segment(positional[0]);
                // Accepts the variables segment and the common blocks, which start at segment 15.
                // System variables were already replaced by temporaries in prepare_arguments, so
                // they fail here as well.
                if (seg != SEG_VARIABLES && seg < SEG_COMMON_BASE) raise_error(E_NAMED);
            }
            const uint64_t h = begin_instruction(OP_CATCH);
            // A missing operand is filled with const_null, so the instruction has two operands in
            // every form.
            put_operand(npos ? positional[0] : const_null);
            put_operand(cancel ? values[0] : const_null);
            end_instruction(h);
            release_all();
            finish_arguments(checks);
            return;
        }
        break;
    }
    case OP_N_PARAMS:
        if (npos == 0 && nkw == 0) {
            push_operand(simple(OP_N_PARAMS, 0, true));
            return;
        }
        break;
    case OP_SIZE: break;
    default:
        // One positional argument and no keyword is the inline form: N_ELEMENTS(x) becomes a
        // single instruction, while REFORM(x, 2, 3) goes on to the normal call.
        if (npos == 1 && nkw == 0) {
            const uint64_t r = simple(uint32_t(call.kind), positional[0], true);
            release_all();
            finish_arguments(checks);
            push_operand(r);
            return;
        }
        break;
    }

    // The built-in routine of that name takes every other form.
    const int32_t kind = call.kind == OP_CATCH ? ROUTINE_PROCEDURE : ROUTINE_FUNCTION;
    s_routine_slot slot;
    if (!compiler_hooks.find_routine(call.name, kind, slot)) compiler_hooks.routine_slot(call.name, kind, false, slot);
    if (slot.module) ++slot.module->reference_count;
    const bool function = kind == ROUTINE_FUNCTION;
    const int32_t op = slot.builtin ? (function ? OP_SYSFUNC : OP_SYSPRO) : (function ? OP_USERFUNC : OP_USERPRO);
    if (slot.builtin) {
        // The limits are tested again here because the record of a special name was pushed without
        // any; they come from the slot just looked up.
        if (slot.max_args >= 0 && int32_t(npos) > slot.max_args) raise_error_text(E_ARGMANY2, call.name);
        if (int32_t(npos) < slot.min_args) raise_error_text(E_ARGFEW2, call.name);
    }
    const uint64_t r = function ? new_temp() : 0;
    call_part(op, slot.index, {}, 0, r);
    release_all();
    finish_arguments(checks);
    if (function) push_operand(r);
}

}  // namespace tl
