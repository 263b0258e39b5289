// Member-access chains (78 reads, 92 stores and updates): paths of several steps such as
// s.b[1], s[2].a, o.p.q or (s.t)[k]. Each step makes the value of the path so far; a store reads
// the path down to its last step, stores there, and writes each changed part back into the step
// above it, so structures, objects and containers see ordinary tag and subscript stores.
// A tag of an array of structures stays "pending": the subscripts that follow apply to each
// element's tag, not to the gathered whole (s.a[1] is element 1 of every s[i].a; a scalar tag
// takes only subscripts that resolve to 0).
#include "exec/member_instructions.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/scoped_cell.h"
#include "core/small_vector.h"
#include "core/struct_desc.h"
#include "exec/machine.h"
#include "exec/member_instructions_internal.h"
#include "exec/subscript_instructions.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/container_subscripts.h"
#include "objects/native_assign.h"
#include "objects/visible_tags.h"
#include "ops/bin_op_driver.h"
#include "subscript/subscript_list.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tl::member_ops {

using namespace member_detail;

namespace {

// The tag number of a name in a descriptor, through a step's cache; -1 when absent.
int32_t cached_tag_index(c_struct_desc& desc, const char* name, s_tag_cache* cache) {
    const int64_t key = tag_cache_key(desc);
    if (cache->layout_id == key && tag_cache_names_tag(*cache, desc, name)) return cache->tag;
    const int32_t tag = desc.tag_index(name);
    if (tag < 0) {
        cache->layout_id = 0;
        return -1;
    }
    cache->layout_id = key;
    cache->tag = tag;
    return tag;
}

struct s_step {
    uint32_t code;
    uint32_t d = 0;                            // group: subscripts
    const s_subscript_item* kinds = nullptr;  // group: their item kinds
    uint32_t n_values = 0;
    c_data* const* values = nullptr;          // the values the step consumes
    const char* name = nullptr;               // tag by name
    s_tag_cache* cache = nullptr;
};

// How the value of a path came about. per_element: a tag of several structures, whose first
// inner_rank extents (0 for a scalar tag) are each element's tag and the rest the structures'
// shape. tagged: the value is a tag (or a dictionary entry), so an object's brackets take the
// whole next group.
struct s_pending {
    uint32_t inner_rank = 0;
    bool per_element = false;
    bool tagged = false;
};

// v's elements, of its own type, repeated until n elements fill an array of the given extents.
void repeat_into(const c_data& v, int64_t n, const std::vector<int64_t>& extents, c_data& out) {
    int32_t type;
    uint32_t sub;
    c_struct_desc* desc;
    int64_t size;
    describe(v, type, sub, desc, size);
    if (type == STRUCT) out.set_struct_array_dims(desc, uint32_t(extents.size()), extents.data());
    else out.make_array_extents_typed(type, sub, nullptr, uint32_t(extents.size()), extents.data(), false);
    const int64_t have = v.n_elements();
    char* to = static_cast<char*>(out.address());
    for (int64_t done = 0; done < n; done += have)
        copy_elements(type, desc, std::min(have, n - done), size, v.address(), to + done * size);
}

class c_chain {
public:
    c_chain(c_machine& m, const s_chain_operands& c, bool read) : m_(m), read_(read) { parse(c); }

    const c_small_vector<s_step, 8>& steps() const { return steps_; }

    // Whether the last step read also did the one after it (read_tag_element); cleared by asking.
    bool took_next_step() {
        const bool took = took_next_;
        took_next_ = false;
        return took;
    }

    // The value after step i of cur, into out (a cell other than cur).
    void read_step(c_data& cur, s_pending p, size_t i, c_data& out, s_pending& out_p) {
        const s_step& s = steps_[i];
        out_p = s_pending{};
        out.undef();
        switch (s.code) {
        case STEP_GROUP:
            check_container_group(cur, p, s);
            read_group(cur, p, s, out);
            return;
        case STEP_TAG: read_tag_by_name(cur, i, out, out_p); return;
        case STEP_TAG_NUMBER: read_tag_by_number(cur, i, out, out_p); return;
        default: out.assign(cur); return;  // a closing parenthesis ends the pending shape
        }
    }

