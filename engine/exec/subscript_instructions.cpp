#include "exec/subscript_instructions.h"

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/assoc_variables.h"
#include "exec/call_api.h"
#include "exec/index_paths.h"
#include "exec/machine.h"
#include "objects/container_subscripts.h"
#include "ops/driver_helpers.h"
#include "subscript/element_mover.h"
#include "subscript/subscript_cells.h"
#include "subscript/subscript_list.h"

#include <cstdint>
#include <vector>

namespace tl::subscript_ops {

namespace {

using subscript_detail::s_type_desc;

c_data& follow(c_data& cell) { return cell.is_ref() ? *follow_reference(&cell) : cell; }

// An operand that must not be file-associated; position names it.
c_data& prepared(c_data& cell, int32_t position) {
    c_data& c = follow(cell);
    if (c.is_assoc()) raise_error_arg(E_NOASSOC, position);
    return c;
}

bool is_null_value(const c_data& c) { return (c.flags & 0x1ffu) == c_data::FLAGS_NULL; }
bool is_object(const c_data& c) { return c.is_scalar() && c.type() == OBJREF; }
void require_defined(const c_data& c, int32_t position) {
    if (!c.is_defined()) raise_error_arg(E_UNDEF, position);
}

// Builds a result into r, or, when r is also an operand (aliased), into a work cell moved to r
// afterwards, so the operand is read whole before it is overwritten.
template <class Build>
void build_result(c_data& r, bool aliased, Build&& build) {
    if (aliased) {
        s_scoped_cell work;
        build(work.cell);
        r.move(work.cell);
    } else {
        build(r);
    }
}

// The operand cells of an instruction, followed and checked. An undefined subscript is refused
// here, where its position is known, rather than deep in the subscript engine, which could not
// name it.
class c_cell_list {
public:
    c_cell_list(uint32_t n, c_data* const* cells, int32_t first_position) : n_(n) {
        data_ = n <= small_size ? small_ : (big_.resize(n), big_.data());
        for (uint32_t k = 0; k < n; ++k) {
            c_data& c = prepared(*cells[k], first_position + int32_t(k));
            if (!c.is_defined() && !is_null_value(c)) raise_error_arg(E_UNDEF, first_position + int32_t(k));
            data_[k] = &c;
        }
    }
    c_cell_list(const c_cell_list&) = delete;
    c_cell_list& operator=(const c_cell_list&) = delete;
    c_data* const* data() const { return data_; }
    uint32_t size() const { return n_; }
    bool any_null() const {
        for (uint32_t k = 0; k < n_; ++k)
            if (is_null_value(*data_[k])) return true;
        return false;
    }
    bool all_scalars() const {
        for (uint32_t k = 0; k < n_; ++k)
            if (!data_[k]->is_scalar()) return false;
        return true;
    }
    bool holds(const c_data* cell) const {
        for (uint32_t k = 0; k < n_; ++k)
            if (data_[k] == cell) return true;
        return false;
    }
    void consume(const c_data* keep) const {
        for (uint32_t k = 0; k < n_; ++k) data_[k]->undef_temp_unless(keep);
    }

private:
    static constexpr uint32_t small_size = 16;
    uint32_t n_;
    c_data* small_[small_size];
    std::vector<c_data*> big_;
    c_data** data_;
};

// The operands i, j, k of a range instruction (j, k absent in some forms), followed and checked.
class c_range_cells {
    c_data* raw_[3];

public:
    c_range_cells(c_data& i_in, c_data* j_in, c_data* k_in)
        : raw_{&i_in, j_in ? j_in : k_in, j_in ? k_in : nullptr},
          list(1 + (j_in ? 1 : 0) + (k_in ? 1 : 0), raw_, 2),
          i(list.data()[0]),
          j(j_in ? list.data()[1] : nullptr),
          k(k_in ? list.data()[list.size() - 1] : nullptr) {}
    const c_cell_list list;
    c_data* const i;
    c_data* const j;
    c_data* const k;
};

// The bracket route of a value: 1 a plain value, 0 a LIST or hash object the subscript engine
// walks. A class's own bracket method has been called before this (user_brackets) on every form,
// so reaching one here is an internal fault.
int32_t bracket_route(c_machine& m, c_data& value, int32_t overload_id) {
    if (!is_object(value)) return 1;
    int32_t plain = 1;
    if (m.overload_for_operator(value, overload_id, plain) != 0)
        raise_error_text(E_INTERN, overload_id == OVERLOAD_BRACKETS_RIGHT ? "_OVERLOADBRACKETSRIGHTSIDE"
                                                                          : "_OVERLOADBRACKETSLEFTSIDE");
    return plain;
}

// True when the object's brackets are the native LIST or HASH ones (no method of its class's own).
bool native_brackets(c_machine& m, c_data& object, int32_t overload_id) {
    int32_t plain = 1;
    return m.overload_for_operator(object, overload_id, plain) == 0 && plain == 0;
}

// A user class's own bracket method, when the value is an object whose class has one (callers test
// is_object first, so plain values build no subscript list): it runs
// with the subscripts (kinds as s_bracket_subscript; cells as the units hold them), the
// subscript temporaries and the value's are consumed, and the answer is true. Reads give the
// method's result to r, stores pass w.
bool user_brackets(c_machine& m, c_data& value_in, bool right, std::vector<s_bracket_subscript> subs,
                   c_data& r_or_w_in) {
    if (!is_object(value_in)) return false;
    int32_t plain = 1;
    const int32_t method =
        m.overload_for_operator(value_in, right ? OVERLOAD_BRACKETS_RIGHT : OVERLOAD_BRACKETS_LEFT, plain);
    if (method == 0) return false;
    for (s_bracket_subscript& sub : subs)
        for (c_data** c : {&sub.first, &sub.last, &sub.stride})
            if (*c) *c = &follow(**c);
    c_data* value = &value_in;
    c_data* other = &follow(r_or_w_in);
    {
        // The method may move its caller's cells: these are read where they are afterwards.
        std::vector<c_data**> held_slots{&value, &other};
        for (s_bracket_subscript& sub : subs) held_slots.insert(held_slots.end(), {&sub.first, &sub.last, &sub.stride});
        const c_held_cells held(held_slots.data(), uint32_t(held_slots.size()));
        call_overload_brackets(m, method, right, *value, uint32_t(subs.size()), subs.data(), *other);
    }
    const c_data* keep = right ? other : value;
    for (s_bracket_subscript& sub : subs)
        for (c_data* c : {sub.first, sub.last, sub.stride})
            if (c) c->undef_temp_unless(keep);
    if (right)
        value->undef_temp_unless(other);
    else
        other->undef_temp_unless(value);
    return true;
}

// n plain subscripts.
std::vector<s_bracket_subscript> plain_subscripts(uint32_t n, c_data* const* values) {
    std::vector<s_bracket_subscript> subs(n);
    for (uint32_t k = 0; k < n; ++k) subs[k].first = values[k];
    return subs;
}

// The d subscripts of a general list, its item codes being the kinds, over their values.
std::vector<s_bracket_subscript> general_subscripts(uint32_t d, const s_subscript_item* items, uint32_t v,
                                                   c_data* const* values) {
    std::vector<s_bracket_subscript> subs(d);
    uint32_t next = 0;
    auto take = [&]() {
        if (next >= v) raise_error_text(E_INTERN, "subscript items");
        return values[next++];
    };
    for (uint32_t k = 0; k < d; ++k) {
        s_bracket_subscript& sub = subs[k];
        sub.kind = int32_t(items[k].code);
        if (sub.kind != ITEM_ALL) sub.first = take();
        if (sub.kind == ITEM_FROM_TO || sub.kind == ITEM_FROM_TO_STRIDE) sub.last = take();
        if (sub.kind == ITEM_FROM_STRIDE || sub.kind == ITEM_FROM_TO_STRIDE) sub.stride = take();
    }
    return subs;
}

// The bracket subscripts of [*, sub] (row) or [sub, *] (column).
std::vector<s_bracket_subscript> star_pair_subscripts(bool row, c_data& sub) {
    const s_bracket_subscript star{0, nullptr, nullptr, nullptr}, value{1, &sub, nullptr, nullptr};
    return {row ? star : value, row ? value : star};
}

// The subscript kind of a range instruction (i:*, i:j, i:*:k, i:j:k), from its offset in the group.
int32_t range_kind(uint32_t op, uint32_t first_op) { return 2 + int32_t(op - first_op); }

// The record number of an ASSOC subscript: a true scalar.
int64_t assoc_record_number(c_data& i, int32_t position) {
    if (!i.is_scalar()) raise_error_arg(E_SCALAR, position);
    return to_i8(i);
}

// n subscripts of an ASSOC variable: the last numbers the record, those before select in it.
void assoc_read_values(c_machine& m, c_data& s, uint32_t n, c_data* const* subs, c_data& r) {
    const int64_t record = assoc_record_number(*subs[n - 1], int32_t(n) + 1);
    if (n == 1) {
        assoc_read(s, record, r);
        return;
    }
    s_scoped_cell work;
    assoc_read(s, record, work.cell);
    read_values(m, work.cell, n - 1, subs, r);
}

void assoc_write_values(c_machine& m, c_data& t, uint32_t n, c_data* const* subs, c_data& w) {
    const int64_t record = assoc_record_number(*subs[n - 1], int32_t(n) + 1);
    if (n == 1) {
        assoc_write(t, record, w);
        return;
    }
    // Part of a record: read, change and write back.
    s_scoped_cell work;
    assoc_read(t, record, work.cell);
    write_values(m, work.cell, n - 1, subs, w);
    assoc_write(t, record, work.cell);
}

// The executor's list, emptied for one of the fixed forms.
c_subscript& fresh_list(c_machine& m) {
    c_subscript& list = *m.subscript;
    list.reset();
    list.mode = 0;
    list.count = 0;
    return list;
}

// The list of n single values. A container's scalar subscripts stay values, not positions: a
// hash key such as 1d19 has no 64-bit position, and a LIST resolves its own.
void build_values(c_subscript& list, uint32_t n, c_data* const* values, int32_t native) {
    if (native != 0) {
        list.build_from_values(n, values);
        return;
    }
    std::vector<s_subscript_item> items(n, s_subscript_item{ITEM_VALUE, {0, 0, 0}});
    list.build(n, items.data(), values);
}

// The engine's [*, sub] (row) or [sub, *] (column) form.
void set_star_pair(c_subscript& list, bool row, c_data& sub) {
    if (row) list.set_star_value(&sub);
    else list.set_value_star(&sub);
}

// The engine's form of a range instruction: 0 i:*, 1 i:j, 2 i:*:k, 3 i:j:k.
void set_range_form(c_subscript& list, uint32_t form, c_data* i, c_data* j, c_data* k) {
    if (form == 0) list.set_from_start(i);
    else if (form == 1) list.set_range(i, j);
    else if (form == 2) list.set_from_stride(i, k);
    else list.set_range_stride(i, j, k);
}

// Reads s[list] into r; the result is built aside when r is one of the subscripts.
void engine_read(c_subscript& list, c_data& s, c_data& r, int32_t native, const c_cell_list& subscripts) {
    list.source = &s;
    build_result(r, subscripts.holds(&r), [&](c_data& out) { list.subscript_read(out, native); });
}

void engine_write(c_subscript& list, c_data& t, c_data& w, int32_t native) {
    list.source = &t;
    list.subscript_write(w, native);
}

// s's elements as a flat sequence: a scalar is its own one element.
struct s_flat {
    s_type_desc t;
    char* data;
    int64_t n;
    explicit s_flat(c_data& cell)
        : t(cell), data(static_cast<char*>(cell.address())), n(cell.n_elements()) {}
    char* at(int64_t k) const { return data + k * t.size; }
};

int64_t extent0(const c_data& c) { return c.is_array() ? c.dims->extent(0) : 1; }
int64_t extent1(const c_data& c) { return c.is_array() && c.dims->n_dims > 1 ? c.dims->extent(1) : 1; }

// The element offset of single subscripts: subscripts past the dimensions resolve within 1.
int64_t offset_of(const c_data& a, uint32_t n, c_data* const* values) {
    const c_dims& d = *a.dims;
    int64_t offset = 0, stride = 1;
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t extent = k < d.n_dims ? d.extent(k) : 1;
        offset += resolve_index(to_i8(*values[k]), extent) * stride;
        stride *= extent;
    }
    return offset;
}

// ---- the value of a store, converted to the target's element type ----

// A value that cannot be stored is named itself, with its type; a store into pointers or
// objects names the variable stored into.
[[noreturn]] void refuse_store(c_data& value, const s_type_desc& to) {
    if (to.type == POINTER || to.type == OBJREF) raise_error(E_INVTYPE);
    raise_error_cell(E_INVTYPE, &value);
}

void require_convertible(c_data& value, const s_type_desc& from, const s_type_desc& to) {
    if (from.type == STRUCT || to.type == STRUCT) {
        if (from.type != to.type) refuse_store(value, to);
        if (!to.desc->same_layout(*from.desc)) raise_error(E_DIFFST);
        return;
    }
    if (from.type <= STRING && to.type <= STRING) return;
    if (from.type == to.type && (from.type == POINTER || from.type == OBJREF)) return;
    refuse_store(value, to);
}

// The mover record of one run of count elements, stride elements apart.
gather_args run_record(const s_type_desc& t, int64_t count, int64_t stride) {
    gather_args g{};
    g.type = t.type;
    g.sub_kind = int32_t(t.sub);
    g.desc = t.desc;
    g.elem_size = t.size;
    g.plain = t.type == STRUCT && t.desc && (t.desc->flags & STRUCT_PLAIN) ? 1 : 0;
    g.count1 = count;
    g.step1 = stride;
    g.count2 = 1;
    return g;
}

class c_store_value {
public:
    c_store_value(c_data& target, c_data& w) : t_(target) {
        const s_type_desc s(w);
        require_convertible(w, s, t_);
        const bool same = s.type == t_.type && (s.sub == t_.sub || !target.is_boolean());
        n_ = w.n_elements();
        broadcast_ = w.is_scalar() || n_ == 1;
        if (broadcast_) {
            n_ = 1;
            if (same && w.is_scalar()) {
                data_ = static_cast<const char*>(w.address());
                return;
            }
            c_data& c = converted_.cell;
            c.make_scalar(t_.type, t_.sub, t_.desc);
            convert_element_typed(s.type, s.sub, s.desc, t_.type, t_.sub, t_.desc, w.address(), c.address());
            data_ = static_cast<const char*>(c.address());
            return;
        }
        // A value stored into its own target is read from a copy.
        if (same && &w != &target) {
            data_ = static_cast<const char*>(w.address());
            return;
        }
        c_data& c = converted_.cell;
        if (t_.type == STRUCT)
            c.set_struct_array_like(t_.desc, *w.dims);
        else
            c.make_array_typed(t_.type, t_.sub, nullptr, *w.dims, false);
        convert_elements_typed(n_, s.type, s.sub, s.desc, t_.type, t_.sub, t_.desc, w.address(), c.address());
        data_ = static_cast<const char*>(c.address());
    }
    c_store_value(const c_store_value&) = delete;
    c_store_value& operator=(const c_store_value&) = delete;

