/*
 * Carries out the language routines that create, test, describe and destroy heap variables and
 * objects, working on c_heap. A routine typically opens a name scope, finds its heap through
 * heap_of, reads arguments with follow and keywords by index, and leaves its answer in arg.result.
 * Element-wise answers are built in a scoped cell shaped like the argument and moved into the
 * result last, so an error on the way leaves the result unwritten. A slot number alone proves
 * nothing: handles are tested with their id just before use, since a CLEANUP method may free a
 * variable and let a new one take its slot.
 */
#include "objects/heap_routines.h"

#include "convert/cell_access.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/call_api.h"
#include "exec/machine.h"
#include "exec/method_lookup.h"
#include "exec/routine_args.h"
#include "io/io_routine_support.h"
#include "objects/class_def.h"
#include "objects/heap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tl {

// The position of a name in these null-terminated tables is the index the routines pass to flag
// and keyword, so reordering a table silently changes what a routine reads. For PTR_NEW, flag(arg,
// 0) is allocate_heap and flag(arg, 1) is no_copy.
const char* const kw_ptr_new[] = {"allocate_heap", "no_copy", nullptr};
const char* const kw_handle_valid[] = {"cast", "count", "get_heap_identifier", nullptr};
const char* const kw_obj_class[] = {"count", "superclass", nullptr};
const char* const kw_heap_free[] = {"obj", "ptr", "verbose", nullptr};
const char* const kw_heap_refcount[] = {"disable", "enable", "is_enabled", nullptr};

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

c_heap& heap_of(c_arg& arg) {
    // The heap passed with the call wins over the process-wide one, which serves calls that carry
    // none.
    c_heap* heap = arg.heap ? arg.heap : global_heap;
    if (!heap) raise_error_text(E_INTERN, "no heap");
    return *heap;
}

using routine_args::machine_of;

// The handle of element i (the scalar's own for i 0).
s_heap_handle handle_at(const c_data& value, int64_t i) {
    // Elements are 8 bytes apart, so element 3 starts at byte 24. There is no range or type check:
    // the value must be a defined POINTER or OBJREF and i must be below its element count.
    s_heap_handle h;
    std::memcpy(&h, static_cast<const uint8_t*>(value.address()) + 8 * i, sizeof h);
    return h;
}

// A scalar or an array of the value's shape, of the given type.
void make_like(c_data& out, int32_t type, const c_data& shape) {
    // Callers skip elements they have no answer for and rely on finding zeros there, so both forms
    // have to start out zeroed. Anything that is not an array, an undefined value included, gives
    // a scalar.
    if (shape.is_array() && shape.dims) out.make_array(type, *shape.dims, false);
    else out.set_scalar_zero(type);
}

// Stores a handle into element i of a handle value made by make_like, adding its reference.
void put_handle(c_heap& heap, c_data& out, int64_t i, s_heap_handle h) {
    // The raw copy below does no counting, so the reference is added by hand. Nothing releases
    // what the element held before, so it must still be the null handle from the cell's creation.
    heap.add_ref_object(h);
    std::memcpy(static_cast<uint8_t*>(out.address()) + 8 * i, &h, sizeof h);
}

void set_null_handle(c_data& out, int32_t type) {
    if (type == POINTER) out.set_pointer(0, 0);
    else out.set_null_objref();
}

uint32_t heap_kind_of(int32_t type) { return type == POINTER ? STORAGE_PTR_HEAP : STORAGE_OBJ_HEAP; }

// The id and the kind of the cell both have to match: a live object's handle does not pass as a
// pointer.
bool holds_kind(c_heap& heap, s_heap_handle h, int32_t type) {
    return type == POINTER ? heap.holds_pointer(h) : heap.holds_object(h);
}

// ---- PTR_VALID and OBJ_VALID ----

enum e_valid_answer { VALID_TRUTH, VALID_ID, VALID_CAST };

