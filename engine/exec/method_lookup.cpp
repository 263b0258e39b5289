/*
 * Turns CLASS::METHOD names into routine indices and keeps those answers right when a method is
 * compiled later. A lookup tries the class's own name first, then its superclasses nearest first;
 * find_method may also compile a file from the path. Answers are remembered in the class
 * descriptions, and take_over_inherited_method drops them and moves subclass entries once a nearer
 * method has code. init_overload_names has to run before operator lookups, which use its symbols
 * and compare against its entry tables.
 */
#include "exec/method_lookup.h"

#include "compiler/program_units.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "session/routine_registry.h"
#include "session/session.h"

#include <cstring>
#include <string>

namespace tl {

namespace {

// An overload cache element has three states: this value means not looked up yet, 0 means looked
// up and none found, anything else is the routine's index.
constexpr uint32_t cache_empty = 0xffffffffu;

// Callers pass temporaries and keep the returned pointer, so it must be the name table's pointer
// and not text.data().
const char* intern_text(const std::string& text) {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return global_symbols->intern(text.data(), uint32_t(text.size()));
}

std::string class_text(c_struct_desc& desc) {
    const c_string<32>& name = desc.name_text();
    return std::string(name.text(), name.length());
}

// "LIST" and "ADD" give "LIST::ADD". Neither part changes case here, so both must already be
// spelled as the routine tables hold them.
std::string method_text(const std::string& class_name, const char* method) {
    std::string s = class_name;
    s.append("::");
    s.append(method, text_length(method));
    return s;
}

// The text upper-cased; refused unless it is a valid identifier.
std::string checked_identifier(const char* text, uint32_t length) {
    // The upper-cased text is copied out and the string released before the check can raise, since
    // raising leaves the function and the error still needs the text.
    c_string<32> s;
    s.init(text, length);
    s.to_upper();
    std::string upper(s.text(), s.length());
    const bool ok = s.is_identifier();
    s.release();
    if (!ok) raise_error_text(E_INVNAME, upper.c_str());
    return upper;
}

// The routine CLASS::METHOD of the first superclass, in the class's list (nearest first), for
// which lookup gives a nonzero index; 0 when there is none.
template <class F>
int32_t first_ancestor_method(c_struct_desc& desc, const char* method, F&& lookup) {
    // With superclasses B then A and method M, lookup sees B::M and then A::M, and A::M is not
    // asked for once B::M answers. An index without a registered class is skipped and the search
    // goes on.
    c_struct_registry& registry = struct_registry();
    const uint64_t parents = desc.superclasses.size;
    for (uint64_t i = 0; i < parents; ++i) {
        c_struct_desc* parent = registry.at(desc.superclasses[i].index);
        if (!parent) continue;
        if (const int32_t index = lookup(intern_text(method_text(class_text(*parent), method)))) return index;
    }
    return 0;
}

void clear_overload_cache(c_struct_desc& desc) {
    for (uint32_t i = 0; i < overload_cache_size; ++i) desc.overload_cache[i] = cache_empty;
}

// What a class remembers of its method lookups: INIT, CLEANUP and the operator overloads,
// looked up again on their next use.
void forget_method_lookups(c_struct_desc& desc) {
    // -1 stands for "not looked up", while 0 is a remembered "none". Resetting to 0 would hide a
    // CLEANUP method compiled afterwards.
    desc.init_index = -1;
    desc.cleanup_index = -1;
    if (desc.overload_cache) clear_overload_cache(desc);
}

}  // namespace

// For "LIST::ADD" the part is the first 4 characters, pointing into name without a terminator. A
// name starting with "::" returns true with length 0, so callers that need a class must test the
// length.
bool method_class_part(const char* name, size_t length, const char*& part, size_t& part_length) {
    // Written as i + 1 < length because length - 1 would wrap around for an empty name.
    for (size_t i = 0; i + 1 < length; ++i) {
        if (name[i] == ':' && name[i + 1] == ':') {
            part = name;
            part_length = i;
            return true;
        }
    }
    part = nullptr;
    part_length = 0;
    return false;
}

// Lets the class's own slot stand for the inherited method found, and returns the slot to call.
// Wherever the slot cannot take that role, found comes back unchanged, so the call still reaches
// the inherited method.
int32_t enter_inherited_method(c_machine& m, int32_t class_index, const char* method, int32_t found, int32_t kind) {
    c_struct_desc* desc = struct_registry().at(class_index);
    if (!desc || !method || found <= 0) return found;
    const char* slot_name = intern_text(method_text(class_text(*desc), method));
    const int32_t slot = machine_hooks.routine_slot(m.session, slot_name, kind);
    // The two are equal when the class defines the method itself, so there is nothing to stand in
    // for.
    if (slot <= 0 || slot == found) return found;
    c_module* entry = as_module(link_hooks.user_routine(m.session, slot, kind));
    if (c_module* source = as_module(link_hooks.user_routine(m.session, found, kind))) {
        if (entry == source) return slot;  // already stands for it
        // The entry follows a method further up, which a nearer one has taken over from since.
        if (entry && entry->name && std::strcmp(entry->name, slot_name) != 0) {
            // For example, C::M stood for A::M and found is now B::M: the slot is pointed at B::M.
            machine_hooks.make_alias(m.session, kind, slot, found);
            return slot;
        }
        // An entry with code is a method in its own right, and one with activations is running.
        // Neither may have its signature replaced.
        if (!entry || !entry->code.empty() || entry->activations != 0) return found;
        entry->copy_signature(*source);
        return slot;
    }
    // Reached only when found is no user routine, so the inherited method has to be a built-in
    // one.
    auto* builtin = static_cast<c_syscall*>(link_hooks.system_routine(m.session, found, kind));
    if (!builtin) return found;
    // A slot already held by a system routine is usable only if it is this very built-in or an
    // alias of it; another holder is left in place.
    if (auto* held = static_cast<c_syscall*>(link_hooks.system_routine(m.session, slot, kind)))
        return held->aliased == builtin || held == builtin ? slot : found;
    // Only a slot nothing has used can become the alias.
    if (!entry || !entry->code.empty() || entry->activations != 0 || entry->reference_count != 0 ||
        entry->compile_stamp != 0)
        return found;
    machine_hooks.make_alias(m.session, kind, slot, found);
    return slot;
}

// Same search order as find_method, but it compiles nothing from the path, marks no class as used
// and raises no E_RESOLVE. An unknown class, a null method or no match gives 0.
int32_t known_method(c_machine& m, int32_t class_index, const char* method, int32_t kind) {
    c_struct_desc* desc = struct_registry().at(class_index);
    if (!desc || !method) return 0;
    auto lookup = [&](const char* name) { return machine_hooks.find_routine(m.session, name, kind); };
    if (const int32_t index = lookup(intern_text(method_text(class_text(*desc), method)))) return index;
    return first_ancestor_method(*desc, method, lookup);
}

void take_over_inherited_method(c_session& s, c_module& routine) {
    const char* name = routine.name;
    const char* class_part = nullptr;
    size_t class_length = 0;
    if (!name || !method_class_part(name, std::strlen(name), class_part, class_length) || class_length == 0 ||
        routine.code.empty())
        return;
    // Compiled code of its own: the entry no longer follows the inherited method. Only code linked
    // while something stood in for the method calls anything else.
    const bool stood_in = routine.replacement || routine.builtin_alias;
    // stood_in had to be read before these are cleared, because the call site test below still
    // depends on it.
    routine.replacement = nullptr;
    routine.builtin_alias = nullptr;
    const int32_t kind = routine.call_kind == uint32_t(routine_kind_function) ? routine_kind_function
                                                                               : routine_kind_procedure;
    c_slot_table& table = s.table_of(kind);
    // The order inside the brackets matters: take_alias_given_way is called even when stood_in
    // alone would decide.
    if (const int32_t own = table.find(name); own > 0 && (table.take_alias_given_way(own) || stood_in))
        repoint_call_sites(s, kind, own);
    // Subclasses whose entries follow a method further up inherit this one now, or whatever
    // lies nearer to them.
    c_struct_registry& registry = struct_registry();
    uint32_t class_index = 0;
    // A class not registered yet has no remembered lookups or known subclasses to update, so the
    // work ends here.
    if (!registry.names.find(intern_text(std::string(class_part, class_length)), class_index) ||
        !registry.at(class_index))
        return;
    // Skips the class part and the two colons: for "LIST::ADD" the method starts at offset 6.
    const char* method = intern_text(std::string(name + class_length + 2));
    forget_method_lookups(*registry.at(class_index));
    for (uint64_t i = 0; i < registry.table.size; ++i) {
        c_struct_desc* desc = registry.at(int64_t(i));
        if (!desc || desc->superclasses.size == 0) continue;
        bool below = false;
        // Only the class's own superclass list is searched, without recursion, so an ancestor
        // counts only if it is listed there.
        for (const s_superclass_entry& e : desc->superclasses) below = below || e.index == int32_t(class_index);
        if (!below) continue;
        forget_method_lookups(*desc);
        const int32_t slot = table.find(intern_text(method_text(class_text(*desc), method)));
        if (slot <= 0 || !is_inherited_stand_in(table.at(slot))) continue;
        // Searching again, instead of aliasing straight to routine, respects nearer overrides. If
        // D lists C, B, A and B::M was just compiled, D::M goes to C::M where that is defined,
        // else to B::M.
        const int32_t target = first_ancestor_method(*desc, method, [&](const char* parent_method) {
            if (const int32_t found = find_routine(s, parent_method, kind); found > 0) return found;
            // The routine itself counts as defined before its compilation is stamped as done.
            const int32_t at = table.find(parent_method);
            return at > 0 && table.at(at) == &routine ? at : 0;
        });
        if (target > 0 && target != slot) machine_hooks.make_alias(&s, kind, slot, target);
    }
}

void c_machine::init_overload_names() {
    // Released first so that a repeated call starts from an empty list instead of appending a
    // second set of names.
    overload_names.release();
    overload_names.init();
    for (uint32_t id = 0; id < overload_name_count; ++id) {
        overload_names.push_cstr(overload_name_table[id].method);
        overload_symbols[id] = intern_text(overload_name_table[id].method);
    }
    auto slot_of = [this](const char* class_name, uint32_t id) {
        const std::string name = std::string(class_name) + "::" + overload_name_table[id].method;
        return machine_hooks.routine_slot(session, intern_text(name), overload_name_table[id].kind);
    };
    for (uint32_t id = 0; id < overload_name_count; ++id) {
        object_entries[id] = id == uint32_t(OVERLOAD_FOREACH) ? 0 : slot_of("VUV_OBJECT", id);
        // Operators outside container_overload_ids keep 0, which matches no method because
        // overload_for_operator compares only nonzero indices.
        list_entries[id] = 0;
        hash_entries[id] = 0;
    }
    for (int32_t id : container_overload_ids) {
        list_entries[id] = slot_of("LIST", uint32_t(id));
        hash_entries[id] = slot_of("HASH", uint32_t(id));
    }
}

// Returns the routine's index and sets inherited to 1 when a superclass supplied it. Failure gives
// 0 when quiet, else E_RESOLVE.
int32_t c_machine::find_method(int32_t class_index, const char* method, int32_t kind, int32_t& inherited,
                               bool quiet) {
    inherited = 0;
    c_struct_desc* desc = struct_registry().at(class_index);
    if (!desc) {
        if (quiet) return 0;
        raise_error_text(E_RESOLVE, method);
    }
    // Superclasses are marked only along with the class's first marking, so later lookups skip the
    // loop.
    if (!(desc->flags & STRUCT_USED)) {
        desc->flags |= STRUCT_USED;
        for (const s_superclass_entry& e : desc->superclasses)
            if (c_struct_desc* parent = struct_registry().at(e.index)) parent->flags |= STRUCT_USED;
    }
    const std::string own = class_text(*desc);
    // Found, or else compiled from a file on the path.
    auto lookup = [&](const char* name) {
        // Each name is tried on the path before the next ancestor is considered, so a nearer
        // method not compiled yet wins over a compiled one further up.
        const int32_t index = machine_hooks.find_routine(session, name, kind);
        return index ? index : machine_hooks.resolve_routine(session, name, kind, true);
    };
    if (const int32_t index = lookup(intern_text(method_text(own, method)))) return index;
    if (const int32_t index = first_ancestor_method(*desc, method, lookup)) {
        inherited = 1;
        return index;
    }
    if (quiet) return 0;
    // The error names the method under the class asked about, not the last ancestor tried.
    raise_error_text(E_RESOLVE, method_text(own, method).c_str());
}

// Returns 0 for an unknown id, a non-object, a null object or a class without an overload cache.
int32_t c_machine::find_overload_method(c_data& object_in, int32_t id) {
    if (id < 0 || uint32_t(id) >= overload_name_count || !overload_symbols[id]) return 0;
    c_data& object = object_in.is_ref() && object_in.target ? *object_in.target : object_in;
    if (!object.is_scalar() || object.type() != OBJREF || object.value.handle.id == 0) return 0;
    c_struct_desc* desc = machine_hooks.object_class(heap, object.value.handle);
    if (!desc || !desc->overload_cache) return 0;
    const int64_t generation = machine_hooks.overload_generation(compiler);
    // Each class compares its own stamp with the compiler's generation, so an outdated cache is
    // emptied at the class's next operator lookup.
    if (desc->overload_generation < generation) {
        clear_overload_cache(*desc);
        desc->overload_generation = generation;
    }
    if (desc->overload_cache[id] != cache_empty) return int32_t(desc->overload_cache[id]);
    int32_t inherited = 0;
    const int32_t index = find_method(int32_t(desc->id), overload_symbols[id], overload_name_table[id].kind, inherited, true);
    // A 0 is stored too, so a class without this overload does not repeat the whole search, path
    // included, at each use of the operator.
    desc->overload_cache[id] = uint32_t(index);
    return index;
}

// Returns the method to call, or 0 when the operator has none to run. is_object becomes 0 only
// where LIST or HASH itself supplies the method found.
int32_t c_machine::overload_for_operator(c_data& object_in, int32_t id, int32_t& is_object) {
    is_object = 1;
    c_data& object = object_in.is_ref() && object_in.target ? *object_in.target : object_in;
    if (!object.is_scalar() || object.type() != OBJREF) return 0;
    const int32_t r = find_overload_method(object, id);
    if (r == 0) return 0;
    if (id == OVERLOAD_BRACKETS_LEFT || id == OVERLOAD_BRACKETS_RIGHT || id == OVERLOAD_FOREACH) {
        // LIST and HASH answer these natively.
        if (r == list_entries[id] || r == hash_entries[id]) {
            is_object = 0;
            return 0;
        }
    }
    // Finding the root class's own entry means no class nearer to the object overloads the
    // operator, so it counts as none.
    if (r == object_entries[id]) return 0;
    return r;
}

int32_t c_machine::find_cleanup_method(c_struct_desc* desc) {
    if (!desc) return 0;
    // The search runs once per class: -1 is replaced by an index or by 0, and stays so until
    // forget_method_lookups resets it.
    if (desc->cleanup_index == -1) {
        int32_t inherited = 0;
        int32_t index = find_method(int32_t(desc->id), intern_text("CLEANUP"), routine_kind_procedure, inherited, true);
        // The root class's empty default is no CLEANUP: its objects are freed without a call.
        if (index != 0 && index == machine_hooks.find_routine(session, intern_text("VUV_OBJECT::CLEANUP"),
                                                              routine_kind_procedure))
            index = 0;
        desc->cleanup_index = index;
    }
    return desc->cleanup_index;
}

bool c_machine::is_method_of_class(int32_t class_index) const {
    if (!unit) return false;
    s_unit_view v;
    machine_hooks.unit_view(unit, v);
    // A unit that belongs to another unit's scope is judged by that scope's name, so it has the
    // access of the method it runs in.
    if (v.scope && v.scope != unit) {
        c_exec* scope = v.scope;
        v = s_unit_view{};
        machine_hooks.unit_view(scope, v);
    }
    if (!v.name) return false;
    const char* part = nullptr;
    size_t part_length = 0;
    if (!method_class_part(v.name, text_length(v.name), part, part_length)) return false;
    c_struct_desc* desc = struct_registry().at(class_index);
    if (!desc) return false;
    // The routine's own class part must name the class or one of its superclasses exactly.
    auto names = [&](c_struct_desc* d) {
        const c_string<32>& n = d->name_text();
        // The length is compared first; memcmp alone would let the part "LIST" match a class named
        // "LISTING".
        return n.length() == part_length && std::memcmp(n.text(), part, part_length) == 0;
    };
    if (names(desc)) return true;
    for (const s_superclass_entry& e : desc->superclasses)
        if (c_struct_desc* parent = struct_registry().at(e.index); parent && names(parent)) return true;
    return false;
}

void c_machine::alias_routine(const char* name, uint32_t name_length, const char* target, uint32_t target_length,
                              bool system, bool function) {
    // Both names are checked before any slot is looked up or created, so an invalid one raises
    // with the tables untouched.
    const std::string alias = checked_identifier(name, name_length);
    const std::string routine = checked_identifier(target, target_length);
    if (system) raise_error_text(E_NOTIMP, "SYSTEM");  // system-wide aliases are not built
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    const char* target_name = intern_text(routine);
    // A target not known yet is resolved first, so the alias is made to a slot that exists.
    int32_t target_slot = machine_hooks.find_routine(session, target_name, kind);
    if (!target_slot) target_slot = machine_hooks.resolve_routine(session, target_name, kind, false);
    const char* alias_name = intern_text(alias);
    // An alias of a built-in keeps its slot; any other name takes the slot a routine of that
    // name is compiled into (0 when a built-in holds the name, which stays as it is).
    int32_t slot = machine_hooks.find_routine(session, alias_name, kind);
    const auto* held = slot > 0 ? static_cast<c_syscall*>(link_hooks.system_routine(session, slot, kind)) : nullptr;
    if (!held || !held->aliased) slot = machine_hooks.routine_slot_checked(session, alias_name, kind);
    // An alias that already leads to its target, or a routine aliased to itself, ends here without
    // a change.
    if (slot <= 0 || slot == target_slot) return;
    machine_hooks.make_alias(session, kind, slot, target_slot);
}

}  // namespace tl
