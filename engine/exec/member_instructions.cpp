// s.tag, s.(i), s.tag = w and s.(i) = w (90, 91, 104, 105), the variable attributes, and the
// object rules that the member chains share.
#include "exec/member_instructions.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/control_instructions.h"
#include "exec/machine.h"
#include "exec/member_instructions_internal.h"
#include "exec/run_loop.h"
#include "objects/container_subscripts.h"
#include "objects/heap.h"
#include "objects/native_assign.h"
#include "objects/visible_tags.h"
#include "ops/driver_helpers.h"
#include "session/predefined_structs.h"

#include <cstring>
#include <vector>

namespace tl {

// ---- shared rules ----

namespace member_detail {

// Resolves a reference operand to the cell it refers to; other cells come back unchanged. Results
// go through this alone, so an associative cell is refused only where prepared is used.
c_data& follow(c_data& cell) { return cell.is_ref() ? *follow_reference(&cell) : cell; }

// Operand entry check of the four tag instructions. position is the operand number put in the
// error: 1 for the structure or object, 2 for a tag number, 5 for a stored value.
c_data& prepared(c_data& cell, int32_t position) {
    c_data& c = follow(cell);
    if (c.is_assoc()) raise_error_arg(E_NOASSOC, position);
    return c;
}

// A read-only system variable names itself, as a plain store into it does.
void refuse_read_only(const c_data& target) {
    // Both conditions are needed: a FIXVAL flag on a cell outside system variable storage does not
    // stop the store here.
    if (target.storage_kind() == STORAGE_SYSVAR && (target.flags & c_data::FIXVAL))
        require_writable(const_cast<c_data&>(target));
}

bool is_structure(const c_data& c) { return c.is_defined() && c.type() == STRUCT; }
bool is_object(const c_data& c) { return c.is_defined() && c.type() == OBJREF; }

// Turns a single object reference into the heap cell it names. The count is tested first because
// the data is then read as exactly one handle. Without a heap no lookup is possible, so id 0
// raises E_NULLOBJ and any other id E_INVOBJ.
c_data& object_instance(c_machine& m, c_data& object, int32_t position) {
    if (object.n_elements() != 1) raise_error_arg(E_SCALAR, position);
    const s_heap_handle h = *static_cast<const s_heap_handle*>(object.address());
    if (!m.heap) raise_error_arg(h.id == 0 ? E_NULLOBJ : E_INVOBJ, position);
    return m.heap->get_slot(h.slot, h.id, position);
}

namespace {

// True when the instance's class is root or has it among its ancestors, as the struct registry
// judges. A negative root, a cell that is not a structure and a descriptor with a negative id all
// answer false before the registry is asked. The offset is required by the call and dropped.
bool inherits(const c_data& instance, int64_t root) {
    if (root < 0 || !is_structure(instance) || !instance.desc()) return false;
    const int64_t index = instance.desc()->id;
    int64_t offset = 0;
    return index >= 0 && struct_registry().inherits_struct(index, root, offset);
}

}  // namespace

bool is_dictionary(const c_data& instance) { return inherits(instance, builtin_classes.dictionary); }

void raise_no_dictionary(const char* name) {
    (void)name;
    raise_error_text(E_INTERN, "dictionary members");
}

// Decides how a member of an object may be reached. Code running as a method of the instance's
// class gets ACCESS_DIRECT. Other code gets ACCESS_PROPERTY if the caller allows properties and
// the class inherits from the object class; otherwise E_ACCESS is raised. With properties false,
// the only normal return is therefore ACCESS_DIRECT.
e_access object_access(c_machine& m, const c_data& instance, bool properties) {
    const c_struct_desc* d = instance.desc();
    if (d && d->id >= 0 && m.is_method_of_class(int32_t(d->id))) return ACCESS_DIRECT;
    if (properties && inherits(instance, struct_registry().object_class_index)) return ACCESS_PROPERTY;
    raise_error_arg(E_ACCESS, 1);
}

}  // namespace member_detail

// ---- variable attributes ----

int32_t attribute_code(const char* name) {
    // The order is fixed: a name's index plus one is the code that eval_attribute switches on, so
    // DIM is 1 and TYPENAME is 6. Code 0 means no attribute.
    static constexpr const char* names[] = {"DIM", "LENGTH", "NDIM", "TNAME", "TYPECODE", "TYPENAME"};
    if (!name) return 0;
    const size_t n = std::strlen(name);
    // DIM is the shortest name and TYPECODE and TYPENAME the longest, so other lengths skip the
    // comparisons. The match is exact, including case.
    if (n < 3 || n > 8) return 0;
    for (int32_t i = 0; i < 6; ++i)
        if (std::strcmp(name, names[i]) == 0) return i + 1;
    return 0;
}

namespace {

// Boolean is asked of the cell first, because it is a property of the cell and not read from the
// type table.
const char* type_name_of(const c_data& v) {
    if (v.is_boolean()) return "BOOLEAN";
    return type_table[v.type()].name;
}

void put_text(c_data& r, const char* text) { r.set_string(text, uint32_t(std::strlen(text))); }

// 2147483647 still gives a LONG; 2147483648 gives a LONG64.
void put_count(c_data& r, int64_t n) {
    if (n > 0x7fffffff) r.set_long64(n);
    else r.set_long(int32_t(n));
}

void put_struct_name(c_data& r, c_struct_desc* d) {
    if (!d || d->is_anonymous()) {
        put_text(r, "ANONYMOUS");
        return;
    }
    const c_string<32>& n = d->name_text();
    r.set_string(n.text(), uint32_t(n.length()));
}

}  // namespace

// The extents an object's class answers for SIZE; none when it counts as a scalar.
std::vector<int64_t> object_extents(c_machine& m, const c_data& object) {
    std::vector<int64_t> extents;
    // An empty vector is the answer for "scalar", both when no object_size hook is installed and
    // when the hook returns false.
    if (!control_hooks.object_size) return extents;
    s_scoped_cell answer;
    if (!control_hooks.object_size(m, const_cast<c_data&>(object), answer.cell)) return extents;
    const int64_t n = answer.cell.n_elements();
    const char* at = static_cast<const char*>(answer.cell.address());
    const int64_t size = type_table[answer.cell.type()].size;
    for (int64_t k = 0; k < n; ++k) {
        int64_t e = 0;
        // The hook may answer in another integer width or type, so each element is converted to
        // LONG64 before use.
        convert_element(answer.cell.type(), at + k * size, LONG64, &e);
        extents.push_back(e);
    }
    return extents;
}

// DIM, LENGTH and NDIM of a scalar object, as SIZE and N_ELEMENTS see it.
void object_attribute(c_machine& m, const c_data& v, int32_t code, c_data& r) {
    const std::vector<int64_t> extents = object_extents(m, v);
    // Starting at 1 makes an object without extents count as one element. Extents 3 and 4 give
    // LENGTH 12, NDIM 2 and DIM [3, 4]; no extents give LENGTH 1, NDIM 0 and DIM 0.
    int64_t count = 1;
    bool wide = false;
    for (const int64_t e : extents) {
        count *= e;
        wide = wide || e > 0x7fffffff;
    }
    if (code == 2) {
        put_count(r, count);
    } else if (code == 3) {
        r.set_long(int32_t(extents.size()));
    } else if (extents.empty()) {
        r.set_long(0);
    } else {
        // One extent above 2147483647 makes the whole vector LONG64, since its elements share one
        // type.
        r.make_vector(wide ? LONG64 : LONG, int64_t(extents.size()), false);
        for (size_t k = 0; k < extents.size(); ++k) {
            if (wide) static_cast<int64_t*>(r.address())[k] = extents[k];
            else static_cast<int32_t*>(r.address())[k] = int32_t(extents[k]);
        }
    }
}

void eval_attribute(c_machine& m, const c_data& v, int32_t code, c_data& r) {
    // Only a scalar object reference asks its class for DIM, LENGTH and NDIM. An array of
    // references is measured by its own dimensions below, and the type attributes (4 to 6) never
    // ask the class for a size.
    if (code >= 1 && code <= 3 && v.is_scalar() && v.type() == OBJREF) {
        object_attribute(m, v, code, r);
        return;
    }
    const bool array = v.is_array();
    const bool defined = v.is_defined();
    switch (code) {
    case 1:  // DIM
        if (!array && defined && v.type() == STRUCT) {
            // As SIZE gives a scalar structure's dimensions: one of extent 1.
            r.make_vector(LONG, 1, false);
            static_cast<int32_t*>(r.address())[0] = 1;
        } else if (!array) {
            r.set_long(0);
        } else {
            const c_dims& d = *v.dims;
            bool wide = false;
            for (uint32_t k = 0; k < d.n_dims; ++k) wide = wide || d.extent(k) > 0x7fffffff;
            r.make_vector(wide ? LONG64 : LONG, d.n_dims, false);
            for (uint32_t k = 0; k < d.n_dims; ++k) {
                if (wide) static_cast<int64_t*>(r.address())[k] = d.extent(k);
                else static_cast<int32_t*>(r.address())[k] = int32_t(d.extent(k));
            }
        }
        return;
    case 2:  // LENGTH
        // An undefined variable has length 0, while a defined scalar reports its element count.
        put_count(r, defined ? v.n_elements() : 0);
        return;
    case 3:  // NDIM
        // A scalar structure answers 1, in step with the one-element DIM vector above; other
        // scalars and undefined variables answer 0.
        r.set_long(array ? int32_t(v.dims->n_dims) : (defined && v.type() == STRUCT ? 1 : 0));
        return;
    case 4:  // TNAME
        put_text(r, type_name_of(v));
        return;
    case 5:  // TYPECODE
        r.set_long(type_table[v.type()].lang_code);
        return;
    case 6:  // TYPENAME
        if (defined && v.type() == STRUCT) {
            if (array) put_text(r, "STRUCT");
            else put_struct_name(r, v.desc());
        } else if (defined && v.type() == OBJREF) {
            // A scalar reference is named after its object's class. If there is no heap, or it
            // finds no class for the handle, the name falls back to OBJREF, as it does for arrays
            // of references.
            c_struct_desc* d = nullptr;
            if (!array && m.heap) d = m.heap->object_class(v.value.handle);
            if (d) put_struct_name(r, d);
            else put_text(r, "OBJREF");
        } else {
            put_text(r, type_name_of(v));
        }
        return;
    default: raise_error_text(E_INTERN, "attribute");
    }
}

// ---- the tag instructions ----

namespace member_ops {

using namespace member_detail;

namespace {

// The attribute rule: the name's code is kept in the cache; no attribute raises fail with it.
void read_attribute(c_machine& m, c_data& s, const char* name, s_tag_cache& cache, c_data& r, int32_t fail) {
    const int32_t code = attribute_code(name);
    // Stored before the test, so a failed lookup leaves 0 in the cache. The error depends on the
    // caller: E_INVATTR when there was no structure to search, E_INVTAG when a structure lacks the
    // tag.
    cache.attribute = uint16_t(code);
    if (code == 0) raise_error_text(fail, name);
    // The answer is built in a scratch cell because r may be the very cell being described, and
    // eval_attribute still reads its dimensions after shaping the result.
    s_scoped_cell out;
    eval_attribute(m, s, code, out.cell);
    r.move(out.cell);
}

// A GETPROPERTY or SETPROPERTY method may move its caller's cells: the object and the value are
// let go where they are afterwards.
void property_read(c_machine& m, c_data& s_in, const char* name, c_data& r_in) {
    c_data* s = &s_in;
    c_data* r = &r_in;
    {
        // The inner block ends the hold before the temporary is released. After the call only the
        // local pointers may be used: the reference parameters cannot be redirected and would
        // still name the old places.
        const c_held_cells held(s, r);
        m.get_property(*s, name, *r);
    }
    s->undef_temp_unless(r);
}

void property_write(c_machine& m, c_data& t_in, const char* name, c_data& w_in) {
    c_data* t = &t_in;
    c_data* w = &w_in;
    {
        const c_held_cells held(t, w);
        m.set_property(*t, name, *w);
    }
    w->undef_temp_unless(t);
}

// Empties the tag entry but keeps the attribute code, which read_attribute maintains separately.
void clear_cache(s_tag_cache& cache) {
    const uint16_t attribute = cache.attribute;
    cache = s_tag_cache{};
    cache.attribute = attribute;
}

// name: the tag looked up, null for numbered tags (whose entries only record the access rule).
bool cache_hit(const s_tag_cache& cache, const c_data& structure, bool object, const char* name) {
    c_struct_desc* d = structure.desc();
    // A layout_id of 0 marks an empty entry. The object bit must agree as well: the same structure
    // type reached directly is not subject to the access rule, so an entry made one way must not
    // serve the other.
    if (!d || cache.layout_id == 0 || ((cache.kind & tag_cache_object) != 0) != object) return false;
    if (cache.layout_id != tag_cache_key(*d)) return false;
    // A property entry holds for the class whatever the name, since the name is passed on to the
    // property method. Tag entries must also prove that the cached index belongs to this name.
    return !name || (cache.kind & tag_cache_property) || tag_cache_names_tag(cache, *d, name);
}

void fill_cache(s_tag_cache& cache, const c_data& structure, bool object, uint16_t kind, int32_t tag) {
    cache.layout_id = tag_cache_key(*structure.desc());
    cache.tag = tag;
    cache.kind = uint16_t(kind | (object ? tag_cache_object : 0));
}

// The structure whose tag 104 or 105 stores into: the target, or the instance of a single
// object reference; null after a DICTIONARY store.
c_data* store_structure(c_machine& m, c_data& t, bool& object) {
    // object tells the caller whether the structure was reached through a reference, which is what
    // makes the access and hidden-tag rules apply. A target that leads to no structure raises
    // E_STRUCT.
    object = false;
    if (is_structure(t)) return &t;
    if (!is_object(t)) raise_error_arg(E_STRUCT, 1);
    c_data& instance = object_instance(m, t, 1);
    if (!is_structure(instance)) raise_error_arg(E_STRUCT, 1);
    object = true;
    return &instance;
}

void store_into(c_data& structure, uint32_t tag, c_data& w) {
    if (structure.is_array()) store_tag_all(structure, tag, w);
    else store_tag(structure, tag, w);
}

}  // namespace

// Reads s.name by trying, in order, the cached entry, a dictionary member, a property, a tag and
// last an attribute. What is found for a structure is cached, so the next run with the same layout
// skips the search.
void tag_get(c_machine& m, c_data& s_in, const char* name, s_tag_cache& cache, c_data& r_in) {
    c_data& s = prepared(s_in, 1);
    c_data& r = follow(r_in);
    c_data* structure = nullptr;
    bool hit = false;
    if (is_structure(s)) {
        structure = &s;
        // A plain structure needs no dictionary or access test, so the cache can be asked at once.
        hit = cache_hit(cache, s, false, name);
    } else if (is_object(s) && s.n_elements() == 1) {
        c_data& instance = object_instance(m, s, 1);
        // A hit names the class, which then is no DICTIONARY (those never fill the cache).
        hit = is_structure(instance) && cache_hit(cache, instance, true, name);
        if (!hit && instance.is_scalar() && is_dictionary(instance)) {
            dictionary_member(s, r, name, true);
            s.undef_temp_unless(&r);
            return;
        }
        if (is_structure(instance)) structure = &instance;
    }
    // Reached by numbers, strings, undefined variables, arrays of object references and objects
    // whose instance is not a structure. These can only have attributes.
    if (!structure) {
        read_attribute(m, s, name, cache, r, E_INVATTR);
        s.undef_temp_unless(&r);
        return;
    }
    const bool object = structure != &s;
    int32_t tag;
    if (hit) {
        if (cache.kind & tag_cache_property) {
            property_read(m, s, name, r);
            return;
        }
        tag = cache.tag;
    } else {
        clear_cache(cache);
        if (object && object_access(m, *structure, true) == ACCESS_PROPERTY) {
            // The entry is made before the method runs, while the structure reference is known to
            // be current; user code in the method may change the heap.
            fill_cache(cache, *structure, object, tag_cache_property, 0);
            property_read(m, s, name, r);
            return;
        }
        tag = structure->desc()->tag_index(name);
        // A hidden tag is treated exactly like a missing one, so its existence does not show in
        // the error.
        if (hidden_from_object(object, *structure->desc(), tag)) tag = -1;
        // Attributes come only after the tags, so a structure with its own tag LENGTH yields that
        // tag's value, not its element count.
        if (tag < 0) {
            read_attribute(m, s, name, cache, r, E_INVTAG);
            s.undef_temp_unless(&r);
            return;
        }
        const bool array_tag = structure->desc()->tag_template(uint32_t(tag)).is_array();
        fill_cache(cache, *structure, object, array_tag ? tag_cache_array : 0, tag);
    }
    get_tag(*structure, uint32_t(tag), r);
    // A temporary operand is released only now because get_tag reads from it; if it is also the
    // result cell, it must survive.
    s.undef_temp_unless(&r);
}

namespace {

// A tag number's type is its own error; a value outside every tag's range is the structure's,
// as a number past its last tag is.
uint32_t tag_number_operand(c_data& i) {
    try {
        // Errors other than E_RANGE keep operand position 2. E_RANGE is raised again without a
        // position, matching what the callers raise when numbered_tag finds no tag.
        return to_u4_strict(i, 2);
    } catch (const c_error& e) {
        if (e.code == E_RANGE) raise_error(E_RANGE);
        throw;
    }
}

}  // namespace

// Reads s.(i). Unlike the named form it knows no attributes, dictionary members or properties: the
// operand must be a structure, or one object whose class methods are running.
void tag_num_get(c_machine& m, c_data& s_in, c_data& i_in, s_tag_cache& cache, c_data& r_in) {
    c_data& s = prepared(s_in, 1);
    c_data& i = prepared(i_in, 2);
    c_data& r = follow(r_in);
    c_data* structure = &s;
    if (is_object(s)) {
        structure = &object_instance(m, s, 1);
        if (!is_structure(*structure)) raise_error_arg(E_STRUCT, 1);
    } else if (!is_structure(s)) {
        raise_error_arg(E_STRUCT, 1);
    }
    const uint32_t number = tag_number_operand(i);
    const bool object = structure != &s;
    // The entry records only that access was granted. The tag itself is worked out on each run,
    // because i may differ each time; hence the null name and the stored tag 0.
    if (!cache_hit(cache, *structure, object, nullptr)) {
        clear_cache(cache);
        // The result can be ignored: with properties refused, the call either grants direct access
        // or raises.
        if (object) object_access(m, *structure, false);
        fill_cache(cache, *structure, object, 0, 0);
    }
    const int32_t tag = numbered_tag(object, *structure->desc(), number);
    if (tag < 0) raise_error(E_RANGE);
    get_tag(*structure, uint32_t(tag), r);
    s.undef_temp_unless(&r);
    i.undef_temp_unless(&r);
}

// Stores w into t.name. It follows the order of tag_get, but there is no attribute step, as
// attributes cannot be assigned.
void tag_set(c_machine& m, c_data& t_in, const char* name, s_tag_cache& cache, c_data& w_in) {
    c_data& t = prepared(t_in, 1);
    c_data& w = prepared(w_in, 5);
    refuse_read_only(t);
    bool hit = false;
    // An array of references skips this block and is refused in store_structure, where
    // object_instance raises E_SCALAR.
    if (is_object(t) && t.n_elements() == 1) {
        c_data& instance = object_instance(m, t, 1);
        // A hit names the class, which then is no DICTIONARY (those never fill the cache).
        hit = is_structure(instance) && cache_hit(cache, instance, true, name);
        if (!hit && instance.is_scalar() && is_dictionary(instance)) {
            dictionary_member(t, w, name, false);
            w.undef_temp_unless(&t);
            t.undef_temp();
            return;
        }
    }
    bool object = false;
    c_data& structure = *store_structure(m, t, object);
    int32_t tag;
    // For an object the cache was already asked above; the second test serves plain structures,
    // which have not been looked up yet.
    if (hit || cache_hit(cache, structure, object, name)) {
        if (cache.kind & tag_cache_property) {
            property_write(m, t, name, w);
            return;
        }
        tag = cache.tag;
    } else {
        clear_cache(cache);
        if (object && object_access(m, structure, true) == ACCESS_PROPERTY) {
            fill_cache(cache, structure, object, tag_cache_property, 0);
            property_write(m, t, name, w);
            return;
        }
        tag = structure.desc()->tag_index(name);
        if (hidden_from_object(object, *structure.desc(), tag)) tag = -1;
        if (tag < 0) raise_error_text(E_INVTAG, name);
        const bool array_tag = structure.desc()->tag_template(uint32_t(tag)).is_array();
        fill_cache(cache, structure, object, array_tag ? tag_cache_array : 0, tag);
    }
    // Tested after the tag is resolved, so an unknown tag is reported before an undefined value.
    // Dictionary and property stores have left by now and do not pass this test.
    if (!w.is_defined()) raise_error_arg(E_UNDEF, 5);
    store_into(structure, uint32_t(tag), w);
    // The value is released before the target, and not at all if both are the same cell, so a
    // shared cell is let go just once.
    w.undef_temp_unless(&t);
    t.undef_temp();
}

void tag_num_set(c_machine& m, c_data& t_in, c_data& i_in, s_tag_cache& cache, c_data& w_in) {
    c_data& t = prepared(t_in, 1);
    c_data& i = prepared(i_in, 2);
    c_data& w = prepared(w_in, 5);
    refuse_read_only(t);
    bool object = false;
    // Raised here, before store_structure looks at the reference, so that an array of references
    // reports E_SCALAR with position 1.
    if (is_object(t) && t.n_elements() != 1) raise_error_arg(E_SCALAR, 1);
    c_data& structure = *store_structure(m, t, object);
    const uint32_t number = tag_number_operand(i);
    if (!cache_hit(cache, structure, object, nullptr)) {
        clear_cache(cache);
        if (object) object_access(m, structure, false);
        fill_cache(cache, structure, object, 0, 0);
    }
    const int32_t tag = numbered_tag(object, *structure.desc(), number);
    if (tag < 0) raise_error(E_RANGE);
    // All checks on the target, the number and the value come before store_into, so a refused
    // statement leaves the structure unchanged.
    if (!w.is_defined()) raise_error_arg(E_UNDEF, 5);
    store_into(structure, uint32_t(tag), w);
    i.undef_temp_unless(&t);
    w.undef_temp_unless(&t);
    t.undef_temp();
}

}  // namespace member_ops

// Gives the layout number under which cache entries are filed. Named structures use the named base
// plus their id; the rest use a layout number, registered on first need, which is why desc is not
// const. Both kinds share one field, told apart by the base.
int64_t tag_cache_key(c_struct_desc& desc) {
    if (desc.id >= 0 && !desc.is_anonymous()) return tag_cache_named_base + desc.id;
    if (desc.layout_id == 0) desc.register_layout();
    return desc.layout_id;
}

bool tag_cache_names_tag(const s_tag_cache& cache, const c_struct_desc& desc, const char* name) {
    // For a named structure the key alone settles the match, so no names are compared.
    if (cache.layout_id >= tag_cache_named_base) return true;
    // The index is checked against this descriptor before its name is read.
    if (cache.tag < 0 || uint32_t(cache.tag) >= desc.n_tags) return false;
    const char* tag_name = desc.tag_name(uint32_t(cache.tag));
    // Equal pointers settle the common case without a text comparison; text_equal is reached only
    // when both names exist.
    return tag_name == name || (tag_name && name && text_equal(tag_name, name));
}
}  // namespace tl