// What stays the same for all elements of one validity call. The answer chosen must agree with the
// element type of the output cell, because answer_handle writes through a pointer of that width: 8
// bytes for a cast, 4 for an id, 1 for a truth value.
struct s_valid_request {
    c_heap& heap;
    int32_t type;  // POINTER or OBJREF
    e_valid_answer answer;
};

// Element i of the answer for a handle of the routine's type.
void answer_handle(const s_valid_request& r, c_data& out, int64_t i, s_heap_handle h) {
    const bool valid = holds_kind(r.heap, h, r.type);
    switch (r.answer) {
    case VALID_CAST:
        // An invalid handle is passed over, which leaves the null handle already in the output.
        if (valid) put_handle(r.heap, out, i, h);
        break;
    case VALID_ID: static_cast<uint32_t*>(out.address())[i] = h.id; break;
    case VALID_TRUTH: static_cast<uint8_t*>(out.address())[i] = valid ? 1 : 0; break;
    }
}

// Shared body of the pointer and object validity routines; type decides which kind of heap
// variable counts as valid. A handle of the other kind is never valid here, even when it is live.
void handle_valid(c_arg& arg, int32_t type) {
    c_heap& heap = heap_of(arg);
    const bool cast = flag(arg, 0);
    const bool want_id = flag(arg, 2);
    // COUNT receives the number of live heap variables of this kind in the whole heap, not the
    // number of valid elements in the argument.
    if (c_data* count = keyword(arg, 1); arg_is_variable(count))
        count->set_long(int32_t(type == POINTER ? heap.count_pointers() : heap.count_objects()));
    // A cast takes precedence when both a cast and the heap identifier are asked for. The answer
    // type on the next line repeats that choice and has to be changed together with it.
    const s_valid_request r{heap, type, cast ? VALID_CAST : (want_id ? VALID_ID : VALID_TRUTH)};
    const int32_t answer_type = cast ? type : (want_id ? ULONG : BYTE);
    s_scoped_cell out_cell;
    c_data& out = out_cell.cell;
    // Without an argument the answer is the handles of all live variables of the kind, whatever
    // the cast and identifier keywords say.
    if (arg.n_args == 0) {
        const uint32_t kind = heap_kind_of(type);
        std::vector<uint32_t> live;
        // Slot 0 is left out because 0 means no slot throughout the heap. A zero id marks a free
        // slot, whose cell is not to be read as a live variable.
        for (uint32_t s = 1; s < heap.slot_count(); ++s)
            if (heap.slot(s).id && heap.cell(s).storage_kind() == kind) live.push_back(s);
        if (live.empty()) {
            set_null_handle(out, type);
        } else {
            // Even a single live variable gives a one-element vector; the scalar null handle is
            // kept for none at all. Each handle stored adds a reference, so listing the variables
            // raises their counts until the result goes away.
            out.make_vector(type, int64_t(live.size()), false);
            for (size_t k = 0; k < live.size(); ++k) put_handle(heap, out, int64_t(k), {live[k], heap.slot(live[k]).id});
        }
        arg.result->move(out);
        return;
    }
    c_data& value = follow(arg.args[0]);
    // An undefined argument gives a scalar false, whichever form of answer was asked for.
    if (!value.is_defined()) {
        arg.result->set_byte(0);
        return;
    }
    make_like(out, answer_type, value);
    const int64_t n = value.n_elements();
    if (value.type() == type) {
        for (int64_t i = 0; i < n; ++i) answer_handle(r, out, i, handle_at(value, i));
    } else if (type_has(value.type(), TYPE_NUMERIC) && cast) {
        // Heap ids: each names the live heap variable of the routine's kind carrying it.
        c_byte_buffer scratch;
        // With only id 5 live, casting the ids [5, 9] finds a slot for the first and 0 for the
        // second, so the result is a handle with id 5 followed by a null handle.
        const auto* ids = static_cast<const uint32_t*>(data_as_type(value, ULONG, scratch, 0));
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t slot = type == POINTER ? heap.find_pointer_by_id(ids[i]) : heap.find_object_by_id(ids[i]);
            if (slot) put_handle(heap, out, i, {slot, ids[i]});
        }
        // The ids may lie in this buffer after a conversion, so it can go only once the loop has
        // read them all.
        scratch.release();
    }
    // Any other value keeps the zeros (null handles, id 0, false) that make_like put there.
    arg.result->move(out);
}

