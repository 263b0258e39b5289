/*
 * Implements a container of heap handles whose elements are all pointers or all objects, kept in a
 * c_container attached to the object. INIT creates that storage, ADD fixes the element type with
 * the first value, and CLEANUP detaches the storage and destroys what it held. While element_type
 * is 16 no type has been fixed. REMOVE hands each handle it takes out to release_element, whereas
 * GET adds a reference to each handle it returns, so the caller's copy and the container's are
 * counted apart.
 */
#include "objects/vuv_container.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/class_def.h"
#include "objects/flat_handles.h"
#include "objects/handle_container.h"
#include "objects/heap.h"

#include <cstring>
#include <string>
#include <vector>

namespace tl {

// The order of the names is the index the methods use: in GET, flag(arg, 0) is all and
// keyword(arg, 4) is position. A name inserted in the middle shifts the numbers below. Errors name
// keyword k as -(k + 1), so position is -5 in GET and -2 in REMOVE.
const char* const kw_container_add[] = {"position", nullptr};
const char* const kw_container_get[] = {"all", "count", "isa", "null", "position", nullptr};
const char* const kw_container_iscontained[] = {"position", nullptr};
const char* const kw_container_remove[] = {"all", "position", nullptr};

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

// Raises when there is no heap, so callers can use the reference without a test.
c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

// Uses the pointer without a null test, so the object must have its storage. INIT and CLEANUP call
// container_get with true instead and do test, as they must cope with an object that has none.
c_container& self_container(c_arg& arg) {
    return *static_cast<c_container*>(container_get(follow(arg.args[0]), false));
}

bool given(const c_data* keyword_cell) { return keyword_cell && keyword_cell->is_defined(); }

void set_count(c_data& out, int64_t n) {
    // 2147483647 is the largest 32-bit LONG: that count is still a LONG, and one more makes it
    // 64-bit.
    if (n > 2147483647) out.set_long64(n);
    else out.set_long(int32_t(n));
}

void write_count(c_data* keyword_cell, int64_t n) {
    // Callers pass the keyword as they got it; a count is stored only where there is a variable to
    // receive it.
    if (arg_is_variable(keyword_cell)) set_count(*keyword_cell, n);
}

// The handles of a value of a handle type, in element order.
std::vector<s_heap_handle> handles_of(c_data& value) {
    std::vector<s_heap_handle> out(static_cast<size_t>(value.n_elements()));
    // Copies the raw handles, so a loop over them does not depend on the cell any more. No
    // references are added by this; whoever keeps a handle must count it.
    if (!out.empty()) std::memcpy(static_cast<void*>(out.data()), value.address(), out.size() * sizeof(s_heap_handle));
    return out;
}

// A defined POINTER or OBJREF argument 2.
c_data& handle_argument(c_arg& arg) {
    c_data& value = follow(arg.args[1]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 2);
    if (!type_has(value.type(), TYPE_HANDLE)) raise_error_arg(E_PTROBJ, 2);
    return value;
}

// Positions read as ULONG.
std::vector<uint32_t> positions_of(c_data& value, int32_t position) {
    if (!type_has(value.type(), TYPE_NUMERIC)) raise_error_arg(E_NUM, position);
    // The conversion goes into a cell of its own, so the caller's variable keeps its type and
    // value.
    s_scoped_cell converted;
    convert_value_into(value.type(), value, ULONG, converted.cell);
    std::vector<uint32_t> out(static_cast<size_t>(converted.cell.n_elements()));
    std::memcpy(out.data(), converted.cell.address(), out.size() * sizeof(uint32_t));
    return out;
}

// Handles into result: one a scalar, several an array of the element type; each gains a reference.
void handles_result(c_data& result, int32_t type, const std::vector<s_heap_handle>& handles) {
    c_heap& h = heap();
    s_scoped_cell out;
    if (handles.size() == 1) {
        if (type == POINTER) out.cell.set_pointer(handles[0].slot, handles[0].id);
        else out.cell.set_objref(handles[0].slot, handles[0].id);
    } else {
        out.cell.make_vector(type, int64_t(handles.size()), false);
        std::memcpy(out.cell.address(), handles.data(), handles.size() * sizeof(s_heap_handle));
    }
    // The memcpy above counts nothing, so each handle gets its reference here, before the cell
    // becomes the result. Without it, releasing the result would give up a reference that belongs
    // to the container. A handle picked twice gains two.
    for (const s_heap_handle x : handles) h.add_ref_object(x);
    result.move(out.cell);
}

void empty_answer(c_data& result, bool null) {
    // The number -1 cannot be mistaken for an element, since elements are handles; the null
    // keyword asks for null instead.
    if (null) result.set_null();
    else result.set_long(-1);
}

// Objects valid and of one of the classes, or inheriting one.
bool is_of_classes(s_heap_handle handle, const std::vector<int64_t>& classes) {
    c_heap& h = heap();
    if (!h.holds_object(handle)) return false;
    c_struct_desc* desc = h.object_class(handle);
    if (!desc) return false;
    for (int64_t cls : classes) {
        int64_t offset = 0;
        // A negative class index is passed over, and an empty list of classes matches nothing.
        if (cls >= 0 && struct_registry().inherits_struct(desc->id, cls, offset)) return true;
    }
    return false;
}

void release_element(s_heap_handle h) { heap().release_handle(h); }

// ARRAY_EQUAL(a, b, /QUIET) through the routine table, on a frame of our own.
bool array_equal_quiet(c_machine& m, c_data& a, c_data& b) {
    const char* name = global_symbols->intern_cstr("ARRAY_EQUAL");
    // An index of 0 or less means that the name was not found; that and a missing routine both end
    // in E_NOTIMP.
    const int32_t index = machine_hooks.find_routine(m.session, name, routine_kind_function);
    void* found = index > 0 ? link_hooks.system_routine(m.session, index, routine_kind_function) : nullptr;
    if (!found) raise_error_text(E_NOTIMP, "ARRAY_EQUAL");
    auto* routine = static_cast<c_syscall*>(found);
    // The frame needs a slot for each keyword the routine declares, in its order, null where not
    // given. QUIET is searched by name, so its place in that order does not matter here.
    std::vector<c_data*> keywords(routine->keywords.size, nullptr);
    s_scoped_cell quiet, answer;
    quiet.cell.set_byte(1);
    for (uint64_t k = 0; k < routine->keywords.size; ++k)
        if (std::string(routine->keywords[k], text_length(routine->keywords[k])) == "QUIET") keywords[k] = &quiet.cell;
    c_data* args[] = {&a, &b};
    // The frame only points at args, keywords and the cells, so these locals must stay alive until
    // the entry has returned.
    c_arg frame;
    frame.init();
    frame.n_args = 2;
    frame.args = args;
    frame.n_keywords = int32_t(keywords.size());
    frame.keywords = keywords.data();
    frame.result = &answer.cell;
    frame.heap = global_heap;
    frame.session = m.session;
    frame.machine = &m;
    frame.routine = routine;
    routine->entry()(frame);
    // An answer left undefined counts as not equal.
    return answer.cell.is_defined() && !answer.cell.is_false(c_data::TRUTH_NONZERO);
}

}  // namespace

