// Object creation and destruction around the INIT and CLEANUP calls, and the structure
// constructors: finding, defining and checking named definitions, making anonymous ones and
// filling the new instances.
#include "exec/object_instructions.h"
#include "exec/call_api.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/call_api.h"
#include "exec/call_instructions.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "objects/heap.h"
#include "ops/driver_helpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tl {

namespace object_ops {

namespace {

c_data& follow(c_data& cell) { return cell.is_ref() ? *follow_reference(&cell) : cell; }

bool has_name(const c_struct_desc& desc, const char* interned_name) {
    return text_equal(desc.name.text(), desc.name.length(), interned_name, text_length(interned_name));
}

bool same_text(const char* a, const char* b) { return a == b || (a && b && text_equal(a, b)); }

c_heap& heap_of(c_machine& m) {
    if (!m.heap) raise_error_text(E_INTERN, "no heap");
    return *m.heap;
}

const char* intern_upper_text(const std::string& text) {
    return global_symbols->intern(text.data(), uint32_t(text.size()), true);
}

// The routine of a table slot for a life-cycle call: a compiled module, else the built-in, else
// the module still to be compiled (the call compiles it).
struct s_life_cycle_routine {
    c_module* module = nullptr;
    void* system = nullptr;
};

s_life_cycle_routine routine_of(c_machine& m, int32_t index, int32_t kind) {
    s_life_cycle_routine r;
    r.module = as_module(link_hooks.user_routine(m.session, index, kind));
    if (r.module) r.module = r.module->current();
    if (r.module && !r.module->code.empty()) return r;
    if (void* system = link_hooks.system_routine(m.session, index, kind)) {
        c_syscall* s = static_cast<c_syscall*>(system);
        r.system = s->aliased ? s->aliased : s;
        r.module = nullptr;
    }
    if (!r.module && !r.system) raise_error_text(E_RESOLVE, kind == routine_kind_function ? "INIT" : "CLEANUP");
    return r;
}

// The call after a 62, 64 or 63 runs the class's INIT or CLEANUP on its first argument.
void patch_life_cycle_call(c_machine& m, code_unit* call, int32_t index, bool function) {
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    const s_life_cycle_routine r = routine_of(m, index, kind);
    call->set_opcode(r.module ? (function ? OP_USERFUNC : OP_USERPRO) : (function ? OP_SYSFUNC : OP_SYSPRO));
    code_unit& routine = call[call_layout::routine_unit];
    routine.set_routine_index(index);
    routine.set_pointer(r.module ? static_cast<const void*>(r.module) : r.system);
    call[call_layout::count_unit].word[1] = CALL_FORM_OBJECT;
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    call[call_layout::keyword_cache_unit(npos)].word[1] = 0;
}

bool is_live_object(c_heap& heap, s_heap_handle h) { return heap.holds_object(h); }

// The positional count and the keyword names of an INIT or CLEANUP call against the method's
// parameters; calls passing _EXTRA are left to the binder.
void check_life_cycle_binding(c_machine& m, const code_unit* call, int32_t method, int32_t kind) {
    const code_unit& counts = call[call_layout::counts_unit];
    const int32_t npos = counts.i32(0);
    const int32_t nkw = counts.i32(1);
    const bool extra = counts.word[2] != 0 || counts.word[3] != 0;
    std::vector<const char*> names;
    if (!extra)
        for (int32_t k = 0; k < nkw; ++k) names.push_back(call[call_layout::keyword_name_unit(npos, k)].name());
    check_call_binding(m, method, kind, npos, names.data(), int32_t(names.size()));
}

// ---- structure constructors ----

enum e_item_kind : int32_t { ITEM_VALUE = 0, ITEM_INHERITS = 1, ITEM_TAG = 2 };

struct s_item {
    int32_t kind;
    const char* name;
};

s_item item_at(const code_unit* ip, int32_t i) { return {ip[5 + 3 * i].i32(0), ip[6 + 3 * i].name()}; }

// The parent named by an inherited item, cached in its kind unit (word 1 and pointer).
c_struct_desc* parent_of(code_unit* ip, int32_t i) {
    code_unit& kind = ip[5 + 3 * i];
    const char* name = ip[6 + 3 * i].name();
    c_struct_desc* cached = struct_registry().at(kind.i32(1));
    if (cached && cached == kind.pointer<c_struct_desc>() && has_name(*cached, name)) return cached;
    c_struct_desc* found = find_structure(name);
    if (!found) raise_error_text(E_NOSTRUC, name, text_length(name));
    kind.set_i32(1, int32_t(found->id));
    kind.set_pointer(found);
    return found;
}

// Tags the items stand for: one per value or tag, all of a parent's per inherited structure.
uint32_t tag_count_of(code_unit* ip, int32_t n) {
    uint32_t total = 0;
    for (int32_t i = 0; i < n; ++i) total += item_at(ip, i).kind == ITEM_INHERITS ? parent_of(ip, i)->n_tags : 1;
    return total;
}

[[noreturn]] void raise_invalid_tag(const char* name) { raise_error_text(E_INVTAG, name, text_length(name)); }

// An existing definition must have the items' tags: the count always, the names (values without
// names skip a tag) when check_names.
void check_definition(c_struct_desc& d, code_unit* ip, int32_t n, bool check_names) {
    if (d.n_tags != tag_count_of(ip, n)) raise_error(E_INVTAGNUM);
    if (!check_names) return;
    uint32_t position = 0;
    for (int32_t i = 0; i < n; ++i) {
        const s_item item = item_at(ip, i);
        if (item.kind == ITEM_INHERITS) {
            const c_struct_desc& parent = *parent_of(ip, i);
            for (uint32_t t = 0; t < parent.n_tags; ++t, ++position)
                if (!same_text(d.tag_name(position), parent.tag_name(t))) raise_invalid_tag(parent.tag_name(t));
            continue;
        }
        if (item.kind == ITEM_TAG && !same_text(d.tag_name(position), item.name)) raise_invalid_tag(item.name);
        ++position;
    }
}

// A new named definition from the items in order: each parent's tags (and the parent as a
// superclass), each tag shaped like its value.
c_struct_desc* create_definition(const char* name, code_unit* ip, int32_t n, c_data* const* values) {
    int64_t index = 0;
    c_struct_desc** slot = nullptr;
    c_struct_desc* d = struct_registry().struct_slot(name, index, slot);
    if (!slot) return d;
    try {
        for (int32_t i = 0; i < n; ++i) {
            const s_item item = item_at(ip, i);
            if (item.kind == ITEM_INHERITS) {
                c_struct_desc& parent = *parent_of(ip, i);
                int64_t offset = d->instance_length;
                for (uint32_t t = 0; t < parent.n_tags; ++t) {
                    const int64_t at = d->add_named_tag(parent.tag_name(t), parent.tag_template(t));
                    if (t == 0) offset = at;
                }
                d->add_inherited(int32_t(parent.id), offset);
            } else if (item.kind == ITEM_TAG) {
                d->add_named_tag(item.name, *values[i]);
            } else {
                // A value without a name needs the definition to exist already.
                raise_error_text(E_NOSTRUC, name, text_length(name));
            }
        }
        d->publish(slot);
    } catch (...) {
        if (*slot != d) d->free();
        throw;
    }
    return d;
}

// The definition of a 75 or 76: cached, else found (and checked) or created.
c_struct_desc* named_definition(code_unit* ip, int32_t n, c_data* const* values, bool define_form) {
    const char* name = ip[2].name();
    if (c_struct_desc* cached = cached_structure(ip[3], name)) return cached;
    const uint32_t kinds = define_form ? ip[3].word[1] : (1u << ITEM_TAG);
    c_struct_desc* d = find_structure(name);
    if (d) {
        check_definition(*d, ip, n, (kinds & ((1u << ITEM_INHERITS) | (1u << ITEM_TAG))) != 0);
    } else {
        if (kinds & (1u << ITEM_VALUE)) raise_error_text(E_NOSTRUC, name, text_length(name));
        d = create_definition(name, ip, n, values);
    }
    cache_structure(ip[3], *d);
    return d;
}

// A new anonymous definition with one tag per item, in the order the compiler sorted them.
c_struct_desc* anonymous_definition(code_unit* ip, int32_t n, c_data* const* values) {
    std::vector<s_tag_record> records(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const code_unit& name_unit = ip[6 + 3 * i];
        records[size_t(i)] = s_tag_record{name_unit.word[0], 0, name_unit.name(), {}};
    }
    c_struct_desc* d = c_struct_desc::create_anonymous();
    try {
        d->set_tags(uint32_t(n), records.data(), values, nullptr);
    } catch (...) {
        c_struct_desc::destroy(d);
        throw;
    }
    return d;
}

}  // namespace

// ---- structure definitions ----

c_struct_desc* find_structure(const char* interned_name) {
    uint32_t index = 0;
    if (!interned_name || !struct_registry().names.find(interned_name, index)) return nullptr;
    return struct_registry().at(index);
}

c_struct_desc* define_structure(c_machine& m, const char* interned_name) {
    if (c_struct_desc* d = find_structure(interned_name)) return d;
    const std::string name(interned_name, text_length(interned_name));
    // A definition that needs its own structure (a tag of its type, or inheriting itself) would
    // run its definer again and again: while it runs, the name is not defined.
    static std::vector<const char*> being_defined;
    if (std::find(being_defined.begin(), being_defined.end(), interned_name) != being_defined.end())
        raise_error_text(E_NOSTRUC, name.c_str(), name.size());
    being_defined.push_back(interned_name);
    struct s_defined {
        ~s_defined() { being_defined.pop_back(); }
    } defined;
    const char* definer = intern_upper_text(name + "__DEFINE");
    int32_t index = machine_hooks.find_routine(m.session, definer, routine_kind_procedure);
    if (!index) index = machine_hooks.resolve_routine(m.session, definer, routine_kind_procedure, true);
    if (index > 0) m.call_procedure(index, 0, nullptr);
    if (c_struct_desc* d = find_structure(interned_name)) return d;
    raise_error_text(E_NOSTRUC, name.c_str(), name.size());
}

c_struct_desc* cached_structure(const code_unit& cache, const char* interned_name) {
    if (cache.i32(0) == 0) return nullptr;
    c_struct_desc* d = struct_registry().at(cache.i32(0));
    return d && has_name(*d, interned_name) ? d : nullptr;
}

void cache_structure(code_unit& cache, const c_struct_desc& desc) {
    cache.set_i32(0, int32_t(desc.id));
    cache.set_pointer(&desc);
}

// ---- object creation ----

bool is_dummy_operand(const code_unit& unit) {
    return unit.operand() == 0 || unit.operand() == make_operand(SEG_CONSTANTS, CONST_UNDEF);
}

const char* class_name_of(c_data& name_operand) {
    c_data& cell = follow(name_operand);
    if (cell.is_assoc()) raise_error_arg(E_NOASSOC, 1);
    const c_string<32>* text = string_arg(cell, 1);
    const char* name = global_symbols->intern(text->text(), text->length(), true);
    name_operand.undef_temp();
    return name;
}

c_struct_desc* class_for_new_object(c_machine& m, code_unit* call, const char* class_name) {
    code_unit& routine = call[call_layout::routine_unit];
    if (routine.class_index() != 0)
        if (c_struct_desc* d = struct_registry().at(routine.class_index()); d && has_name(*d, class_name)) return d;
    c_struct_desc* d = define_structure(m, class_name);
    routine.set_class_index(int32_t(d->id));
    return d;
}

bool start_object(c_machine& m, code_unit* call, c_struct_desc& cls, c_data& g, c_data& w) {
    if (cls.init_index == -1) {
        int32_t inherited = 0;
        cls.init_index = m.find_method(int32_t(cls.id), global_symbols->intern_cstr("INIT"), routine_kind_function,
                                       inherited, true);
    }
    // Arguments INIT cannot take fail the creation before there is an object: once INIT has
    // bound part of them, a half-made object would stay behind in its variables.
    if (cls.init_index > 0) check_life_cycle_binding(m, call, cls.init_index, routine_kind_function);
    c_heap& heap = heap_of(m);
    s_heap_handle h{};
    heap.new_object(h, 1);
    heap.mark_new_object(h.slot);
    heap.cell(h.slot).set_struct(&cls);
    if (!(cls.flags & STRUCT_USED)) {
        cls.flags |= STRUCT_USED;
        for (const s_superclass_entry& e : cls.superclasses)
            if (c_struct_desc* parent = struct_registry().at(e.index)) parent->flags |= STRUCT_USED;
    }
    g.set_objref(h.slot, h.id);
    w.set_objref(h.slot, h.id);
    if (cls.init_index <= 0) return false;
    patch_life_cycle_call(m, call, cls.init_index, true);
    return true;
}

void finish_object(c_machine& m, c_data& g, c_data& init_result_in, c_data& destination_in) {
    c_heap& heap = heap_of(m);
    c_data& init_result = follow(init_result_in);
    c_data& destination = follow(destination_in);
    const s_heap_handle h = g.type() == OBJREF && g.is_scalar() ? g.value.handle : s_heap_handle{};
    if (heap.is_valid_object(h)) heap.clear_new_object(h.slot);
    const bool made = !init_result.is_false(c_data::TRUTH_NONZERO);
    if (!made) {
        if (is_live_object(heap, h)) heap.free_object_slot(h.slot);
        destination.set_null_objref();
    }
    if (&g != &destination) {
        if (made) {
            destination.set_objref(h.slot, h.id);
            g.undef();
        } else {
            g.undef_temp();
        }
    }
    init_result_in.undef_temp_unless(&destination);
}

// ---- destruction ----

e_destroy_step prepare_destroy(c_machine& m, code_unit* call, c_data& object, c_data& g, c_data& w) {
    if (!object.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (object.type() != OBJREF) raise_error_arg(E_OBJ, 1);
    if (!object.is_scalar()) return DESTROY_ARRAY;
    c_heap& heap = heap_of(m);
    const s_heap_handle h = object.value.handle;
    if (!is_live_object(heap, h) || (heap.slot(h.slot).flags & HEAP_CLEANED)) return DESTROY_SKIP;
    c_data& value = heap.cell(h.slot);
    if (!value.is_defined()) raise_error_cell(E_UNDEF, &value);
    if (value.type() != STRUCT || !value.desc()) raise_error_cell(E_STRUCT, &value);
    const int32_t cleanup = m.find_cleanup_method(value.desc());
    if (cleanup <= 0) {
        // Nothing to run first: the object goes now, as OBJ_DESTROY promises.
        heap.free_object_slot(h.slot);
        return DESTROY_SKIP;
    }
    // A call CLEANUP cannot take fails before the object is marked, so it can still be destroyed.
    check_life_cycle_binding(m, call, cleanup, routine_kind_procedure);
    patch_life_cycle_call(m, call, cleanup, false);
    g.set_objref(h.slot, h.id);
    w.set_objref(h.slot, h.id);
    heap.slot(h.slot).flags |= HEAP_CLEANED;
    return DESTROY_CALL_CLEANUP;
}

void destroy_array(c_machine& m, const code_unit* call, c_data* const* positional, int32_t npos,
                   c_data* const* keywords, int32_t nkw) {
    const char* name = global_symbols->intern_cstr("OBJ_DESTROY");
    const int32_t index = machine_hooks.find_routine(m.session, name, routine_kind_procedure);
    void* system = index > 0 ? link_hooks.system_routine(m.session, index, routine_kind_procedure) : nullptr;
    if (!system) raise_error_text(E_NOTIMP, "OBJ_DESTROY of an array of objects");
    c_syscall& routine = *static_cast<c_syscall*>(system);
    calls_detail::ensure_call_buffers(m, uint32_t(npos), uint32_t(nkw));
    for (int32_t i = 0; i < npos; ++i) m.arg_values[i] = positional[i];
    c_arg& a = *m.arg_frame_current;
    a.n_args = npos;
    a.args = m.arg_values;
    a.keywords = nullptr;
    a.n_keywords = 0;
    a.keyword_names = nullptr;
    a.result = nullptr;
    a.caller = call;
    a.routine = &routine;
    if (nkw > 0) {
        if (!m.raw_keywords) raise_error_text(E_INTERN, "no keyword name list");
        const int32_t call_npos = call[call_layout::counts_unit].i32(0);
        m.raw_keywords->size = 0;
        for (int32_t k = 0; k < nkw; ++k) {
            m.keyword_slots[k] = keywords[k];
            m.raw_keywords->push_back(call[call_layout::keyword_name_unit(call_npos, k)].name());
        }
        a.keywords = m.keyword_slots;
        a.n_keywords = nkw;
        a.keyword_names = m.raw_keywords->data;
    }
    calls_detail::invoke_system(m, routine);
}

void discard_object(c_machine& m, c_data& g) {
    if (g.type() == OBJREF && g.is_scalar()) {
        c_heap& heap = heap_of(m);
        const s_heap_handle h = g.value.handle;
        if (is_live_object(heap, h) && !(heap.slot(h.slot).flags & HEAP_FREEING)) heap.free_object_slot(h.slot);
    }
    g.undef_temp();
}

// ---- structure constructors ----

c_struct_desc* structure_for_name(c_machine& m, code_unit* ip) {
    if (c_struct_desc* d = cached_structure(ip[3], ip[2].name())) return d;
    c_struct_desc* d = define_structure(m, ip[2].name());
    cache_structure(ip[3], *d);
    return d;
}

void zeroed_structure(c_struct_desc& desc, c_data& result_in) { follow(result_in).set_struct(&desc); }

void prepare_structure_define(c_machine& m, code_unit* ip) {
    if (cached_structure(ip[3], ip[2].name())) return;
    const int32_t n = ip[4].i32(0) / 3;
    for (int32_t i = 0; i < n; ++i)
        if (item_at(ip, i).kind == ITEM_INHERITS) define_structure(m, ip[6 + 3 * i].name());
    if (ip[3].word[1] & (1u << ITEM_VALUE)) define_structure(m, ip[2].name());
}

void build_structure(c_machine& m, code_unit* ip, c_data** values, c_data* result_in) {
    const uint32_t op = ip->opcode();
    const int32_t n = ip[4].i32(0) / 3;
    c_data& result = follow(*result_in);
    bool result_is_value = false;
    for (int32_t i = 0; i < n; ++i) {
        if (!values[i]) continue;
        c_data& v = follow(*values[i]);
        if (v.is_assoc()) raise_error_arg(E_NOASSOC, i + 1);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, i + 1);
        if (&v == &result || values[i] == result_in) result_is_value = true;
        // Following a temporary's reference detaches it: the tags are built from the cell it named.
        values[i] = &v;
    }

    c_data& target = result_is_value ? m.scratch2[2] : result;
    try {
        if (op == OP_STRUCT_ANON) {
            c_struct_desc* d = anonymous_definition(ip, n, values);
            try {
                target.set_struct(d);
            } catch (...) {
                c_struct_desc::destroy(d);
                throw;
            }
            store_tags_from_cells(target, uint32_t(n), values);
        } else if (op == OP_STRUCT_NAMED_INIT) {
            c_struct_desc* d = named_definition(ip, n, values, false);
            if (target.is_scalar() && target.type() == STRUCT && target.desc() == d && (target.flags & c_data::ALLOC) &&
                !(target.flags & c_data::NOT_OWNED))
                d->clear_instance(target.address());
            else
                target.set_struct(d);
            fill_tags(target, uint32_t(n), values);
        } else {
            c_struct_desc* d = named_definition(ip, n, values, true);
            target.set_struct(d);
            uint32_t position = 0;
            for (int32_t i = 0; i < n; ++i) {
                if (item_at(ip, i).kind == ITEM_INHERITS) {
                    position += parent_of(ip, i)->n_tags;
                    continue;
                }
                store_tag(target, position++, *values[i]);
                values[i]->undef_temp();
            }
        }
    } catch (...) {
        if (&target != &result) target.undef();
        throw;
    }
    if (&target != &result) result.move(target);
}

}  // namespace object_ops
}  // namespace tl