    bool broadcast() const { return broadcast_; }
    int64_t count() const { return n_; }
    // An array value must cover what is selected.
    void require_at_least(int64_t needed) const {
        if (!broadcast_ && n_ < needed) raise_error(E_SIZE);
    }
    // Element m of the value (the one element of a broadcast) into a target element.
    void put(int64_t m, void* element) const {
        const char* from = broadcast_ ? data_ : data_ + m * t_.size;
        if (from != element) copy_elements(t_.type, t_.desc, 1, t_.size, from, element);
    }
    // Elements 0 .. count - 1 of the value (or the one value) into count target elements, stride
    // elements apart from first, through the element movers.
    void put_run(void* first, int64_t count, int64_t stride) const {
        if (count <= 0) return;
        gather_args g = run_record(t_, count, stride);
        g.target_at = first;
        g.values_at = const_cast<char*>(data_);
        if (broadcast_)
            stride == 1 ? fill_elements(g) : fill_elements_strided(g);
        else if (stride == 1)
            scatter_kernel<RUN_CONTIGUOUS, RUN_NONE>(g);
        else
            scatter_kernel<RUN_STRIDED, RUN_NONE>(g);
    }

private:
    s_type_desc t_;
    s_scoped_cell converted_;
    const char* data_ = nullptr;
    int64_t n_ = 0;
    bool broadcast_ = false;
};

// Clamped positions of an index array into 0 .. n - 1.
std::vector<int64_t> clamped_positions(const c_data& index, int64_t n) {
    std::vector<int64_t> positions(size_t(index.n_elements()));
    if (n <= 0 && !positions.empty()) raise_error(E_RANGE);
    index_clamp(index.n_elements(), uint32_t(index.type()), index.address(), positions.data(), n);
    return positions;
}

// s[i] for an index array i into a plain array: the result has the index's shape.
void gather_shaped_like_index(c_data& s, c_data& i, c_data& r) {
    build_result(r, &r == &s || &r == &i, [&](c_data& out) {
        const s_type_desc t(s);
        if (t.type == STRUCT)
            out.set_struct_array_like(t.desc, *i.dims);
        else
            out.make_array_typed(t.type, t.sub, nullptr, *i.dims, false);
        index_paths::gather_by_index(s, i, out);
    });
}

// ---- store target checks ----

// A read-only system variable names itself, as a plain store into it does.
void refuse_read_only(const c_data& t) {
    if (t.storage_kind() == STORAGE_SYSVAR && (t.flags & c_data::FIXVAL)) require_writable(const_cast<c_data&>(t));
}
void require_variable(const c_data& t) {
    if (!storage_is_var(t.flags)) raise_error_arg(E_INVLHS, 1);
}
// A variable that neither check above refuses.
bool plain_store_target(const c_data& t) {
    return storage_is_var(t.flags) && !(t.storage_kind() == STORAGE_SYSVAR && (t.flags & c_data::FIXVAL));
}

// The selection of a range instruction over n flat elements.
struct s_range {
    int64_t start, stride, count;
};

s_range flat_range(uint32_t op_from, uint32_t op, int64_t n, c_data& i, c_data* j, c_data* k) {
    // op - op_from: 0 i:*, 1 i:j, 2 i:*:k, 3 i:j:k
    const uint32_t form = op - op_from;
    const int64_t start = resolve_index(to_i8(i), n);
    const int64_t end = (form == 1 || form == 3) ? resolve_index(to_i8(*j), n) : n - 1;
    const int64_t stride = form >= 2 ? to_i8(*k) : 1;
    if (stride == 0) raise_error(E_STRIDE);
    // A written stride pointing away from the end is the stride's fault, as in the general subscripts.
    if ((stride > 0 && start > end) || (stride < 0 && start < end)) raise_error(form >= 2 ? E_STRIDE : E_RANGE);
    return {start, stride, (end - start) / stride + 1};
}

}  // namespace

