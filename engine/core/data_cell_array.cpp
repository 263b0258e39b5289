// Data cell arrays: element blocks and their reuse, array makers, structure cells, templates and
// views, deep copies of arrays, and dimension arguments.
#include "core/data_cell.h"

#include "core/error.h"
#include "core/memory.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace {

// Spare room a fresh block of a numeric type gets, so that growing arrays need few new blocks.
uint64_t fresh_spare(uint64_t need) { return need < 65536 ? 512 : need / 128; }

// Product of n extents for the array makers: negative extents and 64-bit overflow are refused.
int64_t checked_count(uint32_t n, const int64_t* extents) {
    // An empty extent list is refused, not read as a scalar. The product runs left to right, so
    // {0, 5, 7} gives 0 at once and no later extent can overflow it, while an overflow met before
    // a zero is still refused.
    if (n == 0) raise_error_arg(E_DIMFEW, 0);
    int64_t count = 1;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t e = extents[i];
        if (e < 0) raise_error_number(E_INVDIM, e);
        // Dividing first keeps the test itself from overflowing; a zero extent is left out because
        // it cannot be a divisor.
        if (e != 0 && count > INT64_MAX / e) raise_error(E_TOOMANY);
        count *= e;
    }
    return count;
}

// Descriptors count only for STRUCT. For other types the result is null, so a descriptor passed
// along by the caller is neither counted nor stored.
c_struct_desc* desc_for(int32_t type, c_struct_desc* desc) { return type == STRUCT ? desc : nullptr; }

void add_desc_ref(c_struct_desc* desc) {
    if (desc) cell_hooks.desc_add_ref(desc);
}

int64_t desc_length_of(const c_struct_desc* desc) { return desc ? cell_hooks.desc_length(desc) : 0; }

// A type code outside the table gives no bits instead of an out-of-range read.
uint32_t scalar_bits(int32_t t) { return t >= 0 && t < type_table_size ? scalar_flags[t] << 8 : 0; }

uint32_t subkind_bits(uint32_t sub) { return (sub << c_data::SUBKIND_SHIFT) & c_data::SUBKIND_MASK; }

}  // namespace

// ---- element blocks ---------------------------------------------------------------------------------

bool c_data::block_reusable(int32_t new_type, int64_t need) const {
    // Reuse needs an array that owns a live block and a record. The old elements must be numeric
    // and plain, so nothing in them has to be released before they are overwritten; the new type
    // only has to be plain.
    if ((flags & (ARRAY | ALLOC | DTOR)) != (ARRAY | ALLOC | DTOR)) return false;
    if (flags & (NOT_OWNED | ASSOC | REF)) return false;
    if (!value.block.data || !dims || need < 0) return false;
    const int32_t t = type();
    if (!type_has(t, TYPE_NUMERIC) || !type_has(t, TYPE_PLAIN) || !type_has(new_type, TYPE_PLAIN)) return false;
    const uint64_t cap = mem_block_size(value.block.data);
    const uint64_t want = uint64_t(need);
    if (want > cap) return false;
    const uint64_t spare = cap - want;
    // For 1000 wanted bytes a block of up to 1512 is kept, and for 1280000 wanted bytes up to
    // 10000 spare bytes are accepted. A roomier block is given up, so a small array does not tie
    // down a large one.
    if (spare <= std::min<uint64_t>(cap / 128, 512)) return true;
    // A block is also kept when it is no roomier than a fresh one would be.
    return spare <= fresh_spare(want);
}

bool c_data::can_reuse_buffer(int32_t new_type, int64_t bytes) const { return block_reusable(new_type, bytes); }