// ---- OBJ_CLASS ----

std::string name_of(c_struct_desc& desc) {
    const c_string<32>& name = desc.name_text();
    return std::string(name.text(), name.length());
}

void set_string(c_data& out, const std::string& s) { out.set_string(s.data(), uint32_t(s.size())); }

// The shape depends on the number of names: none gives a scalar empty string, one gives a scalar
// string, and two or more give a vector.
void set_string_vector(c_data& out, const std::vector<std::string>& names) {
    if (names.empty()) {
        out.set_empty_string();
        return;
    }
    if (names.size() == 1) {
        set_string(out, names[0]);
        return;
    }
    out.make_vector(STRING, int64_t(names.size()), false);
    for (size_t k = 0; k < names.size(); ++k) {
        s_scoped_cell e;
        set_string(e.cell, names[k]);
        set_element(out, int64_t(k), e.cell);
    }
}

// Changes the ASCII letters a to z only, independent of the locale; other bytes pass through
// unchanged.
std::string upper_text(const c_string<32>& s) {
    std::string t(s.text(), s.length());
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return t;
}

// The registered structure of that upper-case name, null when none.
c_struct_desc* structure_named(const std::string& upper) {
    // A negative index means no such class. The lookup gets the name as it stands, so callers
    // upper-case it first.
    const int64_t index = class_index_by_name(upper.c_str());
    return index < 0 ? nullptr : struct_registry().at(index);
}

// The scalar string's text (a one-element array's element), upper-cased.
std::string upper_string_arg(c_data& value, int32_t position) { return upper_text(*string_arg(value, position)); }

// ---- HEAP_GC and HEAP_FREE ----

int32_t free_kind(c_arg& arg) {
    // Giving neither keyword means the same as giving both: pointers and objects are freed.
    const bool obj = flag(arg, 0);
    const bool ptr = flag(arg, 1);
    if (obj && !ptr) return HEAP_FREE_OBJECTS;
    if (ptr && !obj) return HEAP_FREE_POINTERS;
    return HEAP_FREE_BOTH;
}

// ---- HEAP_REFCOUNT ----

// The count of the heap variable in the slot, and its counting flag changed as asked (-1 leave,
// 0 clear, 1 set); enabled receives the flag's bit.
int32_t refcount_of(c_heap& heap, uint32_t slot, int32_t change, int32_t& enabled) {
    // The flag is read after the change, so the caller learns the new state. It is reported as the
    // bit itself, 16 when counting is on and 0 when off, not as 1.
    s_heap_slot& s = heap.slot(slot);
    if (change == 0) heap.disable_refcount_slot(slot);
    else if (change == 1) heap.enable_refcount_slot(slot);
    enabled = int32_t(s.flags & HEAP_COUNTED);
    return s.count;
}

// Searches pointers and objects alike, since a bare id does not say which it names. Ids are
// unsigned in the heap, so a negative argument stands for the upper half of the range: -1 matches
// id 4294967295.
uint32_t slot_carrying(c_heap& heap, int32_t id) {
    // Free slots carry id 0, so without this test the search would return the first free slot as a
    // match.
    if (id == 0) return 0;
    for (uint32_t s = 1; s < heap.slot_count(); ++s)
        if (heap.slot(s).id == uint32_t(id)) return s;
    return 0;
}

}  // namespace

// ---- PTR_NEW ----