// ================================================================ reads

void read_general(c_machine& m, c_data& s_in, uint32_t d, const s_subscript_item* items, uint32_t v,
                  c_data* const* values, c_data& r_in) {
    // One scalar subscript (a member path's a.b[i]) reads as a[i] does, without a subscript list.
    if (d == 1 && v == 1 && items[0].code == ITEM_VALUE && follow(*values[0]).is_scalar() &&
        !follow(s_in).is_assoc()) {
        read_index(m, s_in, *values[0], r_in);
        return;
    }
    c_data& s = prepared(s_in, 1);
    if (is_object(s) && user_brackets(m, s, true, general_subscripts(d, items, v, values), r_in)) return;
    require_defined(s, 1);
    const c_cell_list subs(v, values, 2);
    c_data& r = follow(r_in);
    const int32_t native = bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT);
    if (subs.any_null()) {
        r.set_null();
    } else {
        c_subscript& list = *m.subscript;
        list.build(d, items, subs.data());
        engine_read(list, s, r, native, subs);
    }
    s.undef_temp_unless(&r);
    subs.consume(&r);
}

void read_stars(c_machine& m, c_data& s_in, uint32_t n, c_data& r_in) {
    c_data& s = prepared(s_in, 1);
    if (is_object(s) && user_brackets(m, s, true, std::vector<s_bracket_subscript>(n, s_bracket_subscript{0}), r_in))
        return;
    c_data& r = follow(r_in);
    require_defined(s, 1);
    const c_cell_list none(0, nullptr, 2);
    if (s.is_array()) {
        const c_dims& d = *s.dims;
        const uint32_t nd = d.n_dims;
        const uint32_t lead = n < nd ? n : nd;
        if (nd <= n || lead == 1) {
            r.assign(s);
            // One star over several dimensions gives all elements as one dimension.
            if (nd != 1 && lead == 1) r.dims->set_1d(r.dims->count);
        } else {
            build_result(r, &r == &s, [&](c_data& out) {
                const s_type_desc t(s);
                const uint32_t kept = count_without_trailing_ones(lead, d.extents());
                if (t.type == STRUCT)
                    out.set_struct_array_dims(t.desc, kept, d.extents());
                else
                    out.make_array_extents_typed(t.type, t.sub, nullptr, kept, d.extents(), false);
                copy_elements(t.type, t.desc, out.n_elements(), t.size, s.address(), out.address());
            });
        }
    } else if (bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT) == 0) {
        c_subscript& list = fresh_list(m);
        list.set_all(n);
        engine_read(list, s, r, 0, none);
    } else {
        build_result(r, &r == &s, [&](c_data& out) { set_array_from_scalar(out, s); });
    }
    s.undef_temp_unless(&r);
}