void sf_vuv_container_init(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_CONTAINER::INIT");
    c_data& self = follow(arg.args[0]);
    if (auto* old = static_cast<c_container*>(container_get(self, true))) {
        // INIT may be called again on a container in use. The old elements are released first,
        // because their handles are read from the storage destroyed next.
        for (int64_t i = 0; i < old->count(); ++i) release_element(old->at(i));
        c_container::destroy(old);
    }
    c_container* storage = c_container::create();
    container_set(self, storage);
    storage->initialised = 1;
    arg.result->set_long(1);
}

void sp_vuv_container_add(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_VUV_CONTAINER::ADD");
    c_container& c = self_container(arg);
    c_data& value = handle_argument(arg);
    // The first value decides between pointers and objects; from then on a value of the other type
    // is refused.
    if (c.element_type == 16) c.element_type = uint32_t(value.type());
    else if (uint32_t(value.type()) != c.element_type) raise_error_arg(E_INVTYPE, 2);
    const std::vector<s_heap_handle> handles = handles_of(value);
    if (c_data* position = keyword(arg, 0); given(position)) {
        if (!type_has(position->type(), TYPE_NUMERIC)) raise_error_arg(E_NUM, -1);
        // One position is needed for each handle, paired by index.
        if (position->n_elements() != value.n_elements()) raise_error(E_SIZE);
        const std::vector<uint32_t> at = positions_of(*position, -1);
        // The inserts run one after another, so a position counts in the list as the earlier
        // inserts left it. An error at the third handle leaves the first two in place.
        for (size_t i = 0; i < handles.size(); ++i)
            naming_argument(-1, [&] { c.insert_handle(at[i], handles[i]); });
        return;
    }
    for (const s_heap_handle h : handles) c.push_handle(h);
}

void sf_vuv_container_count(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_CONTAINER::COUNT");
    set_count(*arg.result, self_container(arg).count());
}