    // Stores value into what step i selects in cur. last: the store's own value, which may have
    // another count than the selection; otherwise a part read before and changed.
    void write_step(c_data& cur, s_pending p, size_t i, c_data& value, bool last = false) {
        const s_step& s = steps_[i];
        switch (s.code) {
        case STEP_GROUP:
            if (last) {
                check_container_group(cur, p, s);
                if (store_group_pieces(cur, p, s, value)) return;
            }
            write_group(cur, p, s, value);
            return;
        case STEP_TAG: write_tag(cur, i, s.name, s.cache, -1, value, last); return;
        case STEP_TAG_NUMBER: write_tag(cur, i, nullptr, nullptr, int64_t(tag_number(s)), value, last); return;
        default: cur.assign(value); return;
        }
    }

    // A store's step i that more steps follow: the path below it must be a named part.
    void check_inner_write(c_data& cur, s_pending p, size_t i) {
        const s_step& s = steps_[i];
        if (s.code != STEP_GROUP || !is_single_object(cur)) return;
        int32_t plain = 1;
        const bool own_brackets = m_.overload_for_operator(cur, OVERLOAD_BRACKETS_LEFT, plain) != 0;
        // An object's brackets take a group after a tag whole; what they give is no variable.
        if (p.tagged && (own_brackets || plain == 0)) raise_error(E_NAMED);
        if (p.tagged || own_brackets || plain != 0) return;
        // h[key].x = v: a missing key has no element to go on into.
        c_hash* h = hash_of_value(cur);
        if (!h || s.d != 1 || s.kinds[0].code != ITEM_VALUE) return;
        c_data& key = follow(*s.values[0]);
        if (key.is_scalar() && type_has(key.type(), TYPE_CONVERTIBLE) && !h->find(key)) raise_error(E_NAMED);
    }

private:
    c_machine& m_;
    bool read_;
    bool took_next_ = false;
    c_small_vector<s_step, 8> steps_;

    void parse(const s_chain_operands& c) {
        uint32_t k = 0, v = 0;
        for (uint32_t n = 0; n < c.steps; ++n) {
            if (k >= c.item_count) raise_error_text(E_INTERN, "member chain");
            s_step s{c.items[k].word[0]};
            uint32_t units = 1;
            switch (s.code) {
            case STEP_GROUP:
                if (k + 3 > c.item_count) raise_error_text(E_INTERN, "member chain");
                s.d = c.items[k + 1].word[0];
                s.n_values = c.items[k + 2].word[0];
                s.kinds = reinterpret_cast<const s_subscript_item*>(c.items + k + 3);
                units = 3 + s.d;
                break;
            case STEP_TAG:
                if (k + 3 > c.item_count) raise_error_text(E_INTERN, "member chain");
                s.name = c.items[k + 1].name();
                s.cache = &tag_cache_of(c.items[k + 2]);
                units = 3;
                break;
            case STEP_TAG_NUMBER: s.n_values = 1; break;
            case STEP_PAREN: break;
            default: raise_error_text(E_INTERN, "member chain");
            }
            if (k + units > c.item_count || v + s.n_values > c.value_count) raise_error_text(E_INTERN, "member chain");
            s.values = c.values + v;
            k += units;
            v += s.n_values;
            steps_.push_back(s);
        }
        if (k != c.item_count || v != c.value_count) raise_error_text(E_INTERN, "member chain");
    }

    bool group_follows(size_t i) const { return i + 1 < steps_.size() && steps_[i + 1].code == STEP_GROUP; }

    // ---- tags ----

    // E_STRUCT about the value step i looks into: the path's root is the instruction's first
    // operand, a value read on the way is named by the tag it came from.
    [[noreturn]] void raise_not_structure(size_t i) const {
        if (i == 0) raise_error_arg(E_STRUCT, 1);
        const char* before = steps_[i - 1].name;
        raise_error_text(E_STRUCT, before && *before ? before : "<Expression>");
    }

    void attribute_step(c_data& cur, size_t i, c_data& out) {
        const s_step& s = steps_[i];
        const int32_t code = attribute_code(s.name);
        s.cache->attribute = uint16_t(code);
        if (code == 0) raise_not_structure(i);
        if (group_follows(i)) raise_error_text(E_INTERN, "attr[sub]");
        eval_attribute(m_, cur, code, out);
    }

    // s.tag[i] with one scalar subscript on one structure whose tag is an array of numbers: the
    // element read straight from the instance instead of from a copy of the whole tag, and the
    // subscript step done with it. False when the path is of another form.
    bool read_tag_element(c_data& structure, uint32_t tag, size_t i, c_data& out) {
        if (!read_ || !structure.is_scalar() || !group_follows(i)) return false;
        const s_step& group = steps_[i + 1];
        if (group.d != 1 || group.n_values != 1 || group.kinds[0].code != ITEM_VALUE) return false;
        c_data& index = follow(*group.values[0]);
        if (!index.is_scalar()) return false;
        const s_tag_view t = structure.desc()->tag_view(tag);
        if (!t.is_array || t.type > DCOMPLEX) return false;
        const int64_t k = resolve_index(to_i8(index), t.count);
        u_cell_payload number{};
        std::memcpy(&number, static_cast<const char*>(structure.address()) + t.offset + k * t.element_size,
                    size_t(t.element_size));
        out.put_number(t.type, t.sub_kind, number);
        took_next_ = true;
        return true;
    }