void read_index(c_machine& m, c_data& s_in, c_data& i_in, c_data& r_in) {
    c_data& s = follow(s_in);
    if (is_object(s)) {
        if (native_brackets(m, s, OVERLOAD_BRACKETS_RIGHT)) {
            c_data& i = follow(i_in);
            c_data& r = follow(r_in);
            if (container_fast_read(s, i, r)) {
                s.undef_temp_unless(&r);
                i.undef_temp_unless(&r);
                return;
            }
        } else if (user_brackets(m, s, true, {{1, &i_in, nullptr, nullptr}}, r_in)) {
            return;
        }
    }
    c_data* const raw[] = {&i_in};
    const c_cell_list subs(1, raw, 2);
    c_data& i = *subs.data()[0];
    c_data& r = follow(r_in);
    if (i.is_scalar()) {
        if (s.is_array()) {
            const int64_t k = resolve_index(to_i8(i), s.n_elements());
            build_result(r, &r == &s, [&](c_data& out) { get_element(s, k, out); });
        } else if (bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT) == 0) {
            if (!hash_index_read(s, i, r)) {
                c_subscript& list = *m.subscript;
                list.build_from_values(1, subs.data());
                engine_read(list, s, r, 0, subs);
            }
        } else if (s.is_scalar()) {
            resolve_index(to_i8(i), 1);
            r.assign(s);
        } else if (s.is_assoc()) {
            if (is_null_value(i))
                r.set_null();
            else
                assoc_read(s, to_i8(i), r);
        } else {
            raise_error_arg(E_UNDEF, 1);
        }
    } else if (i.is_array()) {
        if (s.is_assoc()) raise_error_arg(E_NOASSOC, 1);
        require_defined(s, 1);
        const int32_t native = bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT);
        if (native != 0 && s.is_array()) {
            gather_shaped_like_index(s, i, r);
        } else if (native != 0 || !hash_index_read(s, i, r)) {
            c_subscript& list = *m.subscript;
            list.build_from_values(1, subs.data());
            engine_read(list, s, r, native, subs);
        }
    } else if (is_null_value(i)) {
        r.set_null();
    } else {
        raise_error_arg(E_UNDEF, 2);
    }
    s.undef_temp_unless(&r);
    subs.consume(&r);
}

