/*
 * Fills the subscript list from plain values, coded items, flagged triples or one of the short
 * executor forms, and empties it again. A builder writes a kind and the bounds as given into each
 * record; turning them into positions is a later step. Records own their index blocks but only
 * borrow value cells, so the cells must stay alive while the list is in use. The blocks set the
 * order of work: a record's old block is released before the record is refilled or cleared.
 */
#include "subscript/subscript_list.h"

#include "convert/cell_access.h"
#include "core/container_alloc.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace tl {

// ---- per-subscript records --------------------------------------------------------------------

void c_subscript_dim::clear() {
    first = start = end = stride = count = 0;
    indices = nullptr;
    value = nullptr;
    kind = SUB_ALL;
}

// Kind and bounds survive this call, so a record is not reusable until its caller sets a new kind.
void c_subscript_dim::release_indices() {
    mem_free(indices);
    indices = nullptr;
    value = nullptr;
}

// Sizes the block for one position per element but writes no positions into it. The old block goes
// first, as overwriting the pointer would leak it.
void c_subscript_dim::set_index_array(c_data* v) {
    release_indices();
    kind = SUB_INDEX_LIST;
    count = v->n_elements();
    indices = static_cast<int64_t*>(container_alloc(uint64_t(count), sizeof(int64_t)));
    value = v;
}

// A cell that is neither scalar nor array leaves the record as it was, old block included;
// build_from_values rejects such cells beforehand.
void c_subscript_dim::set_from_value(c_data* v) {
    if (v->is_scalar()) {
        release_indices();
        kind = SUB_SCALAR;
        value = v;
        start = 0;
    } else if (v->is_array()) {
        set_index_array(v);
    }
}

// Bounds are stored unresolved: 2:5 gives start 2 and end 5, and count is not computed here.
void c_subscript_dim::set_range(c_data* i, c_data* j) {
    release_indices();
    kind = SUB_FROM_TO;
    start = to_i8(*i);
    end = to_i8(*j);
}

void c_subscript_dim::set_from_stride(c_data* i, c_data* s) {
    release_indices();
    kind = SUB_FROM_STRIDE;
    start = to_i8(*i);
    stride = to_i8(*s);
}

void c_subscript_dim::set_range_stride(c_data* i, c_data* j, c_data* s) {
    release_indices();
    kind = SUB_FROM_TO_STRIDE;
    start = to_i8(*i);
    end = to_i8(*j);
    stride = to_i8(*s);
}

// ---- the list ---------------------------------------------------------------------------------

namespace {

constexpr uint32_t initial_records = 8;
constexpr uint32_t initial_subscripts = 9;

// Index arrays among the subscripts must agree in length only when every subscript is one.
struct s_length_check {
    // -1 can stand for "no array yet" because element counts are not negative. Lengths 3, 3, 4 set
    // differ at the third call, and it stays set.
    int64_t first = -1;
    bool differ = false;
    void add(int64_t n) {
        if (first < 0) first = n;
        else if (n != first) differ = true;
    }
};

}  // namespace

c_subscript::c_subscript()
    : mode(2), tag(0), count(0), scalars(0), index_arrays(0), run1(-1), run2(-1), flags(0), dims(), extents(),
      source(nullptr), result(nullptr) {
    // Eight records come first; prepare(9) then finds 9 >= 8 and grows both vectors to ten
    // entries.
    for (uint32_t i = 0; i < initial_records; ++i) dims.emplace_back().clear();
    prepare(initial_subscripts);
}

c_subscript::~c_subscript() { destroy(); }

void c_subscript::prepare(uint32_t n) {
    // Runs before the early return and over all records, so blocks beyond the new count are freed
    // too.
    for (uint64_t i = 0; i < dims.size; ++i) dims[i].release_indices();
    if (uint64_t(n) < dims.size) return;
    while (dims.size < uint64_t(n) + 1) {
        c_subscript_dim& d = dims.emplace_back();
        d.release_indices();
        d.clear();
    }
    if (extents.size < uint64_t(n) + 1) {
        const uint64_t old = extents.size;
        extents.reallocate(uint64_t(n) + 1);
        // Only the added slots are zeroed: growing from 10 entries for n = 12 clears slots 10 to
        // 12.
        for (uint64_t i = old; i <= n; ++i) extents.data[i] = 0;
        extents.size = uint64_t(n) + 1;
    }
}

