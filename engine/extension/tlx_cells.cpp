// Extension exports on single cells: construction, copies, scalar values, checks and queries.
#include "extension/tlx_exports.h"

#include "convert/cell_access.h"
#include "core/struct_desc.h"
#include "extension/tlx_support.h"
#include "objects/heap.h"

#include <cstring>
#include <new>

namespace tl {

using tlx_detail::cell_of;

// Builds, copies, fills, checks and reads single cells for native code that holds them as untyped
// storage. The exports turn the void pointer back into a c_data reference, run the checks their
// work needs, then read or change the cell in place; a failed check leaves by raising. Addresses
// handed out refer to engine data, so they are only good while the cell or heap variable behind
// them stays as it is. The assertion ties the storage that extensions reserve to the real cell
// layout.
static_assert(sizeof(c_data) == tlx_cell_size && alignof(c_data) == tlx_cell_alignment);
// The getters copy sizeof(ctype) raw bytes out of the cell's value, so padding in these pairs
// would shift or overrun the parts.
static_assert(sizeof(tlx_complex4) == 8 && sizeof(tlx_complex8) == 16);

namespace {

// The scalar checks of the getters: E_UNDEF or E_SCALAR, then E_INVTYPE, all naming the cell.
void require_scalar_of(c_data& c, int32_t type) {
    check_scalar_cell(c);
    check_type(c, type);
}

void require_struct(c_data& c) {
    // The descriptor is tested here because the callers follow c.desc() without a test of their
    // own.
    if (c.type() != STRUCT || !c.is_defined() || !c.desc()) raise_error_cell(E_INVTYPE, &c);
}

// Stores of the scalar setters, one per C type of the export table.
void store(c_data& c, int8_t v) { c.set_sbyte(v); }
void store(c_data& c, uint8_t v) { c.set_byte(v); }
void store(c_data& c, int16_t v) { c.set_int(v); }
void store(c_data& c, uint16_t v) { c.set_uint(v); }
void store(c_data& c, int32_t v) { c.set_long(v); }
void store(c_data& c, uint32_t v) { c.set_ulong(v); }
void store(c_data& c, int64_t v) { c.set_long64(v); }
void store(c_data& c, uint64_t v) { c.set_ulong64(v); }
void store(c_data& c, float v) { c.set_float(v); }
void store(c_data& c, double v) { c.set_double(v); }
void store(c_data& c, tlx_complex4 v) { c.set_complex(v.re, v.im); }
void store(c_data& c, tlx_complex8 v) { c.set_dcomplex(v.re, v.im); }

}  // namespace

// ---- construction, copies, release ----

void tlx_data_ctor(void* cell) {
    // Placement new allocates nothing: the storage stays the caller's, and whatever it held before
    // is not released.
    c_data* c = new (cell) c_data();
    c->set_storage_kind(STORAGE_EXTENSION);
}

// The const pointer marks the source in both argument orders. A call with two non-const pointers
// is ambiguous and does not compile, so the source must be passed as const void*.
void tlx_data_assign(const void* source, void* target) { cell_of(target).assign(cell_of(source)); }
void tlx_data_assign(void* target, const void* source) { cell_of(target).assign(cell_of(source)); }
void tlx_data_move(void* target, void* source) { cell_of(target).move(cell_of(source)); }
void tlx_data_undef(void* cell) { cell_of(cell).undef(); }

void tlx_data_create_array(void* cell, int32_t type, int32_t ndim, const int64_t* extents) {
    c_data& c = cell_of(cell);
    // A structure array needs its descriptor: that is tlx_data_create_struct_array's business.
    if (type < 0 || type >= UNDEFINED || type == STRUCT) raise_error_cell(E_INVTYPE, &c);
    // Tested while still signed, because the cast below would turn -1 into a huge count. Null
    // extents raise the same error, with ndim as its number.
    if (ndim < 1 || !extents) raise_error_number(E_INVDIM, ndim);
    // Trailing extents of 1 are not counted: ndim 3 with extents 4, 3, 1 makes a 2-dimensional
    // array.
    c.make_array_extents(type, count_without_trailing_ones(uint32_t(ndim), extents), extents, false);
}

void tlx_data_create_pointer(void* cell, int32_t make) {
    c_data& c = cell_of(cell);
    // Without make the cell becomes a null pointer; id 0 is what tlx_data_get_heap_var later
    // reports as E_NULLPTR.
    if (!make) {
        c.set_pointer(0, 0);
        return;
    }
    s_heap_handle h{};
    // One heap variable is made first, then its slot and id together go into the cell as the
    // handle.
    tlx_detail::heap().new_pointers(1, &h);
    c.set_pointer(h.slot, h.id);
}

// ---- scalars ----

#define TLX_DEFINE_SCALAR(suffix, ctype, code)                       \
    void tlx_data_set_##suffix(void* cell, const ctype* value) {      \
        store(cell_of(cell), *value);                                 \
    }                                                                 \
    void tlx_data_get_##suffix(void* cell, ctype* out) {              \
        c_data& c = cell_of(cell);                                    \
        require_scalar_of(c, code);                                   \
        std::memcpy(static_cast<void*>(out), &c.value, sizeof(ctype)); \
    }