    // s.tag.inner on one structure whose tag is one nested structure and inner a number of it: the
    // number read straight from the instance instead of from a copy of the nested structure, and
    // the second tag step done with it. False when the path is of another form.
    bool read_nested_number(c_data& structure, uint32_t tag, size_t i, c_data& out) {
        if (!read_ || !structure.is_scalar() || i + 1 >= steps_.size() || steps_[i + 1].code != STEP_TAG)
            return false;
        const s_tag_view outer = structure.desc()->tag_view(tag);
        if (outer.type != STRUCT || outer.is_array || !outer.desc) return false;
        const s_step& next = steps_[i + 1];
        const int32_t inner_tag = find_tag_in(*outer.desc, next.name, next.cache);
        if (inner_tag < 0) return false;
        const s_tag_view inner = outer.desc->tag_view(uint32_t(inner_tag));
        if (inner.is_array || inner.type > DCOMPLEX) return false;
        u_cell_payload number{};
        std::memcpy(&number, static_cast<const char*>(structure.address()) + outer.offset + inner.offset,
                    size_t(inner.element_size));
        out.put_number(inner.type, inner.sub_kind, number);
        took_next_ = true;
        return true;
    }

    void tag_out(c_data& structure, uint32_t tag, c_data& out, s_pending& out_p) {
        get_tag(structure, tag, out);
        out_p.tagged = true;
        if (!structure.is_array() || structure.n_elements() <= 1) return;
        out_p.per_element = true;
        const c_data& t = structure.desc()->tag_template(tag);
        if (t.is_array() && t.dims) out_p.inner_rank = t.dims->n_dims;
    }

    // The tag number of a name in a structure, through the step's cache; -1 when absent.
    static int32_t find_tag(c_data& structure, const char* name, s_tag_cache* cache) {
        return find_tag_in(*structure.desc(), name, cache);
    }
    static int32_t find_tag_in(c_struct_desc& desc, const char* name, s_tag_cache* cache) {
        return cached_tag_index(desc, name, cache);
    }

    void read_tag_by_name(c_data& cur, size_t i, c_data& out, s_pending& out_p) {
        const s_step& s = steps_[i];
        c_data* structure = &cur;
        if (is_object(cur)) {
            if (cur.n_elements() == 1) {
                c_data& instance = object_instance(m_, cur, 1);
                if (instance.is_scalar() && is_dictionary(instance)) {
                    dictionary_member(cur, out, s.name, true);
                    out_p.tagged = true;
                    return;
                }
                if (read_ && attribute_code(s.name) != 0) {
                    attribute_step(cur, i, out);
                    return;
                }
                if (is_structure(instance) && object_access(m_, instance, true) == ACCESS_PROPERTY) {
                    m_.get_property(cur, s.name, out);
                    return;
                }
            }
            structure = &object_instance(m_, cur, 1);
        }
        if (!is_structure(*structure)) {
            if (!read_) raise_not_structure(i);
            attribute_step(cur, i, out);
            return;
        }
        int32_t tag = find_tag(*structure, s.name, s.cache);
        if (hidden_in_object(cur, *structure, tag)) tag = -1;
        if (tag < 0) {
            if (!read_) raise_error_text(E_INVTAG, s.name);
            attribute_step(cur, i, out);
            return;
        }
        if (read_tag_element(*structure, uint32_t(tag), i, out)) return;
        if (read_nested_number(*structure, uint32_t(tag), i, out)) return;
        tag_out(*structure, uint32_t(tag), out, out_p);
    }

    static uint32_t tag_number(const s_step& s) {
        c_data& v = prepared(*s.values[0], 0);
        check_scalar(v, 0);
        return to_u4_strict(v, 0);
    }

    // Whether the tag is a built-in class's hidden handle field of an object's instance.
    static bool hidden_in_object(const c_data& cur, c_data& structure, int32_t tag) {
        return hidden_from_object(&structure != &cur, *structure.desc(), tag);
    }