// Three forms in order of precedence: POSITION picks by index, ALL gives everything or what ISA
// lets through, and otherwise the first element is returned. The container itself does not change.
void sf_vuv_container_get(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_CONTAINER::GET");
    c_container& c = self_container(arg);
    const bool all = flag(arg, 0);
    c_data* count = keyword(arg, 1);
    c_data* isa = keyword(arg, 2);
    const bool null = flag(arg, 3);
    c_data* position = keyword(arg, 4);
    const int32_t type = int32_t(c.element_type);
    // Checked ahead of the three forms, so an ISA that is not a string fails even where it would
    // not be used.
    if (given(isa) && isa->type() != STRING) raise_error_arg(E_STRING, -3);
    if (given(position)) {
        if (all) raise_keyword_clash("ALL", "POSITION");
        const std::vector<uint32_t> at = positions_of(*position, -5);
        std::vector<s_heap_handle> picked;
        for (const uint32_t p : at) {
            // Positions are unsigned and widened to 64 bits before the comparison: with 3 elements
            // 0 to 2 pass, and 4294967295 is refused instead of turning into -1.
            if (int64_t(p) >= c.count()) raise_error_arg(E_RANGE, -5);
            picked.push_back(c.at(p));
        }
        write_count(count, int64_t(picked.size()));
        handles_result(*arg.result, type, picked);
        return;
    }
    if (all) {
        std::vector<s_heap_handle> picked;
        if (given(isa)) {
            // Classes apply to objects only. For a container of pointers picked stays empty, so
            // the count is 0 and the empty answer is returned.
            if (type == OBJREF) {
                std::vector<int64_t> classes;
                const auto* names = static_cast<const c_string<32>*>(isa->address());
                for (int64_t k = 0; k < isa->n_elements(); ++k)
                    classes.push_back(class_index_by_name(std::string(names[k].text(), names[k].length()).c_str()));
                for (int64_t i = 0; i < c.count(); ++i)
                    if (is_of_classes(c.at(i), classes)) picked.push_back(c.at(i));
            }
        } else {
            for (int64_t i = 0; i < c.count(); ++i) picked.push_back(c.at(i));
        }
        write_count(count, int64_t(picked.size()));
        if (picked.empty()) empty_answer(*arg.result, null);
        else handles_result(*arg.result, type, picked);
        return;
    }
    // The first element, while COUNT tells how many there are.
    write_count(count, c.count());
    if (c.count() == 0) empty_answer(*arg.result, null);
    else handles_result(*arg.result, type, {c.at(0)});
}

void sf_vuv_container_iscontained(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_CONTAINER::ISCONTAINED");
    c_container& c = self_container(arg);
    c_data& value = handle_argument(arg);
    c_heap& h = heap();
    std::vector<int32_t> found, where;
    for (const s_heap_handle x : handles_of(value)) {
        // Also ends the search below at the first match, so a handle held twice reports its lower
        // position. A handle no longer valid is not searched for and reports 0, with position -1.
        int32_t at = -1;
        if (h.is_valid(x.slot, x.id))
            for (int64_t i = 0; i < c.count() && at < 0; ++i)
                if (c.at(i).slot == x.slot && c.at(i).id == x.id) at = int32_t(i);
        found.push_back(at >= 0 ? 1 : 0);
        where.push_back(at);
    }
    c_data* position = keyword(arg, 0);
    auto put = [](c_data& out, const std::vector<int32_t>& v, bool scalar) {
        if (scalar) {
            out.set_long(v[0]);
            return;
        }
        s_scoped_cell made;
        made.cell.make_vector(LONG, int64_t(v.size()), true);
        std::memcpy(made.cell.address(), v.data(), v.size() * sizeof(int32_t));
        out.move(made.cell);
    };
    // The shape follows the number of handles, so a one-element array also gets scalar answers.
    const bool scalar = found.size() == 1;
    if (arg_is_variable(position)) put(*position, where, scalar);
    put(*arg.result, found, scalar);
}

void sf_vuv_container_equals(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_VUV_CONTAINER::EQUALS");
    c_container& c = self_container(arg);
    c_machine& m = routine_args::machine_of(arg);
    // Comes before the test for an empty container, so one whose type REMOVE has put back to 16 is
    // refused here and does not answer 0.
    if (c.element_type != POINTER) raise_error_arg(E_INVTYPE, 1);
    c_data& given_value = follow(arg.args[1]);
    if (c.count() == 0 || given_value.is_null()) {
        arg.result->set_byte(0);
        return;
    }
    if (!given_value.is_defined()) raise_error_arg(E_UNDEF, 2);
    s_scoped_cell local;
    c_data* value = &given_value;
    // The value is compared once per element, so a temporary is first moved into a cell owned here
    // that lasts through the loop.
    if (given_value.is_temp()) {
        local.cell.move(given_value);
        value = &local.cell;
    }
    c_heap& h = heap();
    const int64_t n = c.count();
    std::vector<uint8_t> bits(static_cast<size_t>(n), 0);
    for (int64_t i = 0; i < n; ++i) {
        const s_heap_handle x = c.at(i);
        // The byte was preset to 0, so a pointer that is no longer valid counts as not equal and
        // the other results keep their places.
        if (!h.holds_pointer(x)) continue;
        bits[size_t(i)] = array_equal_quiet(m, h.cell(x.slot), *value) ? 1 : 0;
    }
    s_scoped_cell out;
    out.cell.make_vector(BYTE, n, true);
    std::memcpy(out.cell.address(), bits.data(), bits.size());
    arg.result->move(out.cell);
}

