// The routine-picking instructions of method calls (59 to 61, 67, 68): the object's class, the
// method found in it or a superclass, and the following call patched to run it.
#include "exec/call_instructions.h"
#include "exec/method_lookup.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/member_instructions.h"
#include "exec/object_instructions.h"
#include "exec/subscript_instructions.h"
#include "objects/native_assign.h"
#include "ops/driver_helpers.h"
#include "subscript/subscript_list.h"

#include <cctype>
#include <string>
#include <vector>

namespace tl {

namespace calls_detail {

namespace {

// The registered class of that name, -1 when none.
int64_t class_index_of(const char* interned) {
    uint32_t index = 0;
    if (!interned || !struct_registry().names.find(interned, index)) return -1;
    return struct_registry().at(index) ? int64_t(index) : -1;
}

// The class a static call names: registered, or defined now by its NAME__DEFINE procedure when
// that is compiled or a file on the path provides it, as creating an object would; -1 when
// nothing defines it.
int64_t class_index_for_call(c_machine& m, const char* interned) {
    const int64_t known = class_index_of(interned);
    if (known >= 0 || !interned || !is_routine_identifier(interned, text_length(interned))) return known;
    const std::string definer = std::string(interned, text_length(interned)) + "__DEFINE";
    const char* name = global_symbols->intern(definer.data(), uint32_t(definer.size()), true);
    int32_t index = machine_hooks.find_routine(m.session, name, routine_kind_procedure);
    c_module* module =
        index > 0 ? as_module(link_hooks.user_routine(m.session, index, routine_kind_procedure)) : nullptr;
    const bool compiled = module && !module->current()->code.empty();
    if (!compiled) index = machine_hooks.resolve_routine(m.session, name, routine_kind_procedure, true);
    if (index <= 0) return -1;
    return int64_t(object_ops::define_structure(m, interned)->id);
}

// The routine object of a table slot: a compiled module, else the built-in.
struct s_picked {
    c_module* module = nullptr;
    void* system = nullptr;
    uint32_t flags = 0;
};

s_picked routine_at(c_machine& m, int32_t index, int32_t kind) {
    s_picked p;
    p.module = as_module(link_hooks.user_routine(m.session, index, kind));
    if (p.module) p.module = p.module->current();
    if (p.module && !p.module->code.empty()) {
        p.flags = p.module->call_flags;
        return p;
    }
    p.system = link_hooks.system_routine(m.session, index, kind);
    if (!p.system) {
        // Not compiled yet: the call compiles it.
        if (p.module) p.flags = p.module->call_flags;
        return p;
    }
    p.module = nullptr;
    if (c_syscall* s = static_cast<c_syscall*>(p.system)) {
        if (s->aliased) p.system = s->aliased;
        p.flags = s->call_flags;
    }
    return p;
}

void patch_call(code_unit* call, const s_picked& p, int32_t index, int64_t class_index, uint32_t form, bool function) {
    const uint32_t op = p.module ? (function ? OP_USERFUNC : OP_USERPRO) : (function ? OP_SYSFUNC : OP_SYSPRO);
    call->set_opcode(op);
    code_unit& routine = call[call_layout::routine_unit];
    routine.set_routine_index(index);
    routine.set_class_index(int32_t(class_index));
    routine.set_pointer(p.module ? static_cast<const void*>(p.module) : p.system);
    call[call_layout::count_unit].word[1] = form;
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    call[call_layout::keyword_cache_unit(npos)].word[1] = 0;
}

// s.TAG(i, ...) written as a call: what the member chain s.TAG[i, ...] reads (so per element of
// a structure array), into the call's result; then both instructions are done.
void read_subscripted_tag(c_machine& m, const code_unit* call, c_data& value, const char* tag) {
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    if (call[call_layout::keyword_cache_unit(npos)].word[0] != 0) raise_error(E_RANGE);
    const c_call_cells cells(m, call, 1, true);
    const s_forwarded_args a = cells.args();
    c_data* result = cells.result();
    // The chain's items: the tag, then one group of index subscripts.
    const uint32_t k = uint32_t(a.npos);
    std::vector<code_unit> items(6 + k);
    for (code_unit& u : items) u.clear();
    items[0].word[0] = member_ops::STEP_TAG;
    items[1].set_name(tag);
    items[3].word[0] = member_ops::STEP_GROUP;
    items[4].word[0] = k;
    items[5].word[0] = k;
    for (uint32_t i = 0; i < k; ++i) items[6 + i].word[0] = ITEM_VALUE;
    const member_ops::s_chain_operands chain{&value, nullptr, OP_STORE, 2, items.data(), uint32_t(items.size()),
                                             a.positional, k, result};
    member_ops::chain_get(m, chain);
    cells.release();
    value.undef_temp_unless(result);
    m.ip = after_call(call);
}

// Whether 61 means a subscripted tag: a structure with that tag, or an object whose data the
// running routine may reach; and arguments besides the value.
bool is_subscripted_tag(c_machine& m, c_data& value, const char* name, const code_unit* call) {
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    if (npos <= 1) return false;
    if (value.type() == STRUCT) return value.desc() && value.desc()->tag_index(name) >= 0;
    if (value.type() != OBJREF || !value.is_scalar()) return false;
    c_struct_desc* desc = machine_hooks.object_class(m.heap, value.value.handle);
    if (!desc) return false;
    const int32_t tag = desc->tag_index(name);
    return tag >= 0 && m.is_method_of_class(int32_t(desc->id)) && !is_hidden_handle_tag(*desc, tag);
}

// A method the class lacks, sent to its _OVERLOADMETHOD: the object, the name, the call's other
// arguments. Both instructions are done afterwards.
bool run_overload_method(c_machine& m, const code_unit* call, c_data& object, const char* method, bool function) {
    if (!object.is_scalar() || object.type() != OBJREF) return false;
    int32_t is_object = 1;
    const int32_t overload = m.overload_for_operator(object, OVERLOAD_METHOD, is_object);
    if (overload == 0) return false;
    const c_call_cells cells(m, call, 1, function);
    call_overload_method(m, overload, object, method, cells.args());
    cells.release();
    m.ip = after_call(call);
    return true;
}

}  // namespace

void resolve_method_call(c_machine& m, const code_unit* ip, c_data* object_operand, const char* method,
                         const char* qualifier, bool function, bool dot, bool cached_by_class,
                         const char* named_class) {
    code_unit* call = const_cast<code_unit*>(ip) + 4;
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    c_data* object = object_operand->is_ref() ? object_operand->target : object_operand;
    if (object->is_assoc()) raise_error_arg(E_NOASSOC, 1);
    // The call already picked for this class: it was no subscripted tag then, and still is not.
    if (cached_by_class && object->is_scalar() && object->type() == OBJREF) {
        const code_unit& routine = call[call_layout::routine_unit];
        if (routine.routine_index() != 0 && call_form_of(call) == CALL_FORM_OBJECT && routine.pointer<void>()) {
            c_struct_desc* desc = machine_hooks.object_class(m.heap, object->value.handle);
            if (desc && routine.class_index() == int32_t(desc->id)) {
                m.ip = call;
                return;
            }
        }
    }
    if (dot && object->is_defined() && is_subscripted_tag(m, *object, method, call)) {
        read_subscripted_tag(m, call, *object, method);
        return;
    }

    // 2. The class and the call form.
    int64_t class_index = -1;
    uint32_t form = CALL_FORM_OBJECT;
    if (object->is_defined() && object->type() == OBJREF) {
        check_true_scalar(*object, 1);
        c_struct_desc* desc = machine_hooks.object_class(m.heap, object->value.handle);
        if (!desc) {
            // Named as the call's first argument, the object.
            m.ip = call;
            raise_error_arg(object->value.handle.id == 0 ? E_NULLOBJ : E_INVOBJ, 1);
        }
        class_index = desc->id;
        const code_unit& routine = call[call_layout::routine_unit];
        if (cached_by_class && routine.routine_index() != 0 && routine.class_index() == int32_t(class_index) &&
            call_form_of(call) == CALL_FORM_OBJECT && routine.pointer<void>()) {
            m.ip = call;
            return;
        }
    } else if (object->is_defined() && object->type() == STRUCT) {
        // Named as the call's first argument, the structure (a tag by its name).
        m.ip = call;
        if (!dot) raise_error_arg(E_NOSTRUCT, 1);
        // A tag of that name without subscripts is no method call either.
        c_struct_desc* desc = object->desc();
        if (!desc || desc->tag_index(method) < 0) raise_error_text(E_INVTAG, method);
        raise_error_arg(E_NOSTRUCT, 1);
    } else if (!object->is_defined() && named_class) {
        // CALL_METHOD('CLASS.METHOD', x, ...) with x undefined: a static call on that class, x
        // standing for the class as a variable named like it would.
        class_index = class_index_for_call(m, named_class);
        if (class_index < 0) raise_error_text(E_OBJ, named_class);
        form = CALL_FORM_CLASS;
    } else if (!object->is_defined()) {
        const char* name = m.operand_name(call[call_layout::argument_unit(0)].operand(), false, m.unit);
        const char* interned = name && *name ? global_symbols->intern_cstr(name, true) : nullptr;
        class_index = class_index_for_call(m, interned);
        if (class_index < 0) raise_error_text(E_OBJ, interned ? interned : "<Expression>");
        form = CALL_FORM_CLASS;
    } else {
        const char* class_name = type_class_name(object->type());
        class_index = class_index_of(class_name && *class_name ? global_symbols->intern_cstr(class_name) : nullptr);
        if (class_index < 0) {
            const std::string full = std::string(class_name ? class_name : "") + "::" + method;
            raise_error_text(E_RESOLVE, full.c_str(), full.size());
        }
        form = call_form_value(object->type());
    }

    // 3, 4. The method.
    int32_t index = 0, inherited = 0;
    if (qualifier && text_length(qualifier) > 0) {
        if (!struct_registry().struct_is_a(class_index, qualifier)) raise_error(E_SUPER);
        const int64_t qualified = class_index_of(qualifier);
        if (qualified < 0) raise_error_text(E_RESOLVE, method);
        index = m.find_method(int32_t(qualified), method, kind, inherited, false);
        // Under the named class's own entry, so that a method compiled for it later takes over.
        if (inherited) index = enter_inherited_method(m, int32_t(qualified), method, index, kind);
    } else if (form != CALL_FORM_OBJECT) {
        // A class named by a variable or by a value's type answers like an explicit class.
        index = m.find_method(int32_t(class_index), method, kind, inherited, false);
        if (inherited) index = enter_inherited_method(m, int32_t(class_index), method, index, kind);
    } else {
        index = m.find_method(int32_t(class_index), method, kind, inherited, true);
        if (index == 0) {
            if (run_overload_method(m, call, *object, method, function)) return;
            raise_error_text(E_RESOLVE, method);
        }
        // The class gets its own entry for the inherited method, so the next lookup finds it at once.
        if (inherited) index = enter_inherited_method(m, int32_t(class_index), method, index, kind);
    }
    const s_picked picked = routine_at(m, index, kind);
    if (!picked.module && !picked.system) raise_error_text(E_RESOLVE, method);

    // 6. INIT and CLEANUP only from object creation and destruction, or from each other.
    if ((picked.flags & CALL_LIFECYCLE) && form == CALL_FORM_OBJECT && !m.in_lifecycle_method())
        raise_error(E_LIFE);

    patch_call(call, picked, index, class_index, form, function);
    m.ip = call;
}

void resolve_named_method(c_machine& m, const code_unit* ip, c_data* name_operand, c_data* object_operand,
                          bool function) {
    c_data* name_cell = name_operand->is_ref() ? follow_reference(name_operand) : name_operand;
    const c_string<32>* text = string_arg_strict(*name_cell, 1);
    if (text->length() == 0) raise_error_arg(E_EMPTY, 3);
    std::string upper(text->text(), text->length());
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // CLASS.METHOD: the leading part must name a class, which qualifies the method.
    const char* named_class = nullptr;
    std::string method = upper;
    if (const size_t dot = method.find('.'); dot != std::string::npos) {
        named_class = global_symbols->intern(method.data(), uint32_t(dot));
        if (class_index_for_call(m, named_class) < 0) raise_error_text(E_OBJ, named_class);
        method = method.substr(dot + 1);
        if (method.empty()) raise_error_arg(E_EMPTY, 3);
    }
    const char* qualifier = named_class;
    if (const size_t colons = method.find("::"); colons != std::string::npos) {
        qualifier = global_symbols->intern(method.data(), uint32_t(colons));
        method = method.substr(colons + 2);
    }
    const char* interned = global_symbols->intern(method.data(), uint32_t(method.size()));
    name_cell->undef_temp();
    name_operand->undef_temp();
    resolve_method_call(m, ip, object_operand, interned, qualifier, function, false, false, named_class);
}

}  // namespace calls_detail

}  // namespace tl
