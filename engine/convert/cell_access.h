// Looking inside data cells: where a value's data is, how many elements it has, argument checks
// that name the offending argument, scalar arguments read as numbers of a given width, and element
// copies and conversions between cells and buffers.
//
// Errors come in three forms: "at position p" (the message names routine argument p), "naming the
// cell" (the message names the variable holding the cell) and plain (placeholders dropped). Every
// check that meets an undefined value raises E_UNDEF in its own form instead of its usual error.
#pragma once

#include "core/bitset.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/engine_string.h"

#include <cstdint>

namespace tl {

class c_struct_desc;

// Points the data cell's integer readers (cell_hooks) at to_i8 and its element reader.
void install_cell_access_hooks();

// ---- addresses and counts -----------------------------------------------------------------------

// The element count (1 unless ARRAY) into `count`; returns the payload pointer word.
void* count_data(const c_data& cell, int64_t& count);
// The type table's element size; a STRUCT's descriptor length.
int64_t element_size(const c_data& cell);
// Type, sub-kind and, for STRUCT only, the descriptor (else null).
void type_info(const c_data& cell, int32_t& type, uint32_t& subkind, c_struct_desc*& desc);
void describe(const c_data& cell, int32_t& type, uint32_t& subkind, c_struct_desc*& desc, int64_t& size);

inline uint8_t* array_data(const c_data& cell) { return static_cast<uint8_t*>(cell.value.block.data); }
inline void* element_address(const c_data& cell, int64_t i) {
    return array_data(cell) + i * type_size(cell.type());
}
// data + size x (i + j x stride[1]) of a two-dimensional array.
void* element_address_2d(const c_data& cell, int64_t i, int64_t j, int64_t size);
inline void* element_address_2d_of_type(const c_data& cell, int64_t i, int64_t j) {
    return element_address_2d(cell, i, j, type_size(cell.type()));
}
// The element at n subscripts; subscripts past the array's dimensions must be 0 (else E_RANGE).
void* element_at(const c_data& cell, uint32_t n, const int64_t* index, int64_t size);
// The same with the type table's size (0 for STRUCT: not for structures).
inline void* element_at_indices(const c_data& cell, uint32_t n, const int64_t* index) {
    return element_at(cell, n, index, type_size(cell.type()));
}

// i inside 0..n-1; negative gives 0, n or more gives n - 1.
inline int64_t clamp_index(int64_t i, int64_t n) { return i < 0 ? 0 : (i < n ? i : n - 1); }
// A negative i counts from the end; still outside raises E_RANGE at position 0.
int64_t resolve_index(int64_t i, int64_t n);
inline bool bitset_test(const c_bitset& set, uint32_t i) { return set.test(i); }

// Exchanges two memory areas of one length through a counted scratch area of that length.
class c_block_swap {
public:
    explicit c_block_swap(int64_t length);
    ~c_block_swap();
    c_block_swap(const c_block_swap&) = delete;
    c_block_swap& operator=(const c_block_swap&) = delete;
    void swap(void* a, void* b);
    int64_t length() const { return length_; }

private:
    int64_t length_;
    uint8_t* scratch_;
};

// ---- argument checks ----------------------------------------------------------------------------

void check_type(c_data& cell, int32_t type);                 // E_INVTYPE naming the cell
void check_n_elements(c_data& cell, int64_t n, int32_t p);   // E_SIZE at p
void check_array(c_data& cell, int32_t p);                   // E_ARRAY at p
void check_array_cell(c_data& cell);                         // E_ARRAY naming the cell
void check_true_scalar(c_data& cell, int32_t p);             // E_SCALAR at p; one-element arrays refused
void check_scalar_cell(c_data& cell);                        // the same naming the cell
void check_scalar(c_data& cell, int32_t p);                  // E_SCALAR at p; one-element arrays pass
void check_scalar_or_one_cell(c_data& cell);                 // the same naming the cell
void check_defined_cell(c_data& cell);                       // E_UNDEF naming the cell
void check_integer(c_data& cell, int32_t p);                 // E_INT at p
void check_numeric(c_data& cell, int32_t p);                 // E_NUM at p
void check_numeric_cell(c_data& cell);
void check_pod(c_data& cell, int32_t p);                     // E_POD at p: integer or real
void check_num_or_string(c_data& cell, int32_t p);           // E_NUMSTR at p
void check_num_or_string_cell(c_data& cell);
void check_string(c_data& cell, int32_t p);                  // E_STRING at p
void check_string_cell(c_data& cell);
void check_struct_cell(c_data& cell);                        // E_STRUCT naming the cell
void check_handle(c_data& cell, int32_t p);                  // E_PTROBJ at p

// A true scalar STRING: its string object.
c_string<32>* string_arg_strict(c_data& cell, int32_t p);
// A defined STRING scalar or one-element array: the address of its (first) string object.
c_string<32>* string_arg(c_data& cell, int32_t p);

// ---- scalar extraction --------------------------------------------------------------------------
//
// A scalar or a one-element array is read; more elements raise E_SCALAR at p, an undefined value
// E_UNDEF at p. Both shapes get the range checks of the reader (E_RANGE at p); NaN and infinities
// are out of every integer range. STRING is parsed as a base-10 integer, status ignored; STRUCT,
// POINTER and OBJREF raise E_INVTYPE at p.

uint32_t to_u4_strict_full(c_data& cell, int32_t p);
int32_t to_i4_strict_full(c_data& cell, int32_t p);
int64_t to_i8_strict_full(c_data& cell, int32_t p);
uint64_t to_u8_strict_full(c_data& cell, int32_t p);
double to_f8_full(c_data& cell, int32_t p);

namespace detail {
inline bool is_scalar_of(const c_data& cell, int32_t type) {
    return (cell.flags & (c_data::SCALAR | c_data::TYPE_MASK)) == (c_data::SCALAR | uint32_t(type));
}
}  // namespace detail

inline uint32_t to_u4_strict(c_data& cell, int32_t p) {
    return detail::is_scalar_of(cell, ULONG) ? cell.value.u4 : to_u4_strict_full(cell, p);
}
inline int32_t to_i4_strict(c_data& cell, int32_t p) {
    return detail::is_scalar_of(cell, LONG) ? cell.value.i4 : to_i4_strict_full(cell, p);
}
inline int64_t to_i8_strict(c_data& cell, int32_t p) {
    return detail::is_scalar_of(cell, LONG64) ? cell.value.i8 : to_i8_strict_full(cell, p);
}
inline uint64_t to_u8_strict(c_data& cell, int32_t p) {
    return detail::is_scalar_of(cell, ULONG64) ? cell.value.u8 : to_u8_strict_full(cell, p);
}
// Every numeric and STRING value, no range check.
inline double to_f8(c_data& cell, int32_t p) {
    return detail::is_scalar_of(cell, DOUBLE) ? cell.value.f8 : to_f8_full(cell, p);
}
// Signed 64-bit through a reader per (type, SCALAR bit). Scalars and one-element arrays get the
// range tests (a NaN reads as -2^63). Its errors name the cell: E_SCALAR for more elements,
// E_UNDEF for an undefined value, E_RANGE and E_INVTYPE.
int64_t to_i8(c_data& cell);
// One element of a type at an address, with the signed 64-bit rules of to_i8.
int64_t element_to_i8_checked(int32_t type, const void* element);

// The result becomes a scalar holding the array's only element (else E_SCALAR, plain).
void take_single_element(const c_data& array, c_data& result);

// ---- element copying and conversion -------------------------------------------------------------
//
// Element conversion itself (convert_element, convert_elements, the typed forms that know
// sub-kinds and descriptors) lives in convert/convert_drivers.h.

// The value converted into the result cell (same shape, target type); returns the result's data.
void* convert_value_into(int32_t source_type, c_data& value, int32_t target_type, c_data& result);
// The value's data when it already has the target type, else its elements converted into scratch.
// count 0 stands for the value's element count.
void* data_as_type(c_data& value, int32_t target_type, c_byte_buffer& scratch, int64_t count);
void* data_as_type_from(int32_t source_type, c_data& value, int32_t target_type, int64_t target_size,
                        c_byte_buffer& scratch);
// count elements of one type from source to target (texts copied, handles counted, instances
// deep-copied); undefined raises E_INTERN.
void copy_elements(int32_t type, c_struct_desc* desc, int64_t count, int64_t size, const void* source,
                   void* target);
// The elements of a same-typed, same-sized array, for STRING, STRUCT, POINTER and OBJREF only.
void copy_elements_from(c_data& target, const c_data& source);
// Element i of an array as a scalar of its type (bounds are the caller's).
void get_element(c_data& array, int64_t i, c_data& result);
// A scalar into element i of an array (bounds are the caller's).
void set_element(c_data& array, int64_t i, c_data& scalar);
// Elements at the listed indices into a buffer of the same type; string objects in the buffer
// receive texts and handles there are assigned with counting.
void gather_elements(c_data& array, int64_t n, const int64_t* index, void* target);
void gather_elements_i32(c_data& array, int64_t n, const int32_t* index, void* target);
// The cell becomes a one-element array holding a copy of the scalar.
void set_array_from_scalar(c_data& cell, const c_data& scalar);

// ---- masks --------------------------------------------------------------------------------------

// Copies the source elements whose mask byte is nonzero to the start of `target`; returns how many.
int64_t compress_by_mask(c_data& target, c_data& source, int64_t n, const uint8_t* mask);

}  // namespace tl