void read_range(c_machine& m, uint32_t op, c_data& s_in, c_data& i_in, c_data* j_in, c_data* k_in, c_data& r_in) {
    c_data& s = prepared(s_in, 1);
    if (is_object(s) && user_brackets(m, s, true, {{range_kind(op, OP_FROM_GET), &i_in, j_in, k_in}}, r_in))
        return;
    const c_range_cells cells(i_in, j_in, k_in);
    const c_cell_list& subs = cells.list;
    c_data* const i = cells.i;
    c_data* const j = cells.j;
    c_data* const k = cells.k;
    c_data& r = follow(r_in);
    if (subs.any_null()) {
        require_defined(s, 1);
        r.set_null();
    } else if (bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT) == 0) {
        c_subscript& list = fresh_list(m);
        set_range_form(list, op - 82, i, j, k);
        engine_read(list, s, r, 0, subs);
    } else {
        require_defined(s, 1);
        const s_flat src(s);
        const s_range sel = flat_range(82, op, src.n, *i, j, k);
        build_result(r, &r == &s, [&](c_data& out) {
            out.make_vector_typed(src.t.type, src.t.sub, src.t.desc, sel.count, false);
            char* to = static_cast<char*>(out.address());
            if (sel.stride == 1) {
                copy_elements(src.t.type, src.t.desc, sel.count, src.t.size, src.at(sel.start), to);
            } else if (sel.count > 0) {
                gather_args g = run_record(src.t, sel.count, sel.stride);
                g.source_at = src.at(sel.start);
                g.result_at = to;
                gather_kernel<RUN_STRIDED, RUN_NONE>(g);
            }
        });
    }
    s.undef_temp_unless(&r);
    subs.consume(&r);
}