void c_data::reserve_array(int32_t new_type, int64_t n, int64_t element_size, bool no_fill) {
    // Dividing by the element size finds a product that would pass 64 bits before it is formed. An
    // element size of 0 fits any count.
    if (n < 0 || element_size < 0 || (element_size > 0 && INT64_MAX / element_size < n)) raise_error(E_TOOMANY);
    const int64_t need = n * element_size;
    if (block_reusable(new_type, need)) {
        // The old record stays for the caller to overwrite.
        if (!no_fill) std::memset(value.block.data, 0, size_t(need));
        // Only the type and sub-kind change here; the ownership and storage bits stay with the
        // kept block. The caller still has to write the new shape, and a sub-kind if it wants one.
        flags = (flags & ~(SUBKIND_MASK | TYPE_MASK)) | uint32_t(new_type);
        value.block.desc = nullptr;
        return;
    }
    // The old value goes before the new block is requested, so the two need not be in memory
    // together. The price is that a failed allocation does not bring the old value back.
    undef();
    const bool numeric = type_has(new_type, TYPE_NUMERIC);
    // Only numeric types get spare room, as only numeric blocks can pass block_reusable later. A
    // request for 800 bytes allocates 1312.
    const uint64_t bytes = uint64_t(need) + (numeric ? fresh_spare(uint64_t(need)) : 0);
    void* block = mem_alloc_bytes(size_t(bytes));
    c_dims* record;
    try {
        record = c_dims::create();
    } catch (...) {
        // The cell does not own the block until both allocations have succeeded, so it must be
        // freed by hand here.
        mem_free(block);
        throw;
    }
    // Strings and handles must start empty and null.
    if (!numeric || !no_fill) std::memset(block, 0, size_t(bytes));
    dims = record;
    value.block.data = block;
    value.block.desc = nullptr;
    flags = kind_bits() | FLAGS_ARRAY | (uint32_t(new_type) & TYPE_MASK);
}

// ---- array makers -----------------------------------------------------------------------------------

void c_data::make_array(int32_t new_type, const c_dims& d, bool no_fill) {
    // The shape may be the cell's own record, which reserve_array can destroy through undef. A
    // local copy keeps it readable through the second call.
    if (&d == dims) {
        c_dims copy;
        copy.assign(d);
        make_array(new_type, copy, no_fill);
        return;
    }
    reserve_array(new_type, d.count, type_size(new_type), no_fill);
    dims->assign(d);
    // Trailing extents of 1 are dropped, so {5, 1, 1} is stored as {5}; the element count does not
    // change.
    dims->trim_trailing_ones();
    flags = uint32_t(new_type) | (flags & SUBKIND_MASK) | FLAGS_ARRAY | place_bits();
}

void c_data::make_array_extents(int32_t new_type, uint32_t n, const int64_t* extents, bool no_fill) {
    // The product is checked before the cell is touched, so a refused extent leaves the old value
    // in place.
    const int64_t count = checked_count(n, extents);
    c_dims d;
    d.set_extents(n, extents, count);
    make_array(new_type, d, no_fill);
}

void c_data::make_vector(int32_t new_type, int64_t n, bool no_fill) {
    c_dims d;
    d.set_1d(n);
    make_array(new_type, d, no_fill);
}

void c_data::make_matrix(int32_t new_type, int64_t first, int64_t second, bool no_fill) {
    // If both extents are negative the first is the one reported: (-2, -3) names -2.
    if (first < 0 || second < 0) raise_error_number(E_INVDIM, first < 0 ? first : second);
    c_dims d;
    d.set_2d(first, second);
    make_array(new_type, d, no_fill);
}

void c_data::make_array_typed(int32_t new_type, uint32_t sub, c_struct_desc* desc, const c_dims& d,
                              bool no_fill) {
    // Structure arrays take their own road because they need a counted descriptor. On that road
    // sub and no_fill have no effect, and the block is always zeroed.
    if (new_type == STRUCT) {
        set_struct_array_like(desc, d);
        return;
    }
    make_array(new_type, d, no_fill);
    // The sub-kind is set last because reserve_array clears it; setting it before make_array would
    // lose it.
    flags = (flags & ~SUBKIND_MASK) | subkind_bits(sub);
}

void c_data::make_array_extents_typed(int32_t new_type, uint32_t sub, c_struct_desc* desc, uint32_t n,
                                      const int64_t* extents, bool no_fill) {
    if (new_type == STRUCT) {
        set_struct_array_dims(desc, n, extents);
        return;
    }
    make_array_extents(new_type, n, extents, no_fill);
    flags = (flags & ~SUBKIND_MASK) | subkind_bits(sub);
}

void c_data::make_vector_typed(int32_t new_type, uint32_t sub, c_struct_desc* desc, int64_t n, bool no_fill) {
    if (new_type == STRUCT) {
        set_struct_array(desc, n);
        return;
    }
    make_vector(new_type, n, no_fill);
    flags = (flags & ~SUBKIND_MASK) | subkind_bits(sub);
}

// Gives the cell a shape without allocating elements. An array with its own record keeps its block
// and type and only has the record rewritten; other cells become shaped buffers of type UNDEFINED,
// to be completed by the caller.
void c_data::assign_dims(const c_dims& d) {
    if (!(flags & ARRAY) || (flags & REF) || !dims) {
        const uint32_t sub = flags & SUBKIND_MASK;
        // The record is created before the old value is released, so a failure here leaves the
        // cell unchanged. The sub-kind is saved above because the flags are rebuilt below.
        c_dims* record = c_dims::create();
        release();
        forget();
        flags = sub | place_bits() | FLAGS_ARRAY | uint32_t(UNDEFINED);
        dims = record;
    }
    dims->assign(d);
}