void c_subscript::build_from_values(uint32_t n, c_data* const* values) {
    count = n;
    prepare(n);
    mode = 0;
    scalars = index_arrays = 0;
    s_length_check lengths;
    // The first pass only checks and counts. An undefined value or a length mismatch therefore
    // raises before the second pass allocates an index block.
    for (uint32_t i = 0; i < n; ++i) {
        c_data* v = values[i];
        if (v->is_scalar()) {
            ++scalars;
            // Lets single_position answer for a list of one scalar without resolving it.
            extents[i] = to_i8(*v);
        } else if (v->is_array()) {
            ++index_arrays;
            lengths.add(v->n_elements());
        } else {
            raise_error(E_UNDEF);
        }
    }
    if (uint32_t(index_arrays) == n && lengths.differ) raise_error(E_SIZE);
    for (uint32_t i = 0; i < n; ++i) dims[i].set_from_value(values[i]);
}

void c_subscript::build(uint32_t n, const s_subscript_item* items, c_data* const* values) {
    count = n;
    prepare(n);
    mode = 0;
    scalars = index_arrays = 0;
    s_length_check lengths;
    // Moves by the number of values an item uses, so it runs apart from i. For a[*, 2:5, k], the
    // star takes none, the range takes values 0 and 1, and k takes value 2.
    c_data* const* next = values;
    for (uint32_t i = 0; i < n; ++i) {
        c_subscript_dim& d = dims[i];
        switch (items[i].code) {
        case ITEM_ALL:
            d.release_indices();
            d.kind = SUB_ALL;
            break;
        case ITEM_VALUE: {
            c_data* v = *next++;
            if (v->is_scalar()) {
                ++scalars;
                d.set_from_value(v);
            } else if (v->is_array()) {
                ++index_arrays;
                lengths.add(v->n_elements());
                d.set_index_array(v);
            } else {
                raise_error(E_UNDEF);
            }
            break;
        }
        case ITEM_FROM:
            d.release_indices();
            d.kind = SUB_FROM;
            d.start = to_i8(**next++);
            break;
        case ITEM_FROM_TO:
            d.set_range(next[0], next[1]);
            next += 2;
            break;
        case ITEM_FROM_STRIDE:
            d.set_from_stride(next[0], next[1]);
            next += 2;
            break;
        case ITEM_FROM_TO_STRIDE:
            d.set_range_stride(next[0], next[1], next[2]);
            next += 3;
            break;
        default:
            raise_error(E_NEVER);
        }
    }
    if (uint32_t(index_arrays) == n && lengths.differ) raise_error(E_SIZE);
}

void c_subscript::build_from_ranges(uint32_t n, c_data& is_range, c_data* const* values) {
    if (!is_range.is_defined()) raise_error_cell(E_UNDEF, &is_range);
    check_numeric_cell(is_range);
    const int64_t flags_given = is_range.n_elements();
    // The shorter side decides: three values with two flags give a list of two subscripts, and the
    // third value is ignored.
    const uint32_t used = uint32_t(int64_t(n) < flags_given ? int64_t(n) : flags_given);
    std::vector<int32_t> range_flags(used);
    // Every flag is converted before the list is touched, so a conversion that raises leaves the
    // old count and records in place.
    for (uint32_t i = 0; i < used; ++i) {
        c_data flag;
        if (is_range.is_array()) get_element(is_range, i, flag);
        else flag.assign(is_range);
        range_flags[i] = int32_t(to_i8(flag));
        flag.undef();
    }
    count = used;
    prepare(used);
    mode = 0;
    scalars = index_arrays = 0;
    s_length_check lengths;
    for (uint32_t i = 0; i < used; ++i) {
        c_data* v = values[i];
        c_subscript_dim& d = dims[i];
        if (range_flags[i] != 0) {
            if (!v->is_defined()) raise_error_cell(E_UNDEF, v);
            if (!v->is_array()) raise_error_cell(E_ARRAY, v);
            check_numeric_cell(*v);
            if (v->n_elements() != 3) raise_error(E_SIZE);
            // Read into locals first, so the record changes only once all three numbers have
            // converted.
            int64_t triple[3];
            for (int64_t k = 0; k < 3; ++k) {
                c_data e;
                get_element(*v, k, e);
                triple[k] = to_i8(e);
                e.undef();
            }
            d.release_indices();
            d.start = triple[0];
            d.end = triple[1];
            d.stride = triple[2];
            // [2, -1, 1] becomes 2:*, [2, 7, 1] becomes 2:7, [0, -1, 2] becomes 0:*:2 and [0, 8,
            // 2] becomes 0:8:2. No other negative end gets this treatment; it is stored as given.
            if (triple[2] == 1) d.kind = triple[1] == -1 ? SUB_FROM : SUB_FROM_TO;
            else d.kind = triple[1] == -1 ? SUB_FROM_STRIDE : SUB_FROM_TO_STRIDE;
        } else if (v->is_scalar()) {
            ++scalars;
            d.set_from_value(v);
        } else if (v->is_array()) {
            ++index_arrays;
            lengths.add(v->n_elements());
            d.set_index_array(v);
        } else {
            raise_error(E_UNDEF);
        }
    }
    if (used && uint32_t(index_arrays) == used && lengths.differ) raise_error(E_SIZE);
}