namespace {

// 86 and 87 through the engine's [*, j] and [i, *] forms.
void read_star_pair(c_machine& m, c_data& s_in, c_data& sub_in, c_data& r_in, bool row) {
    c_data& s = prepared(s_in, 1);
    if (is_object(s) && user_brackets(m, s, true, star_pair_subscripts(row, sub_in), r_in)) return;
    c_data* const raw[] = {&sub_in};
    const c_cell_list subs(1, raw, 2);
    c_data& sub = *subs.data()[0];
    c_data& r = prepared(r_in, 3);
    const int32_t native = bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT);
    require_defined(s, 1);
    if (is_null_value(sub)) {
        r.set_null();
    } else {
        require_defined(sub, 2);
        if (native != 0 && sub.is_array() && s.is_array() && s.dims->n_dims <= 2) {
            // s[*, idx] takes whole columns of s, s[idx, *] whole rows.
            build_result(r, &r == &s || &r == &sub, [&](c_data& out) {
                if (row) index_paths::read_columns_by_index(s, sub, out);
                else index_paths::read_rows_by_index(s, sub, out);
            });
        } else {
            c_subscript& list = fresh_list(m);
            set_star_pair(list, row, sub);
            engine_read(list, s, r, native, subs);
        }
    }
    s.undef_temp_unless(&r);
    subs.consume(&r);
}

}  // namespace

void read_row(c_machine& m, c_data& s, c_data& j, c_data& r) { read_star_pair(m, s, j, r, true); }
void read_column(c_machine& m, c_data& s, c_data& i, c_data& r) { read_star_pair(m, s, i, r, false); }

void read_pair(c_machine& m, c_data& s_in, c_data& i_in, c_data& j_in, c_data& r_in) {
    c_data& s = prepared(s_in, 1);
    if (is_object(s) && user_brackets(m, s, true, {{1, &i_in}, {1, &j_in}}, r_in)) return;
    c_data* const raw[] = {&i_in, &j_in};
    const c_cell_list subs(2, raw, 2);
    c_data& i = *subs.data()[0];
    c_data& j = *subs.data()[1];
    c_data& r = follow(r_in);
    const int32_t native = bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT);
    require_defined(s, 1);
    if (subs.any_null()) {
        r.set_null();
    } else if (native != 0 && s.is_array() && subs.all_scalars()) {
        const int64_t e0 = extent0(s);
        const int64_t k = resolve_index(to_i8(i), e0) + e0 * resolve_index(to_i8(j), extent1(s));
        build_result(r, &r == &s, [&](c_data& out) { get_element(s, k, out); });
    } else {
        if (native != 0) {
            require_defined(i, 2);
            require_defined(j, 3);
        }
        c_subscript& list = fresh_list(m);
        list.set_two_values(&i, &j);
        engine_read(list, s, r, native, subs);
    }
    s.undef_temp_unless(&r);
    subs.consume(&r);
}

void read_values(c_machine& m, c_data& s_in, uint32_t n, c_data* const* values, c_data& r_in) {
    c_data& s = follow(s_in);
    if (is_object(s) && user_brackets(m, s, true, plain_subscripts(n, values), r_in)) return;
    c_data& r = follow(r_in);
    if (!s.is_defined() && !s.is_assoc()) raise_error_arg(E_UNDEF, 1);
    const c_cell_list subs(n, values, 2);
    if (subs.any_null()) {
        r.set_null();
    } else if (s.is_array() && subs.all_scalars()) {
        const int64_t k = offset_of(s, n, subs.data());
        build_result(r, &r == &s, [&](c_data& out) { get_element(s, k, out); });
    } else {
        const int32_t native = bracket_route(m, s, OVERLOAD_BRACKETS_RIGHT);
        if (s.is_assoc()) {
            assoc_read_values(m, s, n, subs.data(), r);
        } else {
            c_subscript& list = *m.subscript;
            build_values(list, n, subs.data(), native);
            engine_read(list, s, r, native, subs);
        }
    }
    s.undef_temp_unless(&r);
    subs.consume(&r);
}

// ================================================================ stores

void write_general(c_machine& m, c_data& t_in, uint32_t d, const s_subscript_item* items, uint32_t v,
                   c_data* const* values, c_data& w_in) {
    c_data& t = prepared(t_in, 1);
    if (is_object(t) && user_brackets(m, t, false, general_subscripts(d, items, v, values), w_in)) return;
    refuse_read_only(t);
    require_defined(t, 1);
    const c_cell_list subs(v, values, 2);
    c_data& w = prepared(w_in, int32_t(v) + 2);
    require_defined(w, int32_t(v) + 2);
    const int32_t native = bracket_route(m, t, OVERLOAD_BRACKETS_LEFT);
    if (!subs.any_null()) {
        c_subscript& list = *m.subscript;
        list.build(d, items, subs.data());
        engine_write(list, t, w, native);
    }
    subs.consume(&t);
    w.undef_temp_unless(&t);
}

void write_stars(c_machine& m, c_data& t_in, uint32_t n, c_data& w_in) {
    c_data& t = prepared(t_in, 1);
    if (is_object(t) && user_brackets(m, t, false, std::vector<s_bracket_subscript>(n, s_bracket_subscript{0}), w_in))
        return;
    refuse_read_only(t);
    require_variable(t);
    require_defined(t, 1);
    c_data& w = prepared(w_in, 3);
    require_defined(w, 3);
    if (bracket_route(m, t, OVERLOAD_BRACKETS_LEFT) == 0) {
        c_subscript& list = fresh_list(m);
        list.set_all(n);
        engine_write(list, t, w, 0);
    } else {
        int64_t count = 1;
        if (t.is_array()) {
            const c_dims& d = *t.dims;
            count = d.count;
            if (n != 1 && n != d.n_dims) {
                count = 1;
                for (uint32_t k = 0; k < n && k < d.n_dims; ++k) count *= d.extent(k);
            }
        }
        const c_store_value value(t, w);
        if (!value.broadcast() && value.count() != count) raise_error(E_SIZE);
        const s_flat target(t);
        value.put_run(target.at(0), count, 1);
    }
    w.undef_temp_unless(&t);
}