// The index i counts from 0. For a stored shape {5}, i = 1 with length 1 passes, while i = 0 with
// length 4 raises the error.
void c_data::check_extent(uint32_t i, int64_t length) {
    if (!(flags & ARRAY) || !dims) raise_error_cell(E_INVDIM, this);
    // Trailing extents of 1 are not kept in records.
    const int64_t e = i < dims->n_dims ? dims->extent(i) : 1;
    if (e != length) raise_error_cell(E_INVDIM, this);
}

// ---- structures -------------------------------------------------------------------------------------

namespace {
enum : int { STRUCT_ZEROED = 0, STRUCT_UNFILLED = 1 };
}

static void make_struct_scalar(c_data& c, c_struct_desc* desc, int fill_mode) {
    // A cell that already holds an instance of the same descriptor keeps its memory and has the
    // contents cleared in place. This happens in both fill modes, so the mode matters only for new
    // instances.
    if ((c.flags & c_data::LOW_MASK) == c_data::FLAGS_STRUCT && c.value.block.desc == desc && c.value.block.data) {
        if (desc) cell_hooks.instance_clear(desc, c.value.block.data);
        return;
    }
    const int64_t length = desc_length_of(desc);
    // Counted first: the old value may hold the last reference to this very descriptor.
    add_desc_ref(desc);
    void* instance;
    try {
        c.undef();
        instance = mem_alloc_bytes(size_t(std::max<int64_t>(length, 0)));
    } catch (...) {
        // The reference counted above belongs to no cell yet, so it is given back when undef or
        // the allocation throws.
        c_data::drop_desc(desc);
        throw;
    }
    if (fill_mode == STRUCT_ZEROED && length > 0) std::memset(instance, 0, size_t(length));
    c.flags = (c.flags & c_data::PLACE_MASK) | c_data::FLAGS_STRUCT;
    c.value.block.data = instance;
    c.value.block.desc = desc;
}

void c_data::set_struct(c_struct_desc* desc) { make_struct_scalar(*this, desc, STRUCT_ZEROED); }

// A newly allocated instance has indeterminate bytes, so the caller must fill it before anything
// reads or releases its tags.
void c_data::set_struct_nofill(c_struct_desc* desc) { make_struct_scalar(*this, desc, STRUCT_UNFILLED); }

// Allocates zeroed elements and takes a reference to the descriptor, but leaves the shape unset.
// Each caller must write the record straight afterwards; until then it may still describe the old
// array.
void c_data::reserve_struct_array(c_struct_desc* desc, int64_t n) {
    const int64_t length = desc_length_of(desc);
    // A structure of length 0 has room for any count.
    if (n < 0 || (length > 0 && INT64_MAX / length < n)) raise_error(E_TOOMANY);
    // The block comes first: a failed allocation leaves the cell as it was.
    const size_t bytes = size_t(n * std::max<int64_t>(length, 0));
    void* block = mem_alloc_bytes(bytes);
    std::memset(block, 0, bytes);
    // The new reference comes before the old one is dropped. If both are the same descriptor,
    // dropping first could free it while it is still needed.
    add_desc_ref(desc);
    try {
        if ((flags & ARRAY) && !(flags & REF) && dims) {
            // Elements are released while value.block.desc is still set, because free_elements
            // needs the descriptor for the element size and for releasing each instance. Only then
            // can the descriptor itself be dropped.
            free_elements();
            if (type() == STRUCT) {
                c_struct_desc* old = value.block.desc;
                value.block.desc = nullptr;
                drop_desc(old);
            }
            value.block.desc = nullptr;
            aux = 0;
        } else {
            // Creating the record before undef means that a failure here still leaves the old
            // value intact; the handler frees the new block and the new reference.
            c_dims* record = c_dims::create();
            undef();
            dims = record;
        }
    } catch (...) {
        mem_free(block);
        drop_desc(desc);
        throw;
    }
    flags = place_bits() | FLAGS_ARRAY | uint32_t(STRUCT);
    value.block.data = block;
    value.block.desc = desc;
}

void c_data::set_struct_array(c_struct_desc* desc, int64_t n) {
    reserve_struct_array(desc, n);
    dims->set_1d(n);
}

