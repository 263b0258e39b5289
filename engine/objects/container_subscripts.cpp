/*
 * Subscripted reads and stores on LIST and HASH values are carried out here, along with the
 * services the heap needs to walk and destroy native container storage. The two chain functions
 * share one scheme: they consume the first subscript, point the list's source at the selected
 * element in place, and go round again until the subscripts run out or the source is no container.
 * In the second case the half-consumed subscript list is itself the hand-over to the ordinary
 * array code. The one-subscript forms skip that list and work on cells directly. Nothing here
 * reaches the subscript engine or the heap until install_container_services has filled their hook
 * tables.
 */
#include "objects/container_subscripts.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "objects/class_def.h"
#include "objects/container_copies.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/handle_container.h"
#include "objects/heap.h"
#include "objects/heap_services.h"
#include "objects/native_lookup.h"
#include "subscript/subscript_hooks.h"
#include "subscript/subscript_list.h"

#include <cinttypes>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>

namespace tl {

namespace {

c_data& follow(c_data& cell) { return cell.is_ref() && cell.target ? *cell.target : cell; }

// Resolves the first subscript against a LIST's length (negative positions, clamped index arrays
// and bounded ranges as for an array of that length).
void resolve_against_list(c_subscript& list, c_list& l) {
    // The view carries only a length and a null data pointer, which is enough to work out
    // positions. It is a local, so the list's source has to be put back on the error path as well,
    // or it would point at a dead cell.
    c_data view;
    view.set_vector_view(OBJREF, 0, nullptr, l.count);
    c_data* const saved = list.source;
    list.source = &view;
    try {
        list.resolve(0);
    } catch (...) {
        view.drop_view();
        list.source = saved;
        throw;
    }
    view.drop_view();
    list.source = saved;
}

// The one position a resolved first subscript selects (E_NOMULTI for several).
int64_t single_position(const c_subscript_dim& d, int32_t written_kind) {
    // A chain can go on into one element only, so l[0:1, 3] fails here, while an index array of
    // one position passes and yields indices[0].
    if (d.count != 1) raise_error_arg(E_NOMULTI, 1);
    return written_kind == SUB_INDEX_LIST ? d.indices[0] : d.start;
}

// A key of a type no key has is named with that type, as a store names it; an undefined one by
// the container subscripted.
void check_key(c_data& key) {
    if (key.is_defined() && !type_has(key.type(), TYPE_CONVERTIBLE)) raise_error_cell(E_INVTYPE, &key);
    naming_argument(1, [&] { check_num_or_string_cell(key); });
}

c_data& hash_key_of(c_subscript_dim& d) {
    c_data& key = follow(*d.value);
    check_key(key);
    return key;
}

// A copy of a found value into the result; the result may hold the container itself, so the
// copy is made aside first.
void copy_found(c_data& found, c_data& result) { copy_out_of_container(found, result); }

}  // namespace

// Example: l[-1, 0] on a list of 4 elements. The first pass resolves -1 to position 3, moves the
// source to that element and drops the subscript. If the element is an array, the second pass
// returns false with the subscript 0 left over; if it is a LIST, that pass reads its element 0 and
// returns true. The subscript list is reset on the completed paths only, because after false the
// caller still needs it.
bool container_read_chain(c_subscript& list, c_data& result) {
    while (list.count > 0) {
        s_native_ref ref;
        ref.init(*list.source);
        if (ref.kind < NATIVE_LIST) return false;
        c_subscript_dim& d = list.dims[0];
        // Taken before resolving, so k is the kind as written, while d.kind is looked at again
        // afterwards.
        const int32_t k = d.kind;
        if (ref.kind == NATIVE_LIST) {
            c_list& l = *static_cast<c_list*>(ref.native);
            resolve_against_list(list, l);
            if (list.count == 1) {
                if (d.kind == SUB_INDEX_LIST) l.get_indices(d.indices, d.count, result);
                else l.get_range(d.start, d.stride, d.count, result);
                list.reset();
                return true;
            }
            // The source becomes the element itself, not a copy, so nested containers are walked
            // without being duplicated.
            list.source = &l.element_value(single_position(d, k));
        } else {
            c_hash& h = *static_cast<c_hash*>(ref.native);
            if (k == SUB_ALL) {
                // The bare table belongs to this function until new_hash_object wraps it, hence
                // the destroy when copying the entries fails. The result is replaced last, since
                // it may hold the very table being copied.
                c_hash* copy = c_hash::create_unregistered();
                try {
                    copy->copy_entries(h);
                } catch (...) {
                    c_hash::destroy(copy);
                    throw;
                }
                c_data made;
                new_hash_object(copy, made);
                result.move(made);
                list.reset();
                return true;
            }
            if (k != SUB_SCALAR) raise_error_arg(E_NOMULTI, 1);
            c_data& key = hash_key_of(d);
            c_data* found = h.find(key);
            if (!found) h.raise_missing(key);
            list.source = found;
        }
        // Only a HASH step gets here with one subscript left; a LIST's last subscript has already
        // returned above.
        if (list.count == 1) {
            copy_found(*list.source, result);
            list.reset();
            return true;
        }
        list.drop_first(k);
    }
    return false;
}

// A false return after some steps leaves the source inside the container, so the array store that
// follows changes the nested element in place. Keys missing on the way are created: h['a', 'b',
// 'c'] = 7 on an empty table makes a table under 'a', another under 'b' in it, and stores 7 under
// 'c' in the last.
bool container_write_chain(c_subscript& list, c_data& value) {
    while (list.count > 0) {
        s_native_ref ref;
        ref.init(*list.source);
        if (ref.kind < NATIVE_LIST) return false;
        c_subscript_dim& d = list.dims[0];
        const int32_t k = d.kind;
        if (ref.kind == NATIVE_LIST) {
            c_list& l = *static_cast<c_list*>(ref.native);
            resolve_against_list(list, l);
            if (list.count == 1) {
                // One position stores the whole value as the element; selections spread it.
                if (k == SUB_SCALAR) l.set_element(d.start, value);
                else if (d.kind == SUB_INDEX_LIST) l.assign_indices(d.indices, d.count, value);
                else l.assign_subscript(d.start, d.stride, d.count, value);
                list.reset();
                return true;
            }
            list.source = &l.element_value(single_position(d, k));
        } else {
            c_hash& h = *static_cast<c_hash*>(ref.native);
            if (k != SUB_SCALAR) raise_error_arg(E_NOMULTI, 1);
            c_data& key = hash_key_of(d);
            c_data* cell = h.find(key);
            if (!cell) {
                cell = &h.find_or_insert(key);
                // With subscripts still to come, the new entry needs a table in it, or the next
                // pass would find no container there. On the last subscript the entry is filled
                // with the value below.
                if (list.count > 1) {
                    // h['a', 'b'] = v without 'a': a new empty table of the container's own kind.
                    c_hash* nested = c_hash::create_unregistered();
                    nested->kind = h.kind;
                    // The flag follows the kind: 1 for a DICTIONARY, 0 for the others.
                    nested->fold_case = h.kind == HASH_KIND_DICTIONARY ? 1 : 0;
                    new_hash_object(nested, *cell);
                }
            }
            if (list.count == 1) {
                // The value may be the entry's own cell, which must not be assigned to itself. An
                // undefined value is stored as !NULL.
                if (cell != &value) {
                    if (value.is_defined()) cell->assign(value);
                    else cell->set_null();
                }
                list.reset();
                return true;
            }
            list.source = cell;
        }
        list.drop_first(k);
    }
    return false;
}

namespace {

// A new HASH holding copies of the entries of the given keys (each a numeric or string scalar
// that the table holds).
void select_entries(c_hash& h, int64_t n, c_data& result, const std::function<void(int64_t, c_data&)>& key_at) {
    // The entries are gathered in an unregistered table, so a bad or missing key halfway destroys
    // that table and leaves the result untouched.
    c_hash* picked = c_hash::create_unregistered();
    try {
        for (int64_t k = 0; k < n; ++k) {
            s_scoped_cell key;
            key_at(k, key.cell);
            if (!key.cell.is_defined()) raise_error_cell(E_UNDEF, &key.cell);
            if (!key.cell.is_scalar()) raise_error_arg(E_SCALAR, 2);
            s_hash_node* found = h.find_node(key.cell);
            // The final false copies the value, as the source table keeps its own.
            if (!found) h.raise_missing(key.cell);
            // The key as the table holds it (a DICTIONARY's upper-cased one).
            picked->put_value(found->key, found->value, false);
        }
    } catch (...) {
        c_hash::destroy(picked);
        throw;
    }
    c_data made;
    new_hash_object(picked, made);
    result.move(made);
}

}  // namespace

// The order of the tests matters: a LIST of keys is itself a scalar object reference, so it has to
// be recognised before a scalar is looked up as a key.
bool hash_index_read(c_data& source, c_data& index_in, c_data& result) {
    c_hash* h = hash_of_value(source);
    c_data& index = follow(index_in);
    if (!h) return false;
    if (index.is_scalar()) {
        c_list* keys = index.type() == OBJREF ? list_of_value(index) : nullptr;
        if (!keys) {
            // Looked up as it is: a subscript list would read the key as a 64-bit position, which
            // 1d19, 2^63 as ULONG64 or NaN do not have.
            check_key(index);
            c_data* found = h->find(index);
            if (!found) h->raise_missing(index);
            copy_found(*found, result);
            return true;
        }
        // No keys give !NULL, not an empty HASH.
        if (keys->count == 0) {
            result.set_null();
            return true;
        }
        select_entries(*h, keys->count, result, [&](int64_t k, c_data& key) { key.assign(keys->element_value(k)); });
        return true;
    }
    if (!index.is_array()) return false;
    // One test covers the whole array, since its elements share a type; elements of a LIST are
    // checked one by one in select_entries.
    if (!type_has(index.type(), TYPE_CONVERTIBLE)) raise_error_arg(E_NUMSTR, 2);
    select_entries(*h, index.n_elements(), result, [&](int64_t k, c_data& key) { get_element(index, k, key); });
    return true;
}

bool hash_index_write(c_data& target, c_data& index_in, c_data& value) {
    c_hash* h = hash_of_value(target);
    c_data& index = follow(index_in);
    if (!h) return false;
    // An object used as the index has to be a LIST of keys; any other object is an error rather
    // than a false return.
    if (index.is_scalar() && index.type() == OBJREF) {
        if (!list_of_value(index)) raise_error_cell(E_NUMSTR, &index);
    } else if (index.is_scalar()) {
        // One key, stored as it is (see hash_index_read).
        h->put(index, value);
        return true;
    } else if (!index.is_array()) {
        return false;
    }
    // Reached by arrays and LISTs of keys. The last argument tells the table whether the value is
    // a temporary.
    h->init_from_args(index, value, value.is_temp());
    return true;
}

namespace {

// The position an integer scalar names inside a list of n elements (negative from the end), or
// -1 when it names none there.
int64_t fast_position(const c_data& index, int64_t n) {
    // With n = 4, -1 gives 3, while 4 and -5 both give -1. An empty list gives -1 for every index.
    // The callers turn -1 into a false return, so the general path reports the error.
    if (!index.is_scalar() || index.is_assoc() || !(type_table[index.type()].flags & TYPE_INTEGER)) return -1;
    int64_t i = 0;
    switch (index.type()) {
    case LONG: {
        int32_t v;
        std::memcpy(&v, index.address(), sizeof v);
        i = v;
        break;
    }
    case LONG64: std::memcpy(&i, index.address(), sizeof i); break;
    case ULONG64: {
        uint64_t u;
        std::memcpy(&u, index.address(), sizeof u);
        // Cast to signed, such a value would turn negative and count from the end: 2^64-1 would
        // become -1 and pick the last element.
        if (u > uint64_t(INT64_MAX)) return -1;
        i = int64_t(u);
        break;
    }
    default: i = to_i8(const_cast<c_data&>(index)); break;
    }
    if (i < 0) i += n;
    return i >= 0 && i < n ? i : -1;
}

// Object references are excluded because a LIST of keys selects several entries, which the general
// path handles.
bool fast_key(const c_data& key) {
    return key.is_scalar() && !key.is_assoc() && key.type() != OBJREF &&
           (type_table[key.type()].flags & TYPE_CONVERTIBLE);
}

}  // namespace

bool container_fast_read(c_data& object, c_data& index, c_data& result) {
    int32_t kind = NATIVE_NONE;
    void* native = native_part_of(object, kind);
    if (kind == NATIVE_LIST) {
        c_list& l = *static_cast<c_list*>(native);
        const int64_t p = fast_position(index, l.count);
        if (p < 0) return false;
        copy_out_of_container(l.element_value(p), result);
        return true;
    }
    if (kind != NATIVE_HASH || !fast_key(index)) return false;
    c_data* found = static_cast<c_hash*>(native)->find(index);
    if (!found) return false;
    copy_found(*found, result);
    return true;
}

// Every refusal comes before the first change, since the caller repeats the whole store on the
// general path after false. Unlike the read, a key the table lacks is no reason to refuse: put is
// called without looking it up.
bool container_fast_write(c_data& object, c_data& index, c_data& value) {
    int32_t kind = NATIVE_NONE;
    void* native = native_part_of(object, kind);
    if (kind == NATIVE_LIST) {
        c_list& l = *static_cast<c_list*>(native);
        const int64_t p = fast_position(index, l.count);
        if (p < 0) return false;
        l.set_element(p, value);
        return true;
    }
    if (kind != NATIVE_HASH || !fast_key(index)) return false;
    static_cast<c_hash*>(native)->put(index, value);
    return true;
}

void dictionary_member(c_data& object, c_data& value, const char* name, bool read) {
    c_hash* h = hash_of_value(object);
    // Any value that is not of the HASH family ends here, not only a null object.
    if (!h) raise_error_arg(E_NULLOBJ, 1);
    s_scoped_cell key;
    key.cell.set_string_cstr(name);
    if (read) {
        c_data* found = h->find(key.cell);
        if (!found) raise_error_text(E_NOKEY, name);
        copy_found(*found, value);
    } else {
        h->put_value(key.cell, value, value.is_temp());
    }
}

// ---- services ----------------------------------------------------------------------------------------

namespace {

c_data* object_instance(s_heap_handle handle, int32_t arg_index) {
    // Without a heap no handle can name an object, so an id of 0 is reported as a null object and
    // any other id as an invalid one.
    if (!global_heap) raise_error_arg(handle.id == 0 ? E_NULLOBJ : E_INVOBJ, arg_index);
    return &heap_get_slot(*global_heap, handle.slot, handle.id, arg_index);
}

void storage_handles(int32_t kind, void* storage, void* context, heap_handle_visitor visit) {
    if (!storage) return;
    if (kind == NATIVE_CONTAINER) {
        c_container& c = *static_cast<c_container*>(storage);
        for (int64_t i = 0; i < c.count(); ++i) visit(context, c.at(i));
        return;
    }
    // Tables report nothing here: their values are cells, not handles, and are visited through
    // hash_values.
    if (kind != NATIVE_LIST) return;
    c_list& l = *static_cast<c_list*>(storage);
    l.for_each_run([&](const s_heap_handle* run, int64_t n) {
        for (int64_t i = 0; i < n; ++i) visit(context, run[i]);
    });
}

void hash_values(void* table, void* context, heap_cell_visitor visit) {
    if (!table) return;
    // The link to the next node is read after the visit, so the visitor must not remove the entry
    // it is given.
    for (s_hash_node* n = static_cast<c_hash*>(table)->first_node(); n; n = n->order_next) visit(context, &n->value);
}

void destroy_storage(int32_t kind, void* storage) {
    if (kind == NATIVE_CONTAINER) c_container::destroy(static_cast<c_container*>(storage));
    if (kind == NATIVE_LIST) c_list::destroy(static_cast<c_list*>(storage));
    else if (kind == NATIVE_HASH) c_hash::destroy(static_cast<c_hash*>(storage));
}

bool storage_initialized(int32_t kind, void* storage) {
    if (kind == NATIVE_CONTAINER) return static_cast<c_container*>(storage)->initialised != 0;
    if (kind == NATIVE_LIST) return static_cast<c_list*>(storage)->initialised != 0;
    if (kind == NATIVE_HASH) return static_cast<c_hash*>(storage)->initialised != 0;
    // Kinds without one of these storages have no flag to test and count as initialised.
    return true;
}

int64_t hash_count(void* table) { return table ? static_cast<c_hash*>(table)->entry_count : 0; }

// CLEANUP of LIST and HASH is built in: it runs on an argument frame of its own, every other
// CLEANUP through the executor as before.
void (*executor_call_procedure_1)(int32_t, c_data&) = nullptr;

void call_procedure_1(int32_t procedure, c_data& argument) {
    c_session* session = global_machine ? global_machine->session : nullptr;
    // Without a session, or when the procedure is not a system routine, the call goes to the
    // executor saved at installation.
    void* routine = session ? link_hooks.system_routine(session, procedure, routine_kind_procedure) : nullptr;
    if (!routine) {
        if (!executor_call_procedure_1) raise_error_text(E_INTERN, "no executor to run the method");
        executor_call_procedure_1(procedure, argument);
        return;
    }
    auto* builtin = static_cast<c_syscall*>(routine);
    // The frame and its one-entry argument vector live on this stack and last only for the call.
    // The argument goes in by address, so the method works on the caller's own cell as self.
    c_data* args[] = {&argument};
    c_arg frame;
    frame.init();
    frame.n_args = 1;
    frame.args = args;
    frame.heap = global_heap;
    frame.session = session;
    frame.machine = global_machine;
    frame.routine = builtin;
    builtin->entry()(frame);
}

}  // namespace

void install_container_services() {
    subscript_hooks.object_instance = object_instance;
    subscript_hooks.container_read = container_read_chain;
    subscript_hooks.container_write = container_write_chain;
    // The test keeps a second installation from saving call_procedure_1 as its own fallback, which
    // would then call itself without end. The executor's function must already be in heap_services
    // at this point, because it is picked up from there; if another is put there later, installing
    // again wraps that one.
    if (heap_services.call_procedure_1 != call_procedure_1) {
        executor_call_procedure_1 = heap_services.call_procedure_1;
        heap_services.call_procedure_1 = call_procedure_1;
    }
    heap_services.storage_handles = storage_handles;
    heap_services.hash_values = hash_values;
    heap_services.destroy_storage = destroy_storage;
    heap_services.storage_initialized = storage_initialized;
    heap_services.hash_count = hash_count;
}

}  // namespace tl