    // The structure a tag number applies to: cur or the instance of a single object.
    c_data& numbered_structure(c_data& cur, size_t i) {
        c_data* structure = &cur;
        if (is_object(cur)) {
            structure = &object_instance(m_, cur, 1);
            if (is_structure(*structure)) object_access(m_, *structure, false);
        }
        if (!is_structure(*structure)) raise_not_structure(i);
        return *structure;
    }

    void read_tag_by_number(c_data& cur, size_t i, c_data& out, s_pending& out_p) {
        const uint32_t number = tag_number(steps_[i]);
        c_data& structure = numbered_structure(cur, i);
        const int32_t tag = numbered_tag(&structure != &cur, *structure.desc(), number);
        if (tag < 0) raise_error(E_RANGE);
        tag_out(structure, uint32_t(tag), out, out_p);
    }

    // number < 0: by name. last: value is the store's own (see store_tag_pieces).
    void write_tag(c_data& cur, size_t i, const char* name, s_tag_cache* cache, int64_t number, c_data& value,
                   bool last) {
        c_data* structure = &cur;
        int32_t tag = -1;
        if (number >= 0) {
            structure = &numbered_structure(cur, i);
            tag = numbered_tag(structure != &cur, *structure->desc(), uint32_t(number));
            if (tag < 0) raise_error(E_RANGE);
        } else {
            if (is_object(cur)) {
                c_data& instance = object_instance(m_, cur, 1);
                if (instance.is_scalar() && is_dictionary(instance)) {
                    dictionary_member(cur, value, name, false);
                    return;
                }
                if (!is_structure(instance)) raise_not_structure(i);
                if (object_access(m_, instance, true) == ACCESS_PROPERTY) {
                    m_.set_property(cur, name, value);
                    return;
                }
                structure = &instance;
            }
            if (!is_structure(*structure)) raise_not_structure(i);
            tag = find_tag(*structure, name, cache);
            if (hidden_in_object(cur, *structure, tag)) tag = -1;
            if (tag < 0) raise_error_text(E_INVTAG, name);
        }
        if (!structure->is_array()) {
            store_tag(*structure, uint32_t(tag), value);
        } else if (last && value.is_array()) {
            store_tag_pieces(*structure, uint32_t(tag), value);
        } else {
            store_tag_all(*structure, uint32_t(tag), value);
        }
    }

    // An array value into a tag of every structure. The selection is the tags of all elements:
    // a value of that count goes element by element whatever its shape; else an array tag takes
    // at most its own count into each element, and scalar tags take the value in repeated pieces.
    static void store_tag_pieces(c_data& structure, uint32_t tag, c_data& value) {
        const s_tag_view t = structure.desc()->tag_view(tag);
        const c_dims& sd = *structure.dims;
        const int64_t per = t.is_array ? t.count : 1;
        const int64_t n = structure.n_elements() * per;
        const int64_t have = value.n_elements();
        if (n == 1 && have > 1) raise_error_cell(E_SCALAR, &value);
        if (t.is_array && have != n) {
            if (have > per) raise_error(E_SIZE);
            if (value.dims->n_dims == 1) {
                store_tag_all(structure, tag, value);
            } else {
                s_scoped_cell flat;
                repeat_into(value, have, {have}, flat.cell);
                store_tag_all(structure, tag, flat.cell);
            }
            return;
        }
        if (structure.n_elements() == 1) {
            store_tag_all(structure, tag, value);
            return;
        }
        std::vector<int64_t> extents;
        if (t.is_array) {
            const c_dims& td = *structure.desc()->tag_template(tag).dims;
            extents.assign(td.extents(), td.extents() + td.n_dims);
        }
        extents.insert(extents.end(), sd.extents(), sd.extents() + sd.n_dims);
        if (have == n && same_extents(value, extents)) {
            store_tag_all(structure, tag, value);
            return;
        }
        s_scoped_cell pieces;
        repeat_into(value, n, extents, pieces.cell);
        store_tag_all(structure, tag, pieces.cell);
    }

    static bool same_extents(const c_data& v, const std::vector<int64_t>& extents) {
        const c_dims& d = *v.dims;
        if (d.n_dims != extents.size()) return false;
        for (uint32_t k = 0; k < d.n_dims; ++k)
            if (d.extent(k) != extents[k]) return false;
        return true;
    }

    // ---- subscript groups ----

    // A pending value is subscripted per element: its shape becomes the step's d dimensions
    // (the last one taking the rest of the tag's extents), then the structures' shape, whose
    // dimensions the step takes whole.
    struct s_pending_view {
        std::vector<int64_t> saved;
        std::vector<s_subscript_item> items;
        uint32_t outer_rank = 0;
        int64_t outer_count = 1;
    };