void c_data::set_struct_array_2d(c_struct_desc* desc, int64_t first, int64_t second) {
    // The zero test protects the division. Negative extents are reported here as E_TOOMANY, unlike
    // make_matrix, which raises E_INVDIM with the extent.
    if (first < 0 || second < 0 || (second != 0 && first > INT64_MAX / second)) raise_error(E_TOOMANY);
    reserve_struct_array(desc, first * second);
    dims->set_2d(first, second);
}

void c_data::set_struct_array_dims(c_struct_desc* desc, uint32_t n, const int64_t* extents) {
    const int64_t count = checked_count(n, extents);
    c_extent_scratch scratch(n);  // the extents may live in this cell's own record
    std::memcpy(scratch.data(), extents, size_t(n) * sizeof(int64_t));
    reserve_struct_array(desc, count);
    // Dropping trailing ones does not alter the count: {4, 3, 1} is stored as {4, 3} with 12
    // elements.
    dims->set_extents(count_without_trailing_ones(n, scratch.data()), scratch.data(), count);
}

void c_data::set_struct_array_like(c_struct_desc* desc, const c_dims& d) {
    if (&d == dims) {
        c_dims copy;
        copy.assign(d);
        set_struct_array_like(desc, copy);
        return;
    }
    reserve_struct_array(desc, d.count);
    dims->assign(d);
    dims->trim_trailing_ones();
}

// ---- templates and views ----------------------------------------------------------------------------

void c_data::set_template(int32_t t, uint32_t sub, c_struct_desc* desc) {
    c_struct_desc* d = desc_for(t, desc);
    // Counted before undef, since the old value may hold the last reference to the same
    // descriptor.
    add_desc_ref(d);
    undef();
    flags = uint32_t(t) | subkind_bits(sub) | scalar_bits(t) | kind_bits() |
            FLAGS_TEMPLATE;
    value.block.desc = d;
}

// Turns the cell into a template without releasing its payload, so an element block or text must
// already belong to someone else. The cell still gives up what is its own: the dimension record
// and the descriptor reference.
void c_data::set_template_keep(int32_t t, uint32_t sub, c_struct_desc* desc) {
    c_struct_desc* d = desc_for(t, desc);
    add_desc_ref(d);
    c_struct_desc* old = type() == STRUCT && !(flags & REF) ? value.block.desc : nullptr;
    // The record is the cell's own even in a view; nothing else is released.
    if ((flags & ARRAY) && !(flags & REF)) c_dims::destroy(dims);
    forget();
    flags = uint32_t(t) | subkind_bits(sub) | scalar_bits(t) | kind_bits() |
            FLAGS_TEMPLATE;
    value.block.desc = d;
    drop_desc(old);
}

// Builds a view with a shape and type but no element address, which has to be set afterwards. The
// record is copied before release, so d may be the cell's own record and a failed copy leaves the
// cell unchanged.
void c_data::set_array_view(int32_t t, uint32_t sub, c_struct_desc* desc, const c_dims& d) {
    c_dims* record = c_dims::create();
    try {
        record->assign(d);
    } catch (...) {
        c_dims::destroy(record);
        throw;
    }
    c_struct_desc* sd = desc_for(t, desc);
    add_desc_ref(sd);
    release();
    forget();
    flags = uint32_t(t) | subkind_bits(sub) | kind_bits() | FLAGS_ARRAY_VIEW;
    dims = record;
    value.block.desc = sd;
}

void c_data::set_vector_view(int32_t t, uint32_t sub, c_struct_desc* desc, int64_t n) {
    c_dims d;
    d.set_1d(n);
    set_array_view(t, sub, desc, d);
}

// Changes the shape and type of a view while its element address stays. The cell must not own its
// elements: the old block is not freed, and the new view flags mean that a later release leaves it
// alone too.
void c_data::reshape_view(int32_t t, uint32_t sub, c_struct_desc* desc, const c_dims& d) {
    c_struct_desc* sd = desc_for(t, desc);
    add_desc_ref(sd);
    c_struct_desc* old = type() == STRUCT ? value.block.desc : nullptr;
    if (!dims || !(flags & ARRAY)) dims = c_dims::create();
    dims->assign(d);
    flags = uint32_t(t) | subkind_bits(sub) | kind_bits() | FLAGS_ARRAY_VIEW;
    value.block.desc = sd;
    drop_desc(old);
}