// Each table row yields one setter and one getter. The C type of the value picks the store
// overload, so a new row needs an exact overload above. Getters do not convert: reading an INT
// cell through the i4 getter raises E_INVTYPE instead of widening.
TLX_SCALAR_TYPES(TLX_DEFINE_SCALAR)
#undef TLX_DEFINE_SCALAR

void tlx_data_set_string(void* cell, const std::string& text) {
    // The cell takes a 32-bit length, and the cast below would silently cut a longer one.
    if (text.size() > UINT32_MAX) raise_error(E_TOOMANY);
    cell_of(cell).set_string(text.data(), uint32_t(text.size()));
}

std::string tlx_data_get_string(void* cell) {
    c_data& c = cell_of(cell);
    require_scalar_of(c, STRING);
    const c_string<32>* s = c.string_object();
    // A missing string object reads as an empty text. The explicit length keeps zero bytes inside
    // the text.
    return s ? std::string(s->text(), s->length()) : std::string();
}

// ---- checks ----

void tlx_data_check_type(void* cell, int32_t type) { check_type(cell_of(cell), type); }
void tlx_data_check_defined(void* cell) { check_defined_cell(cell_of(cell)); }
void tlx_data_check_scalar(void* cell) { check_scalar_cell(cell_of(cell)); }
void tlx_data_check_array(void* cell) { check_array_cell(cell_of(cell)); }

void tlx_data_check_array_ndim(void* cell, int32_t ndim) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    // Unsigned, so a negative count asks for more dimensions than any array has.
    const uint32_t want = uint32_t(ndim);
    const uint32_t have = c.dims->n_dims;
    // For a 2-dimensional array, ndim 1 raises E_DIMMANY and 3 raises E_DIMFEW; -1 becomes
    // 4294967295 and so raises E_DIMFEW too.
    if (want < have) raise_error_cell(E_DIMMANY, &c);
    if (want > have) raise_error_cell(E_DIMFEW, &c);
}

void tlx_data_check_array_dim(void* cell, int32_t i, int64_t extent) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    // The bounds come first, so extent() is not asked for a missing dimension. On a 4 by 3 array,
    // i 1 with extent 3 passes, while i 2 raises whatever the extent.
    if (i < 0 || uint32_t(i) >= c.dims->n_dims || c.dims->extent(uint32_t(i)) != extent)
        raise_error_cell(E_INVDIM, &c);
}

void tlx_data_check_num(void* cell) { check_numeric_cell(cell_of(cell)); }

void tlx_data_check_var(void* cell) {
    c_data& c = cell_of(cell);
    if (!arg_is_variable(&c)) raise_error_cell(E_NAMED, &c);
}

// ---- queries ----