    static void set_shape(c_data& v, const std::vector<int64_t>& extents) {
        v.dims->set_extents(uint32_t(extents.size()), extents.data(), v.dims->count);
    }

    static void open_pending(c_data& v, s_pending p, const s_step& s, s_pending_view& view) {
        const c_dims& d = *v.dims;
        view.saved.assign(d.extents(), d.extents() + d.n_dims);
        const uint32_t k = p.inner_rank;
        std::vector<int64_t> shape;
        for (uint32_t j = 0; j < s.d; ++j) {
            if (j + 1 < s.d) {
                shape.push_back(j < k ? d.extent(j) : 1);
            } else {
                int64_t rest = 1;
                for (uint32_t q = j; q < k; ++q) rest *= d.extent(q);
                shape.push_back(rest);
            }
        }
        for (uint32_t j = k; j < d.n_dims; ++j) {
            shape.push_back(d.extent(j));
            view.outer_count *= d.extent(j);
        }
        view.outer_rank = d.n_dims - k;
        set_shape(v, shape);
        view.items.assign(s.kinds, s.kinds + s.d);
        view.items.resize(s.d + view.outer_rank, s_subscript_item{ITEM_ALL, {0, 0, 0}});
    }

    static bool all_scalar_subscripts(const s_step& s) {
        uint32_t v = 0;
        for (uint32_t j = 0; j < s.d; ++j) {
            if (s.kinds[j].code != ITEM_VALUE) return false;
            if (follow(*s.values[v++]).is_array()) return false;
        }
        return true;
    }

    static bool is_single_object(const c_data& c) { return c.is_scalar() && c.type() == OBJREF; }

    // A group on a LIST or hash object that is not a tag's: the first subscript picks one
    // element (one key) to go on with.
    void check_container_group(c_data& cur, s_pending p, const s_step& s) {
        if (p.tagged || !is_single_object(cur) || s.d == 0) return;
        int32_t plain = 1;
        if (m_.overload_for_operator(cur, read_ ? OVERLOAD_BRACKETS_RIGHT : OVERLOAD_BRACKETS_LEFT, plain) != 0 ||
            plain != 0)
            return;
        const bool single = s.kinds[0].code == ITEM_VALUE && follow(*s.values[0]).is_scalar();
        if (list_of_value(cur)) {
            if (!single) raise_error_arg(E_NOMULTI, 0);
        } else if (hash_of_value(cur)) {
            if (!single) raise_error_arg(E_NOMULTI, 0);
            if (!type_has(follow(*s.values[0]).type(), TYPE_CONVERTIBLE)) raise_error(E_INVTYPE);
        }
    }

    // The number of elements a group selects in cur (objects excepted).
    int64_t group_count(c_data& cur, s_pending p, const s_step& s) {
        s_pending_view view;
        const bool per_element = p.per_element && cur.is_array();
        if (per_element) open_pending(cur, p, s, view);
        struct s_restore {
            c_data& v;
            const s_pending_view& view;
            bool on;
            ~s_restore() {
                if (on) set_shape(v, view.saved);
            }
        } restore{cur, view, per_element};
        c_subscript& list = *m_.subscript;
        if (per_element) list.build(uint32_t(view.items.size()), view.items.data(), s.values);
        else list.build(s.d, s.kinds, s.values);
        list.source = &cur;
        int64_t n = list.resolve(-1);
        if ((list.flags & SUBLIST_ALL_INDEX_ARRAYS) && list.count > 0) n = list.dims[0].count;
        list.reset();
        return n;
    }

    // The last group of a store with an array value of another count than the selection: one
    // selected element takes no several values; more take the value in repeated pieces. False
    // when the value goes as it is.
    bool store_group_pieces(c_data& cur, s_pending p, const s_step& s, c_data& value) {
        if (!value.is_array() || is_single_object(cur)) return false;
        const int64_t have = value.n_elements();
        // A lone group on an array stores a run from the subscripts on.
        if (have <= 1 || (steps_.size() == 1 && cur.is_array())) return false;
        const int64_t n = group_count(cur, p, s);
        if (n == have) return false;
        if (n <= 1) raise_error_cell(E_SCALAR, &value);
        s_scoped_cell pieces;
        repeat_into(value, n, {n}, pieces.cell);
        write_group(cur, p, s, pieces.cell);
        return true;
    }