// The elements stay the property of the caller and must outlive the view; the cell owns only the
// record and its descriptor reference.
void c_data::set_external_view(int32_t t, uint32_t sub, c_struct_desc* desc, int64_t n, void* data) {
    c_dims* record = c_dims::create();
    record->set_1d(n);
    c_struct_desc* sd = desc_for(t, desc);
    add_desc_ref(sd);
    release();
    forget();
    flags = uint32_t(t) | subkind_bits(sub) | kind_bits() | FLAGS_EXTERNAL_VIEW;
    dims = record;
    value.block.data = data;
    value.block.desc = sd;
}

void c_data::set_shared_array(uint32_t segment, int32_t t, uint32_t sub, c_struct_desc* desc, const c_dims& d,
                              void* data) {
    c_dims* record = c_dims::create();
    try {
        record->assign(d);
    } catch (...) {
        c_dims::destroy(record);
        throw;
    }
    c_struct_desc* sd = desc_for(t, desc);
    add_desc_ref(sd);
    undef();
    // Set after undef, which may still need the old aux to release an earlier segment.
    // free_elements later passes this number to shm_release instead of freeing the block.
    aux = segment;
    flags = uint32_t(t) | subkind_bits(sub) | place_bits() | FLAGS_SHARED_ARRAY;
    dims = record;
    value.block.data = data;
    value.block.desc = sd;
}

// Gives up the record and the descriptor reference but never the elements. The descriptor is read
// first because forget clears the cell, and dropped last so that the cell no longer points to it.
void c_data::drop_view() {
    c_struct_desc* d = type() == STRUCT && !(flags & REF) ? value.block.desc : nullptr;
    if ((flags & ARRAY) && !(flags & REF)) c_dims::destroy(dims);
    forget();
    drop_desc(d);
}

void c_data::copy_structure(const c_data& other) {
    copy_cell(other);
    // A file association keeps its record shape in dims as an array does.
    if ((other.flags & (ARRAY | ASSOC)) && !(other.flags & REF) && other.dims) {
        // Each cell destroys its own record on release, so the copy must not share the one in
        // other.
        dims = nullptr;
        c_dims* record = c_dims::create();
        try {
            record->assign(*other.dims);
        } catch (...) {
            c_dims::destroy(record);
            forget();
            throw;
        }
        dims = record;
    }
    // Both cells will drop the descriptor on release, so the copy needs a reference of its own.
    if (other.type() == STRUCT) add_desc_ref(other.value.block.desc);
}

// ---- deep copies of arrays --------------------------------------------------------------------------

// A copy of a boolean is a boolean, whichever road made it.
void c_data::assign_array(const c_data& other) {
    if (this == &other) return;
    // A null block is acceptable for an array without elements, which goes on to be copied as an
    // empty array.
    if (!other.dims || (!other.value.block.data && other.dims->count > 0)) {
        // A view whose elements are not placed yet: only its description can be copied.
        release();
        copy_structure(other);
        if (other.is_boolean()) flags = (flags & ~SUBKIND_MASK) | (SUBKIND_BOOLEAN << SUBKIND_SHIFT);
        return;
    }
    const int32_t t = other.type();
    if (t == STRUCT) {
        c_struct_desc* d = other.value.block.desc;
        set_struct_array_like(d, *other.dims);
        const int64_t length = desc_length_of(d);
        const int64_t n = other.dims->count;
        if (length <= 0 || n <= 0) return;
        const auto* src = static_cast<const char*>(other.value.block.data);
        auto* dst = static_cast<char*>(value.block.data);
        // Instances that own nothing can be copied as one run of bytes. Otherwise each goes
        // through instance_copy, so that the two arrays do not share texts or references; the
        // target instances start zeroed.
        if (cell_hooks.desc_owns_nothing(d)) {
            std::memcpy(dst, src, size_t(n * length));
        } else {
            for (int64_t i = 0; i < n; ++i) cell_hooks.instance_copy(d, src + i * length, dst + i * length);
        }
        return;
    }
    const int64_t size = type_size(t);
    // Skipping the fill is right because every plain element is overwritten below. Strings and
    // handles are zeroed regardless, which copy_elements_from_array relies on.
    reserve_array(t, other.dims->count, size, true);
    dims->assign(*other.dims);
    dims->trim_trailing_ones();
    // The reserved block comes without a sub-kind.
    const uint32_t subkind = other.is_boolean() ? (SUBKIND_BOOLEAN << SUBKIND_SHIFT) : 0;
    flags = uint32_t(t) | subkind | FLAGS_ARRAY | place_bits();
    copy_elements_from_array(other);
}