void sf_ptr_new(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_PTR_NEW");
    c_heap& heap = heap_of(arg);
    c_data* value = arg.n_args > 0 ? &follow(arg.args[0]) : nullptr;
    // No value and no allocate_heap gives the null pointer. An argument that is present but
    // undefined goes on and still creates a heap variable.
    if (!value && !flag(arg, 0)) {
        arg.result->set_pointer(0, 0);
        return;
    }
    s_heap_handle h{};
    // The new variable holds !NULL and keeps it when there is no defined value to store.
    heap.new_pointers(1, &h);
    s_scoped_cell made_cell;
    c_data& made = made_cell.cell;
    made.set_pointer(h.slot, h.id);
    if (value && value->is_defined()) {
        // Heap cells never move, so this reference stays good while the value is stored.
        c_data& target = heap.cell(h.slot);
        // With no_copy, or for a temporary, the contents are taken over instead of copied; no_copy
        // therefore takes them out of the caller's own variable.
        if (flag(arg, 1) || value->is_temp()) target.move(*value);
        else target.assign(*value);
        if (target.is_array() && target.dims) target.dims->trim_trailing_ones();
    }
    arg.result->move(made);
}

// ---- PTR_VALID, OBJ_VALID and the pointer static methods ----

void sf_ptr_valid(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_PTR_VALID");
    handle_valid(arg, POINTER);
}

void sf_obj_valid(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_OBJ_VALID");
    handle_valid(arg, OBJREF);
}

void sf_vuv_pointer_valid(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_POINTER::VALID");
    handle_valid(arg, POINTER);
}

// Unlike the general validity routine, this one answers a truth value in the argument's shape for
// any type: whatever is not a pointer gives zeros.
void sf_vuv_variable_ptrvalid(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_VARIABLE::PTRVALID");
    c_heap& heap = heap_of(arg);
    c_data& value = follow(arg.args[0]);
    s_scoped_cell out_cell;
    c_data& out = out_cell.cell;
    make_like(out, BYTE, value);
    if (value.is_defined() && value.type() == POINTER) {
        auto* bytes = static_cast<uint8_t*>(out.address());
        for (int64_t i = 0; i < value.n_elements(); ++i) bytes[i] = heap.holds_pointer(handle_at(value, i)) ? 1 : 0;
    }
    arg.result->move(out);
}

void sf_vuv_pointer_ptrtype(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_POINTER::PTRTYPE");
    c_heap& heap = heap_of(arg);
    c_data& value = follow(arg.args[0]);
    s_scoped_cell out_cell;
    c_data& out = out_cell.cell;
    make_like(out, LONG, value);
    if (value.is_defined() && value.type() == POINTER) {
        auto* codes = static_cast<int32_t*>(out.address());
        for (int64_t i = 0; i < value.n_elements(); ++i) {
            const s_heap_handle h = handle_at(value, i);
            // The type is read from the variable pointed to, and only once the handle has proved
            // live. Null and stale pointers give 0.
            codes[i] = heap.holds_pointer(h) ? type_table[heap.cell(h.slot).type()].lang_code : 0;
        }
    }
    arg.result->move(out);
}

// ---- PTR_FREE ----

void sp_ptr_free(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_PTR_FREE");
    c_heap& heap = heap_of(arg);
    // Every argument is checked before anything is freed.
    for (int32_t a = 0; a < arg.n_args; ++a)
        if (follow(arg.args[a]).type() != POINTER || !follow(arg.args[a]).is_defined()) raise_error_arg(E_INVPTR, a + 1);
    // This frees at once, whatever the reference count, so other pointers to the same variable
    // become stale.
    for (int32_t a = 0; a < arg.n_args; ++a) {
        c_data& value = follow(arg.args[a]);
        for (int64_t i = 0; i < value.n_elements(); ++i) {
            const s_heap_handle h = handle_at(value, i);
            // Null and stale handles are passed over without an error. That also covers a pointer
            // given twice: the first pass frees the variable, and the second no longer finds its
            // id.
            if (heap.holds_pointer(h)) heap.free_pointer_slot(h.slot);
        }
    }
}