    void read_group(c_data& cur, s_pending p, const s_step& s, c_data& out) {
        if (!p.per_element || !cur.is_array()) {
            subscript_ops::read_general(m_, cur, s.d, s.kinds, s.n_values, s.values, out);
            return;
        }
        s_pending_view view;
        open_pending(cur, p, s, view);
        subscript_ops::read_general(m_, cur, uint32_t(view.items.size()), view.items.data(), s.n_values, s.values,
                                    out);
        set_shape(cur, view.saved);
        // One element of every tag array: the structures' shape.
        if (all_scalar_subscripts(s) && out.is_array() && out.n_elements() == view.outer_count) {
            const c_dims& d = *cur.dims;
            std::vector<int64_t> outer(d.extents() + p.inner_rank, d.extents() + d.n_dims);
            set_shape(out, outer);
        }
    }

    void write_group(c_data& cur, s_pending p, const s_step& s, c_data& value) {
        if (!p.per_element || !cur.is_array()) {
            subscript_ops::write_general(m_, cur, s.d, s.kinds, s.n_values, s.values, value);
            return;
        }
        s_pending_view view;
        open_pending(cur, p, s, view);
        struct s_restore {
            c_data& v;
            const std::vector<int64_t>& shape;
            ~s_restore() { set_shape(v, shape); }
        } restore{cur, view.saved};
        subscript_ops::write_general(m_, cur, uint32_t(view.items.size()), view.items.data(), s.n_values, s.values,
                                     value);
    }
};

// Keeps copies of the temporaries among the subscript values, so that a path read more than
// once (updates, the copy cell) still finds them; the originals are consumed at the end.
class c_held_values {
public:
    c_held_values(const s_chain_operands& c) : n_(c.value_count) {
        originals_.resize(n_);
        cells_.resize(n_);
        for (uint32_t k = 0; k < n_; ++k) {
            c_data& v = prepared(*c.values[k], int32_t(k) + 2);
            if (v.is_temp() && v.is_defined()) {
                // Copies only when some value is a temporary.
                if (!held_) held_.reset(new s_scoped_cell[n_]);
                held_[k].cell.assign(v);
                cells_[k] = &held_[k].cell;
            } else {
                cells_[k] = &v;
            }
            originals_[k] = c.values[k];
        }
        // A property method on the path may move its caller's cells, these among them.
        for (uint32_t k = 0; k < n_; ++k) {
            slots_.push_back(&originals_[k]);
            slots_.push_back(&cells_[k]);
        }
        hold_.emplace(slots_.data(), uint32_t(slots_.size()));
    }
    c_data* const* data() const { return cells_.data(); }
    bool any_null() const {
        for (c_data* v : cells_)
            if (v->is_null()) return true;
        return false;
    }
    // Checked here, where each value's operand position is known; the steps could not name it.
    void require_defined() const {
        for (uint32_t k = 0; k < n_; ++k)
            if (!cells_[k]->is_defined()) raise_error_arg(E_UNDEF, int32_t(k) + 2);
    }
    void consume(const c_data* keep) {
        for (uint32_t k = 0; k < n_; ++k) follow(*originals_[k]).undef_temp_unless(keep);
    }

private:
    uint32_t n_;
    std::unique_ptr<s_scoped_cell[]> held_;
    c_small_vector<c_data*, 16> originals_;
    c_small_vector<c_data*, 16> cells_;
    c_small_vector<c_data**, 32> slots_;
    std::optional<c_held_cells> hold_;
};

// The value of the whole path into r.
void read_path(c_chain& chain, c_data& root, c_data& r_in) {
    const size_t n = chain.steps().size();
    s_scoped_cell cells[2];
    c_data* cur = &root;
    c_data* r = &r_in;
    // A property method on the path may move its caller's cells: the root and the result.
    const c_held_cells held(cur, r);
    s_pending p;
    // The two cells take turns by step done, not by step index: a step that takes the next one
    // with it must not leave the following step reading and writing the same cell.
    size_t turn = 0;
    for (size_t i = 0; i < n; ++i, turn ^= 1) {
        c_data& out = cells[turn].cell;
        s_pending out_p;
        chain.read_step(*cur, p, i, out, out_p);
        if (chain.took_next_step()) ++i;
        cur = &out;
        p = out_p;
    }
    if (n == 0) r->assign(*cur);
    else r->move(*cur);
}

void step_value(c_machine& m, c_data& v, bool up) {
    check_numeric(v, 1);
    machine_binary_entries[up ? OP_ADD : OP_SUB](m, v, m.constant(uint32_t(CONST_ONE_FIRST) + uint32_t(BYTE)), v, 0);
}

// The first n elements of from, converted to into's type, into into's first n.
void put_first(c_data& into, c_data& from, int64_t n) {
    int32_t type;
    uint32_t sub;
    c_struct_desc* desc;
    int64_t size;
    describe(into, type, sub, desc, size);
    int32_t from_type;
    uint32_t from_sub;
    c_struct_desc* from_desc;
    int64_t from_size;
    describe(from, from_type, from_sub, from_desc, from_size);
    if ((type == STRUCT) != (from_type == STRUCT)) raise_error(E_INVTYPE);
    s_scoped_cell converted;
    if (type == STRUCT) converted.cell.set_struct_array_like(desc, *from.dims);
    else converted.cell.make_array_typed(type, sub, nullptr, *from.dims, false);
    convert_elements_typed(n, from_type, from_sub, from_desc, type, sub, desc, from.address(),
                           converted.cell.address());
    copy_elements(type, desc, n, size, converted.cell.address(), into.address());
}

// The last step of a store: plain, compound or a step by one.
void write_last(c_machine& m, c_chain& chain, c_data& cur_in, s_pending p, size_t i, const s_chain_operands& c,
                c_data* value) {
    if (c.op == OP_STORE) {
        chain.write_step(cur_in, p, i, *value, true);
        return;
    }
    // Reading the selection, the operator and the store may run property and operator methods,
    // which may move their caller's cells.
    c_data* cur = &cur_in;
    c_data* copy = c.copy;
    const c_held_cells held(cur, copy, value);
    s_scoped_cell selection;
    s_pending sel_p;
    chain.read_step(*cur, p, i, selection.cell, sel_p);
    if (c.op >= OP_INC && c.op <= OP_POSTDEC) {
        const bool up = c.op == OP_INC || c.op == OP_PREINC || c.op == OP_POSTINC;
        const bool pre = c.op == OP_PREINC || c.op == OP_PREDEC;
        // A boolean element stores 0 or 1: the value of ++x[i] is then read back as stored.
        const bool boolean = selection.cell.is_boolean();
        if (copy && !pre) copy->assign(selection.cell);
        step_value(m, selection.cell, up);
        if (copy && pre && !boolean) copy->assign(selection.cell);
        chain.write_step(*cur, p, i, selection.cell);
        if (copy && pre && boolean) {
            s_pending stored_p;
            chain.read_step(*cur, p, i, *copy, stored_p);
        }
        return;
    }
    // An array value may change the count: then only the first min(counts) elements change.
    // (The operator may consume a temporary value.)
    const bool array_value = value->is_array();
    s_scoped_cell before;
    if (array_value) before.cell.assign(selection.cell);
    c_data* result = m.compound_assign(int32_t(c.op), selection.cell, *value);
    if (!array_value || result->n_elements() == before.cell.n_elements()) {
        chain.write_step(*cur, p, i, *result);
        return;
    }
    if (!before.cell.is_array()) {
        s_scoped_cell first;
        get_element(*result, 0, first.cell);
        chain.write_step(*cur, p, i, first.cell);
        return;
    }
    put_first(before.cell, *result, std::min(before.cell.n_elements(), result->n_elements()));
    chain.write_step(*cur, p, i, before.cell);
}

// Steps i and on of a store into cur; the parts above the last step are read, changed and
// written back.
void write_path(c_machine& m, c_chain& chain, c_data& cur_in, s_pending p, size_t i, const s_chain_operands& c,
                c_data* value) {
    if (i + 1 == chain.steps().size()) {
        write_last(m, chain, cur_in, p, i, c, value);
        return;
    }
    chain.check_inner_write(cur_in, p, i);
    // The steps below may run property methods, which may move their caller's cells.
    c_data* cur = &cur_in;
    s_scoped_cell part;
    s_pending part_p;
    {
        const c_held_cells held(cur, value);
        chain.read_step(*cur, p, i, part.cell, part_p);
        write_path(m, chain, part.cell, part_p, i + 1, c, value);
    }
    chain.write_step(*cur, p, i, part.cell);
}

s_chain_operands with_values(const s_chain_operands& c, c_data* const* values) {
    s_chain_operands copy = c;
    copy.values = values;
    return copy;
}

}  // namespace