// Elements of a same-typed array of the same count into this freshly reserved one.
void c_data::copy_elements_from_array(const c_data& other) {
    const int32_t t = type();
    const int64_t n = other.dims->count;
    if (n <= 0) return;
    const void* src = other.value.block.data;
    void* dst = value.block.data;
    if (type_has(t, TYPE_PLAIN)) {
        std::memcpy(dst, src, size_t(n * type_size(t)));
        return;
    }
    switch (t) {
    case STRING: {
        const auto* s = static_cast<const c_string<32>*>(src);
        auto* d = static_cast<c_string<32>*>(dst);
        for (int64_t i = 0; i < n; ++i) d[i].assign_text(s[i].text());
        break;
    }
    case POINTER:
    case OBJREF: {
        const auto* s = static_cast<const s_heap_handle*>(src);
        auto* d = static_cast<s_heap_handle*>(dst);
        auto add_ref = t == POINTER ? cell_hooks.heap_add_ref_pointer : cell_hooks.heap_add_ref_object;
        for (int64_t i = 0; i < n; ++i) {
            // Copied handles refer to the same heap variables, so each non-null one adds a
            // reference, matching the release per element in free_elements. An id of 0 is a null
            // handle and is not counted.
            if (s[i].id) add_ref(s[i]);
            d[i] = s[i];
        }
        break;
    }
    default: break;
    }
}

// ---- dimension arguments ----------------------------------------------------------------------------

void dims_from_args(c_dims& d, int32_t n, c_data* const* args, bool keep_trailing_ones, int32_t first_position) {
    // An extent that will not convert names the argument it came from, when the caller says where
    // the arguments start.
    // A keyword's position (negative) names the one value it gives.
    auto position_of = [&](int32_t i) { return first_position > 0 ? first_position + i : first_position; };
    // A first_position of 0 means that errors name no argument. With first_position 2, the extent
    // at i = 1 is reported as argument 3; a keyword position of -1 stays -1.
    auto extent_of = [&](c_data& a, int32_t i) {
        return first_position != 0 ? naming_argument(position_of(i), [&] { return cell_hooks.value_to_i8(a); })
                                   : cell_hooks.value_to_i8(a);
    };
    if (n <= 0) {
        dims_from_extents(d, nullptr, 0, false, keep_trailing_ones);
        return;
    }
    // A single argument may be one extent or a vector of extents: the scalar 5 gives {5}, while
    // the vector [3, 4] gives {3, 4}. An array of more than one dimension is refused.
    if (n == 1) {
        c_data* a = args[0];
        if (!a || !a->is_defined()) raise_error_cell(E_UNDEF, a);
        if (a->is_scalar()) {
            const int64_t e = extent_of(*a, 0);
            dims_from_extents(d, &e, 1, true, keep_trailing_ones);
            return;
        }
        if (!a->dims || a->dims->n_dims == 0) raise_error_cell(E_DIMFEW, a);
        if (a->dims->n_dims > 1) raise_error_cell(E_DIMMANY, a);
        const int32_t t = a->type();
        const auto* p = static_cast<const char*>(a->address());
        const int64_t size = type_size(t);
        const int64_t m = a->dims->count;
        if (!p && m > 0) raise_error_cell(E_UNDEF, a);
        // An extent the shape check refuses names the vector.
        auto read_all = [&] {
            dims_from_extent_source(
                d, size_t(m), [&](size_t i) { return cell_hooks.element_to_i8(t, p + int64_t(i) * size); },
                false, keep_trailing_ones);
        };
        // All extents come from one argument here, so every error is given the same position,
        // whichever element caused it.
        if (first_position != 0)
            naming_argument(first_position, read_all);
        else
            read_all();
        return;
    }
    try {
        dims_from_extent_source(
            d, size_t(n),
            [&](size_t i) {
                c_data* a = args[i];
                if (!a || !a->is_defined()) raise_error_cell(E_UNDEF, a);
                return extent_of(*a, int32_t(i));
            },
            false, keep_trailing_ones);
    } catch (c_error& e) {
        // An extent refused by the shape check names the first argument that gave it.
        if (first_position != 0 && e.code == E_INVDIM && e.has(ERROR_ARG_NUMBER)) {
            int32_t i = 0;
            while (i < n - 1 && cell_hooks.value_to_i8(*args[i]) != e.number) ++i;
            name_argument_if_unnamed(e, position_of(i));
        }
        throw;
    }
}

}  // namespace tl