// ---- OBJ_NEW and OBJ_DESTROY ----

void sf_obj_new(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_OBJ_NEW");
    if (arg.n_args == 0) {
        arg.result->set_null_objref();
        return;
    }
    c_machine& m = machine_of(arg);
    const c_string<32>* class_text = string_arg(follow(arg.args[0]), 1);
    s_forwarded_args forwarded;
    // The class name is taken off the front: a call with three arguments forwards two, starting at
    // the second.
    forwarded.positional = arg.args + 1;
    forwarded.npos = arg.n_args - 1;
    // Keywords are forwarded only when the caller's call is known and at least one was given;
    // otherwise the keyword count is set to 0 to match the null call.
    forwarded.call = arg.caller && arg.n_keywords > 0 ? arg.caller : nullptr;
    forwarded.keywords = arg.keywords;
    forwarded.nkw = forwarded.call ? arg.n_keywords : 0;
    forwarded.result = arg.result;
    create_object_by_call(m, std::string_view(class_text->text(), class_text->length()), forwarded);
}

void sp_obj_destroy(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_OBJ_DESTROY");
    if (arg.n_args == 0) return;
    c_data& objects = follow(arg.args[0]);
    if (!objects.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (objects.type() != OBJREF) raise_error_arg(E_OBJ, 1);
    c_heap& heap = heap_of(arg);
    c_machine& m = machine_of(arg);
    // CLEANUP may run code that reuses the frame: temporaries move into cells of our own first.
    const int32_t n_rest = arg.n_args - 1;
    // Cells are made for all further arguments, but only those for temporaries are filled. The
    // entries of rest point either here or at the caller's variable, so the array has to outlive
    // every CLEANUP call below.
    std::unique_ptr<c_data[]> owned(new c_data[size_t(std::max(n_rest, 1))]);
    std::vector<c_data*> rest(size_t(std::max(n_rest, 0)));
    for (int32_t i = 0; i < n_rest; ++i) {
        c_data& v = follow(arg.args[i + 1]);
        if (v.is_temp()) {
            owned[size_t(i)].move(v);
            rest[size_t(i)] = &owned[size_t(i)];
        } else {
            rest[size_t(i)] = &v;
        }
    }
    // Clears the cells on return and on error alike. The guard is declared after the array, so it
    // runs before the array is freed.
    struct s_owned_guard {
        c_data* cells;
        int32_t n;
        ~s_owned_guard() {
            for (int32_t i = 0; i < n; ++i) cells[i].undef();
        }
    } owned_guard{owned.get(), n_rest};
    // The keywords given, by name, for CLEANUP.
    std::vector<const char*> keyword_names;
    std::vector<c_data*> keyword_cells;
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        // Gaps are dropped from both vectors together, so a name and its cell keep the same index,
        // which the CLEANUP call relies on.
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        keyword_names.push_back(arg.keyword_names[k]);
        keyword_cells.push_back(arg.keywords[k]);
    }
    // The handles are copied first: CLEANUP may change the argument.
    std::vector<s_heap_handle> handles(size_t(objects.n_elements()));
    for (size_t i = 0; i < handles.size(); ++i) handles[i] = handle_at(objects, int64_t(i));
    for (const s_heap_handle h : handles) {
        // Skips null and stale handles, duplicates already destroyed, and objects whose CLEANUP
        // has already been called. A CLEANUP method that destroys its own object ends up here and
        // does nothing; the outer call frees it afterwards.
        if (!heap.holds_object(h) || (heap.slot(h.slot).flags & HEAP_CLEANED)) continue;
        c_data& instance = heap.cell(h.slot);
        if (!instance.is_defined()) raise_error_cell(E_UNDEF, &instance);
        if (instance.type() != STRUCT || !instance.desc()) raise_error_cell(E_STRUCT, &instance);
        // Zero or less means the class has no CLEANUP method, and the object is freed directly.
        const int32_t cleanup = m.find_cleanup_method(instance.desc());
        if (cleanup > 0) {
            // Arguments CLEANUP cannot take fail the call before the object is marked, so a
            // later OBJ_DESTROY still destroys it.
            if (!keyword_names.empty())
                check_call_binding(m, cleanup, routine_kind_procedure, n_rest + 1, keyword_names.data(),
                                   int32_t(keyword_names.size()));
            // The flag goes up before the call, so neither a nested destroy nor a queued release
            // can start CLEANUP on this object a second time.
            heap.slot(h.slot).flags |= HEAP_CLEANED;
            c_data self;
            self.set_storage_kind(STORAGE_CALLBACK);
            self.set_objref(h.slot, h.id);
            struct s_self_guard {
                c_heap& heap;
                c_data& self;
                ~s_self_guard() {
                    heap.pop_root();
                    self.undef();
                }
            };
            // The garbage collector passes over an object marked as cleaned, but not over what the
            // object refers to. With self as a root, a collection during CLEANUP still reaches
            // those variables and keeps them.
            heap.push_root(&self);
            // The guard pops the newest root without looking at which it is, so it must follow the
            // push directly, and roots added during the call must be gone by the time it ends.
            s_self_guard guard{heap, self};
            // A failing CLEANUP ends the loop here: this object keeps its flag, the rest stay.
            m.call_method_procedure(cleanup, self, n_rest, rest.data(), int32_t(keyword_names.size()),
                                    keyword_names.data(), keyword_cells.data());
            // CLEANUP may have freed the object, and a new one may hold the slot; the id in the
            // handle tells them apart.
            if (heap.holds_object(h)) heap.free_object_slot(h.slot);
        } else {
            heap.free_object_slot(h.slot);
        }
    }
}