void write_index(c_machine& m, c_data& t_in, c_data& i_in, c_data& w_in) {
    c_data& t = follow(t_in);
    if (is_object(t)) {
        if (native_brackets(m, t, OVERLOAD_BRACKETS_LEFT)) {
            c_data& i = follow(i_in);
            c_data& w = follow(w_in);
            if (w.is_defined() && !w.is_assoc() && plain_store_target(t) && container_fast_write(t, i, w)) {
                i.undef_temp_unless(&t);
                w.undef_temp_unless(&t);
                return;
            }
        } else if (user_brackets(m, t, false, {{1, &i_in, nullptr, nullptr}}, w_in)) {
            return;
        }
    }
    c_data* const raw[] = {&i_in};
    const c_cell_list subs(1, raw, 2);
    c_data& i = *subs.data()[0];
    c_data& w = prepared(w_in, 3);
    refuse_read_only(t);
    require_variable(t);
    if (t.is_assoc()) {
        if (!is_null_value(i) && !is_null_value(w)) assoc_write(t, assoc_record_number(i, 2), w);
    } else {
        require_defined(t, 1);
        require_defined(w, 3);
        const int32_t native = bracket_route(m, t, OVERLOAD_BRACKETS_LEFT);
        if (native == 0) {
            if (!is_null_value(i) && !hash_index_write(t, i, w)) {
                c_subscript& list = *m.subscript;
                list.build_from_values(1, subs.data());
                engine_write(list, t, w, 0);
            }
        } else if (i.is_scalar()) {
            const int64_t p = resolve_index(to_i8(i), t.n_elements());
            if (w.is_array() && w.n_elements() > 1) {
                // The value's elements from the position on; onto itself only at 0, changing nothing.
                // One subscript keeps only the value's first extent, so further extents must be 1.
                if (w.dims->extent(0) != w.n_elements()) raise_error(E_SIZE);
                if (&w == &t) {
                    if (p != 0) raise_error_arg(E_RANGE, 2);
                } else {
                    require_convertible(w, s_type_desc(w), s_type_desc(t));
                    index_paths::store_run_at(t, p, w);
                }
            } else if (w.is_scalar() && w.type() == t.type() && w.type() <= DCOMPLEX && !t.is_boolean()) {
                // A number into an element of its own type: its bytes as they stand.
                const int64_t size = type_size(t.type());
                std::memcpy(static_cast<char*>(t.address()) + p * size, w.address(), size_t(size));
            } else {
                const c_store_value value(t, w);
                value.put(0, s_flat(t).at(p));
            }
        } else if (i.is_array()) {
            require_convertible(w, s_type_desc(w), s_type_desc(t));
            if (w.is_scalar() || w.n_elements() == 1)
                index_paths::scatter_scalar_by_index(t, i, w);
            else
                index_paths::scatter_by_index(t, i, w);
        } else if (!is_null_value(i)) {
            raise_error_arg(E_UNDEF, 2);
        }
    }
    subs.consume(&t);
    w.undef_temp_unless(&t);
}

void write_range(c_machine& m, uint32_t op, c_data& t_in, c_data& i_in, c_data* j_in, c_data* k_in, c_data& w_in) {
    c_data& t = prepared(t_in, 1);
    if (is_object(t) && user_brackets(m, t, false, {{range_kind(op, OP_FROM_SET), &i_in, j_in, k_in}}, w_in))
        return;
    refuse_read_only(t);
    const c_range_cells cells(i_in, j_in, k_in);
    const c_cell_list& subs = cells.list;
    c_data* const i = cells.i;
    c_data* const j = cells.j;
    c_data* const k = cells.k;
    const int32_t w_position = int32_t(subs.size()) + 2;
    c_data& w = prepared(w_in, w_position);
    require_defined(t, 1);
    if (!subs.any_null()) {
        if (bracket_route(m, t, OVERLOAD_BRACKETS_LEFT) == 0) {
            require_defined(w, w_position);
            c_subscript& list = fresh_list(m);
            set_range_form(list, op - 96, i, j, k);
            engine_write(list, t, w, 0);
        } else {
            require_defined(w, w_position);
            const s_flat target(t);
            const s_range sel = flat_range(96, op, target.n, *i, j, k);
            const c_store_value value(t, w);
            value.require_at_least(sel.count);
            value.put_run(target.at(sel.start), sel.count, sel.stride);
        }
    }
    subs.consume(&t);
    w.undef_temp_unless(&t);
}