// The two commonest reads, s.tag[i] and s.tag.inner on a structure variable whose parts are plain
// numbers, straight from the instance: no chain, no copies. The result is the one the full path
// gives; any other form, or an index out of range, answers false and takes the full path.
bool chain_get_direct(c_data& root, const code_unit* items, uint32_t item_count, c_data* value, c_data& last) {
    if (item_count < 6 || items[0].word[0] != STEP_TAG) return false;
    constexpr uint32_t unplain = c_data::ARRAY | c_data::REF | c_data::ASSOC | c_data::UNDEF;
    if ((root.flags & unplain) || root.type() != STRUCT || !tl::storage_is_var(root.flags)) return false;
    c_struct_desc& desc = *root.desc();
    const int32_t tag = cached_tag_index(desc, items[1].name(), &tag_cache_of(items[2]));
    if (tag < 0) return false;
    const s_tag_view outer = desc.tag_view(uint32_t(tag));
    const char* instance = static_cast<const char*>(root.address());
    u_cell_payload number{};
    int32_t type = 0;
    uint32_t sub_kind = 0;
    c_data* consumed = nullptr;
    if (items[3].word[0] == STEP_GROUP) {
        const auto* kinds = reinterpret_cast<const s_subscript_item*>(items + 6);
        if (item_count != 7 || items[4].word[0] != 1 || items[5].word[0] != 1 || kinds[0].code != ITEM_VALUE ||
            !value)
            return false;
        c_data& index = *value;
        if ((index.flags & unplain) || !type_is_integer(index.type())) return false;
        if (!outer.is_array || outer.type > DCOMPLEX) return false;
        const int64_t k = to_i8(index);
        if (k < 0 || k >= outer.count) return false;
        std::memcpy(&number, instance + outer.offset + k * outer.element_size, size_t(outer.element_size));
        type = outer.type;
        sub_kind = outer.sub_kind;
        consumed = &index;
    } else if (items[3].word[0] == STEP_TAG) {
        if (item_count != 6 || value) return false;
        if (outer.type != STRUCT || outer.is_array || !outer.desc) return false;
        const int32_t inner_tag = cached_tag_index(*outer.desc, items[4].name(), &tag_cache_of(items[5]));
        if (inner_tag < 0) return false;
        const s_tag_view inner = outer.desc->tag_view(uint32_t(inner_tag));
        if (inner.is_array || inner.type > DCOMPLEX) return false;
        std::memcpy(&number, instance + outer.offset + inner.offset, size_t(inner.element_size));
        type = inner.type;
        sub_kind = inner.sub_kind;
    } else {
        return false;
    }
    c_data& r = follow(last);
    if (&r == &root) return false;
    r.undef();
    r.put_number(type, sub_kind, number);
    if (consumed && consumed != &r) consumed->undef_temp();
    return true;
}