// ---- OBJ_CLASS, OBJ_ISA, OBJ_HASMETHOD ----

void sf_obj_class(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_OBJ_CLASS");
    c_data* count = keyword(arg, 0);
    const bool superclass = flag(arg, 1);
    c_struct_registry& registry = struct_registry();
    s_scoped_cell out_cell;
    c_data& out = out_cell.cell;
    int64_t n = 1;
    c_struct_desc* cls = nullptr;
    if (arg.n_args == 0) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < registry.table.size; ++i) {
            c_struct_desc* d = registry.at(i);
            // Registry entries may be null, and those without the used flag are not reported as
            // classes.
            if (d && (d->flags & STRUCT_USED)) names.push_back(name_of(*d));
        }
        // The registry is walked by index, so the names need sorting to come out in alphabetical
        // order.
        std::sort(names.begin(), names.end());
        set_string_vector(out, names);
        if (arg_is_variable(count)) count->set_long(int32_t(names.size()));
        arg.result->move(out);
        return;
    }
    c_data& value = follow(arg.args[0]);
    if (value.type() == STRING && value.is_defined()) {
        const std::string upper = upper_string_arg(value, 1);
        // An empty name is no error: cls stays null and the answer is an empty string. A name that
        // is not registered raises.
        if (!upper.empty()) {
            cls = structure_named(upper);
            if (!cls) raise_error_text(E_INTERN, upper.c_str());
        }
    } else if (value.type() == OBJREF && value.is_defined()) {
        // The handle is read straight from the cell on the next line, which holds for a true
        // scalar but not for an array.
        check_true_scalar(value, 1);
        const s_heap_handle h = value.value.handle;
        // The null object gives an empty string, while a stale handle raises in heap_get_slot.
        if (h.id != 0) {
            c_data& instance = heap_get_slot(heap_of(arg), h.slot, h.id, 1);
            // An object still holding !NULL has no class yet and is answered like the null object.
            cls = instance.is_scalar() && instance.type() == STRUCT ? instance.desc() : nullptr;
        }
    } else {
        raise_error_arg(E_INVTYPE, 1);
    }
    if (!cls) {
        out.set_empty_string();
    } else if (superclass) {
        std::vector<std::string> names;
        // Lists the entries flagged as direct parents, in table order rather than sorted. An entry
        // whose index has no structure is left out.
        for (const s_superclass_entry& e : cls->superclasses)
            if (e.direct)
                if (c_struct_desc* parent = registry.at(e.index)) names.push_back(name_of(*parent));
        set_string_vector(out, names);
        n = int64_t(cls->superclasses.size);
    } else {
        set_string(out, name_of(*cls));
    }
    if (arg_is_variable(count)) count->set_long(int32_t(n));
    arg.result->move(out);
}