namespace {

// 100 (t[*, j] = w, rows) and 101 (t[i, *] = w, columns).
void write_star_pair(c_machine& m, c_data& t_in, c_data& sub_in, c_data& w_in, bool row) {
    c_data& t = prepared(t_in, 1);
    if (is_object(t) && user_brackets(m, t, false, star_pair_subscripts(row, sub_in), w_in)) return;
    refuse_read_only(t);
    c_data* const raw[] = {&sub_in};
    const c_cell_list subs(1, raw, 2);
    c_data& sub = *subs.data()[0];
    c_data& w = prepared(w_in, 3);
    require_defined(t, 1);
    if (!is_null_value(sub)) {
        const int32_t native = bracket_route(m, t, OVERLOAD_BRACKETS_LEFT);
        require_defined(sub, 2);
        require_defined(w, 3);
        if (native == 0) {
            c_subscript& list = fresh_list(m);
            set_star_pair(list, row, sub);
            engine_write(list, t, w, 0);
        } else if (sub.is_array()) {
            require_convertible(w, s_type_desc(w), s_type_desc(t));
            const bool one = w.is_scalar() || w.n_elements() == 1;
            if (row)
                one ? index_paths::fill_columns_by_index(t, sub, w) : index_paths::write_columns_by_index(t, sub, w);
            else
                one ? index_paths::fill_rows_by_index(t, sub, w) : index_paths::write_rows_by_index(t, sub, w);
        } else {
            const int64_t e0 = extent0(t), e1 = extent1(t);
            std::vector<int64_t> lines;
            if (sub.is_scalar())
                lines.push_back(resolve_index(to_i8(sub), row ? e1 : e0));
            else
                lines = clamped_positions(sub, row ? e1 : e0);
            const int64_t per_line = row ? e0 : e1;
            const int64_t n_lines = int64_t(lines.size());
            const c_store_value value(t, w);
            value.require_at_least(per_line * n_lines);
            const s_flat target(t);
            for (int64_t l = 0; l < n_lines; ++l) {
                for (int64_t q = 0; q < per_line; ++q) {
                    // Rows are runs of e0 elements; a column's elements lie e0 apart. The value
                    // is shaped [e0, lines] for rows and [lines, e1] for columns.
                    const int64_t at = row ? lines[size_t(l)] * e0 + q : lines[size_t(l)] + q * e0;
                    const int64_t from = row ? l * e0 + q : l + q * n_lines;
                    value.put(from, target.at(at));
                }
            }
        }
    }
    subs.consume(&t);
    w.undef_temp_unless(&t);
}

}  // namespace

void write_row(c_machine& m, c_data& t, c_data& j, c_data& w) { write_star_pair(m, t, j, w, true); }
void write_column(c_machine& m, c_data& t, c_data& i, c_data& w) { write_star_pair(m, t, i, w, false); }

void write_pair(c_machine& m, c_data& t_in, c_data& i_in, c_data& j_in, c_data& w_in) {
    c_data& t = prepared(t_in, 1);
    if (is_object(t) && user_brackets(m, t, false, {{1, &i_in}, {1, &j_in}}, w_in)) return;
    c_data* const raw[] = {&i_in, &j_in};
    const c_cell_list subs(2, raw, 2);
    c_data& i = *subs.data()[0];
    c_data& j = *subs.data()[1];
    c_data& w = prepared(w_in, 4);
    refuse_read_only(t);
    require_variable(t);
    require_defined(w, 4);
    const int32_t native = bracket_route(m, t, OVERLOAD_BRACKETS_LEFT);
    require_defined(t, 1);
    if (subs.any_null()) {
        // A !NULL subscript stores nothing.
    } else if (native == 0) {
        c_subscript& list = fresh_list(m);
        list.set_two_values(&i, &j);
        engine_write(list, t, w, 0);
    } else if (subs.all_scalars() && (w.is_scalar() || w.n_elements() == 1)) {
        const int64_t e0 = extent0(t);
        const int64_t p = resolve_index(to_i8(i), e0) + e0 * resolve_index(to_i8(j), extent1(t));
        const c_store_value value(t, w);
        value.put(0, s_flat(t).at(p));
    } else {
        require_defined(i, 2);
        require_defined(j, 3);
        c_subscript& list = fresh_list(m);
        list.set_two_values(&i, &j);
        engine_write(list, t, w, 1);
    }
    subs.consume(&t);
    w.undef_temp_unless(&t);
}

void write_values(c_machine& m, c_data& t_in, uint32_t n, c_data* const* values, c_data& w_in) {
    c_data& t = follow(t_in);
    if (is_object(t) && user_brackets(m, t, false, plain_subscripts(n, values), w_in)) return;
    c_data& w = follow(w_in);
    if (!t.is_defined() && !t.is_assoc()) raise_error_arg(E_UNDEF, 1);
    // The value follows the target and the n subscripts.
    require_defined(w, int32_t(n) + 2);
    refuse_read_only(t);
    require_variable(t);
    const c_cell_list subs(n, values, 2);
    if (!subs.any_null()) {
        if (t.is_array() && w.is_scalar() && subs.all_scalars()) {
            const c_store_value value(t, w);
            value.put(0, s_flat(t).at(offset_of(t, n, subs.data())));
        } else {
            const int32_t native = bracket_route(m, t, OVERLOAD_BRACKETS_LEFT);
            if (t.is_assoc()) {
                assoc_write_values(m, t, n, subs.data(), w);
            } else {
                c_subscript& list = *m.subscript;
                build_values(list, n, subs.data(), native);
                engine_write(list, t, w, native);
            }
        }
    }
    subs.consume(&t);
    w.undef_temp_unless(&t);
}

}  // namespace tl::subscript_ops