void chain_get(c_machine& m, const s_chain_operands& c) {
    c_data* root = &prepared(*c.root, 1);
    c_held_values values(c);
    c_data* r = &follow(*c.last);
    // A property method on the path may move its caller's cells, these among them.
    const c_held_cells held(root, r);
    if (values.any_null()) {
        r->set_null();
    } else {
        if (!root->is_defined()) raise_error_arg(E_UNDEF, 1);
        values.require_defined();
        c_chain chain(m, with_values(c, values.data()), true);
        read_path(chain, *root, *r);
    }
    values.consume(r);
    root->undef_temp_unless(r);
}

void chain_set(c_machine& m, const s_chain_operands& c) {
    c_data* root = &prepared(*c.root, 1);
    refuse_read_only(*root);
    c_held_values values(c);
    c_data* value = nullptr;
    c_data* copy = c.copy;
    // A property method on the path may move its caller's cells, these among them.
    const c_held_cells held(root, value, copy);
    if (c.last) {
        value = &prepared(*c.last, int32_t(c.value_count) + 2);
        if (!value->is_defined()) raise_error_arg(E_UNDEF, int32_t(c.value_count) + 2);
    } else if (c.op == OP_STORE || (c.op < OP_INC || c.op > OP_POSTDEC)) {
        raise_error_text(E_INTERN, "member chain value");
    }
    if (!values.any_null()) {
        if (!root->is_defined()) raise_error_arg(E_UNDEF, 1);
        values.require_defined();
        s_chain_operands operands = with_values(c, values.data());
        const c_held_cells held_copy(operands.copy);
        c_chain chain(m, operands, false);
        if (chain.steps().empty()) raise_error_text(E_INTERN, "member chain");
        write_path(m, chain, *root, s_pending{}, 0, operands, value);
        const bool stepped = c.op >= OP_INC && c.op <= OP_POSTDEC;
        if (copy && !stepped) {
            c_chain reader(m, operands, true);
            read_path(reader, *root, *copy);
        }
    }
    values.consume(root);
    if (value) value->undef_temp_unless(root);
    root->undef_temp();
}

}  // namespace tl::member_ops