void sf_obj_isa(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_OBJ_ISA");
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined() || (value.type() != OBJREF && value.type() != STRING)) raise_error_arg(E_INVTYPE, 1);
    // An unknown class name is no error. The index is negative, the loop below does not run, and
    // all answers stay 0.
    const int64_t wanted = class_index_by_name(upper_string_arg(follow(arg.args[1]), 2).c_str());
    c_struct_registry& registry = struct_registry();
    c_heap& heap = heap_of(arg);
    s_scoped_cell out_cell;
    c_data& out = out_cell.cell;
    make_like(out, BYTE, value);
    auto* bytes = static_cast<uint8_t*>(out.address());
    const int64_t n = value.n_elements();
    for (int64_t i = 0; wanted >= 0 && i < n; ++i) {
        int64_t cls = -1;
        if (value.type() == OBJREF) {
            // Null and stale objects give 0 here, whereas OBJ_CLASS raises for a stale one and
            // OBJ_HASMETHOD for both.
            if (c_struct_desc* d = heap.object_class(handle_at(value, i))) cls = d->id;
        } else {
            // A string element is taken as a class name, so inheritance can be tested without an
            // object.
            s_scoped_cell e;
            if (value.is_array()) get_element(value, i, e.cell);
            else e.cell.assign(value);
            cls = class_index_by_name(upper_text(*e.cell.string_object()).c_str());
        }
        // inherits_struct needs somewhere to put an offset; only its yes or no is used.
        int64_t offset = 0;
        bytes[i] = cls >= 0 && registry.inherits_struct(cls, wanted, offset) ? 1 : 0;
    }
    arg.result->move(out);
}