// ---- executor forms ---------------------------------------------------------------------------

void c_subscript::set_all(uint32_t n) {
    // The other executor forms skip this test because they use at most records 0 and 1, which the
    // constructor has already made.
    if (uint64_t(n) >= dims.size) prepare(n);
    count = n;
    for (uint32_t i = 0; i < n; ++i) {
        dims[i].release_indices();
        dims[i].kind = SUB_ALL;
    }
}

void c_subscript::set_star_value(c_data* v) {
    count = 2;
    dims[0].release_indices();
    dims[0].kind = SUB_ALL;
    dims[1].set_from_value(v);
}

void c_subscript::set_value_star(c_data* v) {
    count = 2;
    dims[0].set_from_value(v);
    dims[1].release_indices();
    dims[1].kind = SUB_ALL;
}

// Adds to the counters without zeroing them, so they must be 0 on entry, as reset leaves them.
void c_subscript::set_two_values(c_data* a, c_data* b) {
    count = 2;
    for (c_data* v : {a, b}) {
        if (v->is_array()) ++index_arrays;
        else if (v->is_scalar()) ++scalars;
    }
    dims[0].set_from_value(a);
    dims[1].set_from_value(b);
    if (a->is_array() && b->is_array() && a->n_elements() != b->n_elements()) raise_error(E_SIZE);
}

void c_subscript::set_from_start(c_data* i) {
    count = 1;
    dims[0].release_indices();
    dims[0].kind = SUB_FROM;
    dims[0].start = to_i8(*i);
}

void c_subscript::set_range(c_data* i, c_data* j) {
    count = 1;
    dims[0].set_range(i, j);
}

void c_subscript::set_from_stride(c_data* i, c_data* s) {
    count = 1;
    dims[0].set_from_stride(i, s);
}

void c_subscript::set_range_stride(c_data* i, c_data* j, c_data* s) {
    count = 1;
    dims[0].set_range_stride(i, j, s);
}

// ---- housekeeping -----------------------------------------------------------------------------

void c_subscript::drop_first(int32_t written_kind) {
    if (count == 0) return;
    if (written_kind == SUB_SCALAR) --scalars;
    else if (written_kind == SUB_INDEX_LIST) --index_arrays;
    dims[0].release_indices();
    for (uint32_t i = 1; i < count; ++i) {
        dims[i - 1] = dims[i];  // the index block moves with its record
        // Must be clear and not release_indices: the block now belongs to record i - 1, and
        // freeing it here would leave that record with a dangling pointer.
        dims[i].clear();
        extents[i - 1] = extents[i];
    }
    // With a single subscript the loop above does not run, so its record is cleared here.
    if (count == 1) dims[0].clear();
    --count;
}

void c_subscript::reset() {
    // Needs the old count, which is why the counters are zeroed afterwards. In another mode the
    // records are left alone, so a second reset does nothing to them.
    if (mode == 0) {
        for (uint32_t i = 0; i < count; ++i) {
            dims[i].release_indices();
            dims[i].clear();
        }
    }
    mode = 2;
    tag = 0;
    count = 0;
    scalars = index_arrays = 0;
    run1 = run2 = -1;
    flags = 0;
    source = result = nullptr;
}

void c_subscript::destroy() {
    // Comes first because it walks the records that the next call takes down.
    reset();
    dims.destroy();
    extents.release();
}

int64_t c_subscript::single_position() const {
    if (count == 1 && scalars == 1) return extents[0];
    return -1;
}

// In element-by-element mode the first index array gives the shape: a 2 x 3 index array yields its
// own 2 x 3 dimensions. The pointer belongs to that array's cell, and reset drops the link to it,
// so ask before resetting.
const c_dims* c_subscript::element_shape() const {
    if (!(flags & SUBLIST_ALL_INDEX_ARRAYS) || count == 0) return nullptr;
    const c_data* v = dims[0].value;
    return v && v->is_array() ? v->dims : nullptr;
}

}  // namespace tl