bool tlx_data_is_scalar(void* cell) { return cell_of(cell).is_scalar(); }
bool tlx_data_is_array(void* cell) { return cell_of(cell).is_array(); }
// Same test as tlx_data_check_var, but it answers instead of raising.
bool tlx_data_is_var(void* cell) { return arg_is_variable(&cell_of(cell)); }
bool tlx_data_is_tmp(void* cell) { return cell_of(cell).is_temp(); }
// Integers by their lowest bit, objects without their class's overload.
bool tlx_data_is_true(void* cell) { return !cell_of(cell).is_false(1); }
bool tlx_data_is_zero(void* cell) { return cell_of(cell).is_zero(); }
bool tlx_data_key_set(void* cell) { return cell_of(cell).is_set(); }
int32_t tlx_data_get_type(void* cell) { return cell_of(cell).type(); }
// No check here, unlike tlx_data_get_array_size, which raises for a cell that is not an array.
int64_t tlx_data_get_size(void* cell) { return cell_of(cell).n_elements(); }

void* tlx_data_get_address(void* cell) {
    c_data& c = cell_of(cell);
    check_defined_cell(c);
    return c.address();
}

int32_t tlx_data_get_array_ndim(void* cell) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    return int32_t(c.dims->n_dims);
}

const int64_t* tlx_data_get_array_dims(void* cell) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    // The caller gets the extents held by the cell's dimensions and must read no more than
    // tlx_data_get_array_ndim entries.
    return c.dims->extents();
}

int64_t tlx_data_get_array_dim(void* cell, int32_t i) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    if (i < 0 || uint32_t(i) >= c.dims->n_dims) raise_error_cell(E_INVDIM, &c);
    return c.dims->extent(uint32_t(i));
}

int64_t tlx_data_get_array_size(void* cell) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    return c.dims->count;
}

void* tlx_data_get_array_address(void* cell) {
    c_data& c = cell_of(cell);
    check_array_cell(c);
    return c.address();
}

std::string tlx_data_get_struct_name(void* cell) {
    c_data& c = cell_of(cell);
    require_struct(c);
    c_struct_desc* d = c.desc();
    // An anonymous structure gives an empty name, while a cell that is no structure has already
    // raised.
    if (d->is_anonymous()) return std::string();
    const c_string<32>& name = d->name_text();
    return std::string(name.text(), name.length());
}

int32_t tlx_data_get_struct_ntag(void* cell) {
    c_data& c = cell_of(cell);
    require_struct(c);
    return int32_t(c.desc()->n_tags);
}

void tlx_data_get_struct_tags(void* cell, std::vector<std::string>& tags) {
    // Cleared before the check, so after an error the caller holds an empty list, not names from
    // an earlier cell.
    tags.clear();
    c_data& c = cell_of(cell);
    require_struct(c);
    const c_struct_desc* d = c.desc();
    // Names are appended in descriptor order, so position t in the list is tag t.
    for (uint32_t t = 0; t < d->n_tags; ++t) {
        const char* name = d->tag_name(t);
        tags.emplace_back(name, text_length(name));
    }
}

void* tlx_data_get_heap_var(void* cell) {
    c_data& c = cell_of(cell);
    check_scalar_cell(c);
    const bool pointer = c.type() == POINTER;
    if (!pointer && c.type() != OBJREF) raise_error_text(E_TLX, "pointer or object required");
    const s_heap_handle h = c.value.handle;
    // The null handle is tested before validity, so null and stale handles raise different errors.
    if (h.id == 0) raise_error_arg(pointer ? E_NULLPTR : E_NULLOBJ, 1);
    c_heap& heap = tlx_detail::heap();
    if (!heap.is_valid(h.slot, h.id)) raise_error_arg(pointer ? E_INVPTR : E_INVOBJ, 1);
    // This is the heap's own cell: writing through it changes the variable for every holder of the
    // handle.
    return &heap.cell(h.slot);
}

int64_t tlx_data_convert_to_im(void* cell) {
    c_data& c = cell_of(cell);
    // Arrays are refused before to_i8 is asked for a single 64-bit integer.
    check_scalar_cell(c);
    return to_i8(c);
}

}  // namespace tl