void sf_obj_hasmethod(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_OBJ_HASMETHOD");
    c_data& objects = follow(arg.args[0]);
    if (!objects.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (objects.type() != OBJREF) raise_error_arg(E_OBJ, 1);
    c_data& methods = follow(arg.args[1]);
    check_string(methods, 2);
    std::vector<const char*> names;
    for (int64_t k = 0; k < methods.n_elements(); ++k) {
        s_scoped_cell e;
        if (methods.is_array()) get_element(methods, k, e.cell);
        else e.cell.assign(methods);
        const std::string upper = upper_text(*e.cell.string_object());
        // The vector keeps bare pointers, so they must come from the symbol table: the local
        // string is gone at the end of this pass.
        names.push_back(global_symbols->intern(upper.data(), uint32_t(upper.size()), true));
    }
    c_heap& heap = heap_of(arg);
    c_machine& m = machine_of(arg);
    const int64_t n = objects.n_elements();
    std::vector<uint8_t> found(size_t(n), 0);
    for (int64_t i = 0; i < n; ++i) {
        const s_heap_handle h = handle_at(objects, i);
        // One null or stale object fails the whole call, and no partial answer is stored.
        c_data& instance = heap_get_slot(heap, h.slot, h.id, 1);
        if (!instance.is_scalar() || instance.type() != STRUCT || !instance.desc()) continue;
        const int32_t cls = int32_t(instance.desc()->id);
        // An object answers 1 only if it has every method named, as a function or as a procedure.
        // For two objects and the methods A and B, an object with A alone gets 0, and the result
        // has two elements, not four.
        bool all = true;
        for (const char* method : names) {
            // What is compiled answers first: a search for the other kind would compile the
            // method's file again, under a method that may be running.
            if (known_method(m, cls, method, routine_kind_function) > 0) continue;
            if (known_method(m, cls, method, routine_kind_procedure) > 0) continue;
            int32_t inherited = 0;
            if (m.find_method(cls, method, routine_kind_function, inherited, true) > 0) continue;
            if (m.find_method(cls, method, routine_kind_procedure, inherited, true) > 0) continue;
            all = false;
            break;
        }
        found[size_t(i)] = all ? 1 : 0;
    }
    s_scoped_cell out_cell;
    c_data& out = out_cell.cell;
    // A one-element array of objects also answers with a scalar.
    if (n == 1) {
        out.set_byte(found[0]);
    } else {
        make_like(out, BYTE, objects);
        std::memcpy(out.address(), found.data(), found.size());
    }
    arg.result->move(out);
}

// ---- HEAP_FREE, HEAP_GC, HEAP_REFCOUNT, HEAP_SAVE, HEAP_NOSAVE ----

void sp_heap_free(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_HEAP_FREE");
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    // Selects what can be reached from the value: its own pointers and objects, then further down
    // only what pointers lead to.
    heap_free_core(heap_of(arg), &value, free_kind(arg), flag(arg, 2));
}

void sp_heap_gc(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_HEAP_GC");
    // The null value makes free_core mark from the session's roots and select what was not
    // reached.
    heap_free_core(heap_of(arg), nullptr, free_kind(arg), flag(arg, 2));
}

void sf_heap_refcount(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HEAP_REFCOUNT");
    c_heap& heap = heap_of(arg);
    const int32_t which = routine_args::exclusive_keyword_pair(arg, 0, 1);
    // Turns the keyword found into a change code: the first (disable) into 0, the second (enable)
    // into 1, and neither into -1, which leaves the setting alone.
    const int32_t change = which == 1 ? 0 : (which == 2 ? 1 : -1);
    c_data* is_enabled = keyword(arg, 2);
    if (arg.n_args == 0) {
        // Without an argument the switch applies to the whole heap: at 0 a last release only
        // counts down and frees nothing. The flags of single variables are untouched.
        if (change >= 0) heap.auto_release = uint8_t(change);
        if (arg_is_variable(is_enabled)) is_enabled->set_long(heap.auto_release ? 1 : 0);
        arg.result->set_long(1);
        return;
    }
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    const int32_t type = value.type();
    if (type != POINTER && type != OBJREF && !type_has(type, TYPE_INTEGER)) raise_error_arg(E_INVTYPE, 1);
    const int64_t n = value.n_elements();
    s_scoped_cell counts_cell, flags_cell;
    c_data& counts = counts_cell.cell;
    c_data& flags = flags_cell.cell;
    make_like(counts, LONG, value);
    make_like(flags, LONG, value);
    auto* count_out = static_cast<int32_t*>(counts.address());
    auto* flag_out = static_cast<int32_t*>(flags.address());
    c_byte_buffer scratch;
    // Integers are taken as heap ids and may name either kind of variable. For handles ids stays
    // null, which is how the loop tells the two cases apart.
    const int32_t* ids = type_has(type, TYPE_INTEGER) ? static_cast<const int32_t*>(data_as_type(value, LONG, scratch, 0)) : nullptr;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t slot = 0;
        if (ids) {
            slot = slot_carrying(heap, ids[i]);
        } else {
            const s_heap_handle h = handle_at(value, i);
            if (holds_kind(heap, h, type)) slot = h.slot;
        }
        // Slot 0 means nothing was found; the count and the flag of that element then stay 0.
        if (slot) count_out[i] = refcount_of(heap, slot, change, flag_out[i]);
    }
    scratch.release();
    if (arg_is_variable(is_enabled)) is_enabled->move(flags);
    arg.result->move(counts);
}

// This call and the next are accepted and have no effect on the heap.
void sp_heap_save(c_arg&) {}

void sp_heap_nosave(c_arg&) {}

}  // namespace tl