void sp_vuv_container_move(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_VUV_CONTAINER::MOVE");
    c_container& c = self_container(arg);
    const uint32_t from = to_u4_strict(follow(arg.args[1]), 2);
    const uint32_t to = to_u4_strict(follow(arg.args[2]), 3);
    // Both positions are checked before anything is taken out, so a bad one leaves the order as it
    // was.
    if (int64_t(from) >= c.count()) raise_error_arg(E_RANGE, 2);
    if (int64_t(to) >= c.count()) raise_error_arg(E_RANGE, 3);
    // The target position counts after the removal: moving 0 to 2 in [A, B, C] leaves [B, C], and
    // inserting A at 2 gives [B, C, A]. The handle is not released in between, as it goes back
    // into the same container.
    const s_heap_handle h = c.take(from);
    flat::insert(c, to, h);
}

void sp_vuv_container_remove(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_VUV_CONTAINER::REMOVE");
    c_container& c = self_container(arg);
    // Leaves before any argument is checked. Past this point there is at least one element, so the
    // default position 0 below exists.
    if (c.count() == 0) return;
    c_data* position = keyword(arg, 1);
    if (flag(arg, 0)) {
        if (given(position)) raise_keyword_clash("ALL", "POSITION");
        while (c.count() > 0) release_element(c.take(uint64_t(c.count() - 1)));
        // With the type back at 16 the next ADD may choose pointers or objects anew. The loop
        // above takes each handle out before releasing it, so the list does not hold one already
        // given up.
        c.element_type = 16;
        return;
    }
    if (arg.n_args > 1) {
        c_data& value = follow(arg.args[1]);
        if (value.is_null()) return;
        if (!value.is_defined()) raise_error_arg(E_UNDEF, 2);
        // A value of the other type cannot be in the container, so there is nothing to remove and
        // no error.
        if (uint32_t(value.type()) != c.element_type) return;
        // Scanning from the back means that taking out element i shifts only those already looked
        // at, so every duplicate is found.
        for (const s_heap_handle x : handles_of(value))
            for (int64_t i = c.count(); i-- > 0;)
                if (c.at(i).id == x.id) release_element(c.take(uint64_t(i)));
        return;
    }
    // With neither a value nor POSITION, the first element is removed.
    uint64_t p = 0;
    if (given(position)) {
        if (!position->is_scalar()) raise_error_arg(E_SCALAR, -2);
        if (!type_has(position->type(), TYPE_NUMERIC)) raise_error_arg(E_NUM, -2);
        p = to_u4_strict(*position, -2);
        if (int64_t(p) >= c.count()) raise_error_arg(E_RANGE, -2);
    }
    release_element(c.take(p));
}

void sp_vuv_container_cleanup(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_VUV_CONTAINER::CLEANUP");
    c_data& self = follow(arg.args[0]);
    auto* storage = static_cast<c_container*>(container_get(self, true));
    if (!storage) return;
    c_heap& h = heap();
    // Every element goes, whatever other references it has.
    const std::vector<s_heap_handle> elements(storage->array + storage->first, storage->array + storage->end);
    // The type and the handles are copied out and the storage is detached before the first element
    // is destroyed. Cleanup code that reaches this object then finds no storage, not one that is
    // half gone.
    const bool objects = storage->element_type == OBJREF;
    container_set(self, nullptr);
    c_container::destroy(storage);
    for (const s_heap_handle x : elements) {
        // Destroying an earlier element may have freed this one too, and a duplicate is already
        // gone at its second turn, so each handle is tested when its turn comes.
        if (!h.is_valid(x.slot, x.id)) continue;
        if (objects) {
            if (!h.holds_object(x)) continue;
            // An object already marked HEAP_CLEANED does not have its cleanup called again. That
            // call may free the object itself, which is why the next line asks again before
            // freeing the slot.
            if (!(h.slot(x.slot).flags & HEAP_CLEANED)) h.call_cleanup(x.slot, x.id, 0);
            if (h.holds_object(x) && !(h.slot(x.slot).flags & HEAP_FREEING)) h.free_object_slot(x.slot);
        } else if (h.holds_pointer(x)) {
            h.free_pointer_slot(x.slot);
        }
    }
}

}  // namespace tl
