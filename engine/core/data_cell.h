// The data cell: the engine's one value container. A 32-byte record that holds a scalar in place or
// describes an array or separately allocated object that it may own. Ownership of element blocks,
// string objects, structure instances, dimension records and heap references is decided only by
// the operations of this class; cells are never copied as plain bytes behind its back.
#pragma once

#include "core/cell_hooks.h"
#include "core/dims.h"
#include "core/engine_string.h"
#include "core/type_table.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tl {

class c_struct_desc;

// Storage kinds (flag bits 20-25): where a cell lives, kept by every value operation.
enum e_storage_kind : uint32_t {
    STORAGE_UNKNOWN = 0,
    STORAGE_CONST = 1,      // the executor's fixed constants
    STORAGE_REG = 2,        // executor working cells
    STORAGE_ALU = 3,        // executor working cells
    STORAGE_LITERAL = 4,    // literal constants of compiled code
    STORAGE_TEMP = 5,       // temporaries: moved rather than copied, undefined once consumed
    STORAGE_HIDDEN = 6,     // hidden temporaries of compiled code
    STORAGE_LOCAL = 7,      // local variables
    STORAGE_PTR_HEAP = 8,   // pointer heap variables
    STORAGE_OBJ_HEAP = 9,   // object heap variables
    STORAGE_FREE_HEAP = 10, // heap cells on the free list
    STORAGE_SYSVAR = 11,    // system variables
    STORAGE_FRAME = 12,     // frame-variable records
    STORAGE_EXTENSION = 13, // cells made through the extension interface
    STORAGE_CALLBACK = 14,  // callback pools and widget event delivery
    STORAGE_COMMON = 15,    // common block variables
};

// Storage kinds whose cells are named variables: 0, 6 to 9 and 11 to 15 (a temporary, kind 5,
// is not). A routine writes an output argument only into such a cell.
inline constexpr uint32_t named_variable_kinds = 0xfbc1;
constexpr bool storage_is_var(uint32_t flags) {
    return ((named_variable_kinds >> ((flags & 0x3f00000u) >> 20)) & 1u) != 0;
}

// The 16 payload bytes, read by type.
union u_cell_payload {
    uint8_t u1;
    int8_t i1;
    uint16_t u2;
    int16_t i2;
    uint32_t u4;
    int32_t i4;
    float f4;
    double f8;
    uint64_t u8;
    int64_t i8;
    float c4[2];
    double c8[2];
    s_heap_handle handle;
    struct s_block {
        void* data;            // element block, string object or instance
        c_struct_desc* desc;   // structure data only
    } block;
    uint64_t words[2];
    uint8_t bytes[16];
};
static_assert(sizeof(u_cell_payload) == 16);

// Flag word groups: bits 0-4 type, 5-7 sub-kind, 8-19 descriptor bits, 20-25 storage kind,
// 26-28 fixed bits.
class alignas(8) c_data {
public:
    // ---- flag bits ----
    static constexpr uint32_t TYPE_MASK = 0x1f;
    static constexpr uint32_t SUBKIND_SHIFT = 5;
    static constexpr uint32_t SUBKIND_MASK = 0xe0;
    static constexpr uint32_t UNDEF = 0x100;
    static constexpr uint32_t SCALAR = 0x200;
    static constexpr uint32_t ARRAY = 0x400;
    static constexpr uint32_t REF = 0x800;
    static constexpr uint32_t ASSOC = 0x1000;
    static constexpr uint32_t ALLOC = 0x2000;
    static constexpr uint32_t DTOR = 0x4000;
    static constexpr uint32_t TEMPLATE = 0x8000;
    static constexpr uint32_t VIEW = 0x10000;
    static constexpr uint32_t SHMEM = 0x20000;
    static constexpr uint32_t DESC_MASK = 0xfff00;
    static constexpr uint32_t SEGM_SHIFT = 20;
    static constexpr uint32_t SEGM_MASK = 0x3f00000;
    static constexpr uint32_t FIXTYPE = 0x4000000;
    static constexpr uint32_t FIXSIZE = 0x8000000;
    static constexpr uint32_t FIXVAL = 0x10000000;
    static constexpr uint32_t FIXED_MASK = FIXTYPE | FIXSIZE | FIXVAL;
    static constexpr uint32_t MISC_MASK = 0xfc000000;
    static constexpr uint32_t LOW_MASK = 0xfffff;     // bits 0-19: the value's own bits
    static constexpr uint32_t PLACE_MASK = 0xfff00000; // bits 20-31: kept by put and copy operations
    static constexpr uint32_t NOT_OWNED = TEMPLATE | VIEW | SHMEM;

    // Sub-kind values.
    static constexpr uint32_t SUBKIND_LOGICAL = 1;  // BYTE: comparison or logical result; undefined: !NULL
    static constexpr uint32_t SUBKIND_BOOLEAN = 3;  // BYTE boolean as carried by copies

    // Common flag words (storage kind added by the operations).
    static constexpr uint32_t FLAGS_UNDEF = 0x110;
    static constexpr uint32_t FLAGS_NULL = 0x130;
    static constexpr uint32_t FLAGS_STRING = 0x620c;
    static constexpr uint32_t FLAGS_STRUCT = 0x620d;
    static constexpr uint32_t FLAGS_POINTER = 0x420e;
    static constexpr uint32_t FLAGS_OBJREF = 0x420f;
    static constexpr uint32_t FLAGS_ARRAY = 0x6400;
    static constexpr uint32_t FLAGS_REF = 0x810;
    static constexpr uint32_t FLAGS_LOGICAL = 0x220;
    static constexpr uint32_t FLAGS_TEMPLATE = 0x1c008000;
    static constexpr uint32_t FLAGS_ARRAY_VIEW = 0x1c00e400;
    static constexpr uint32_t FLAGS_EXTERNAL_VIEW = 0x1c016400;
    static constexpr uint32_t FLAGS_SHARED_ARRAY = 0x26400;

    // Truth-test mode bits.
    static constexpr uint32_t TRUTH_NONZERO = 0x4;     // integers true when nonzero (else when odd)
    static constexpr uint32_t TRUTH_OVERLOAD = 0x100;  // objects may answer through their class

    // ---- the 32 bytes ----
    uint32_t flags;
    uint32_t aux;  // ASSOC file unit, or shared-memory segment index; 0 otherwise
    union {
        c_dims* dims;      // arrays
        c_data* target;    // references
        void* pointer_word;
    };
    u_cell_payload value;

    // No work beyond the undefined state; copies go through the operations below.
    c_data() { init(); }
    c_data(const c_data&) = delete;
    c_data& operator=(const c_data&) = delete;

    // ---- reading the flags ----
    int32_t type() const { return int32_t(flags & TYPE_MASK); }
    uint32_t subkind() const { return (flags & SUBKIND_MASK) >> SUBKIND_SHIFT; }
    uint32_t storage_kind() const { return (flags & SEGM_MASK) >> SEGM_SHIFT; }
    void set_storage_kind(uint32_t kind) { flags = (flags & ~SEGM_MASK) | ((kind << SEGM_SHIFT) & SEGM_MASK); }
    bool is_undef() const { return (flags & UNDEF) != 0; }
    bool is_null() const { return (flags & (UNDEF | SUBKIND_MASK)) == (UNDEF | (SUBKIND_LOGICAL << SUBKIND_SHIFT)); }
    bool is_scalar() const { return (flags & SCALAR) != 0; }
    bool is_array() const { return (flags & ARRAY) != 0; }
    bool is_ref() const { return (flags & REF) != 0; }
    bool is_assoc() const { return (flags & ASSOC) != 0; }
    bool is_defined() const { return (flags & (SCALAR | ARRAY)) != 0; }
    bool is_temp() const { return storage_kind() == STORAGE_TEMP; }
    // A BYTE whose sub-kind has bit 1 set.
    bool is_boolean() const { return (flags & 0x5f) == 0x40; }
    c_struct_desc* desc() const { return value.block.desc; }

    // Where the data lies: the separate block when ALLOC is set, else the payload itself.
    void* address() { return (flags & ALLOC) ? value.block.data : static_cast<void*>(&value); }
    const void* address() const {
        return (flags & ALLOC) ? value.block.data : static_cast<const void*>(&value);
    }
    // The record's element count for an array, else 1.
    int64_t n_elements() const { return (flags & ARRAY) && dims ? dims->count : 1; }
    // The scalar STRING's string object (valid only for a scalar STRING).
    c_string<32>* string_object() const { return static_cast<c_string<32>*>(value.block.data); }

    // ---- construction and reset ----
    // Inline: every consumed temporary and every popped activation goes through these.
    void init() {
        flags = FLAGS_UNDEF;
        aux = 0;
        pointer_word = nullptr;
        value.words[0] = 0;
        value.words[1] = 0;
    }
    void undef() {
        release();
        forget();
    }
    void forget() {
        flags = kind_bits() | FLAGS_UNDEF;
        aux = 0;
        pointer_word = nullptr;
        value.words[0] = 0;
        value.words[1] = 0;
    }
    void set_null();
    void undef_temp() {
        if (storage_kind() == STORAGE_TEMP) undef();
    }
    void undef_temp_unless(const c_data* other) {
        if (storage_kind() == STORAGE_TEMP && this != other) undef();
    }
    void set_ref(c_data* cell) {
        release();
        flags = place_bits() | FLAGS_REF;
        aux = 0;
        target = cell;
        value.words[0] = 0;
        value.words[1] = 0;
    }

    // ---- scalar setters: set releases and keeps bits 20-25; put keeps bits 20-31 ----
    void set_byte(uint8_t v);
    void set_sbyte(int8_t v);
    void set_uint(uint16_t v);
    void set_int(int16_t v);
    void set_ulong(uint32_t v);
    void set_long(int32_t v);
    void set_float(float v);
    void set_double(double v);
    void set_ulong64(uint64_t v);
    void set_long64(int64_t v);
    void set_complex(float re, float im);
    void set_dcomplex(double re, double im);

    // Inline: the executor's scalar paths write through these on every instruction.
    void put_byte(uint8_t v) { put_scalar_value(BYTE, v); }
    void put_sbyte(int8_t v) { put_scalar_value(SBYTE, v); }
    void put_uint(uint16_t v) { put_scalar_value(UINT, v); }
    void put_int(int16_t v) { put_scalar_value(INT, v); }
    void put_ulong(uint32_t v) { put_scalar_value(ULONG, v); }
    void put_long(int32_t v) { put_scalar_value(LONG, v); }
    void put_float(float v) { put_scalar_value(FLOAT, v); }
    void put_double(double v) { put_scalar_value(DOUBLE, v); }
    void put_ulong64(uint64_t v) { put_scalar_value(ULONG64, v); }
    void put_long64(int64_t v) { put_scalar_value(LONG64, v); }
    void put_complex(float re, float im);
    void put_dcomplex(double re, double im);
    void put_logical(uint8_t v);

    // A number of a numeric type (codes 0 to 11) with its sub-kind, from payload bytes read
    // beforehand (so that they may have come from this cell's own data); bits 20-31 kept.
    void put_number(int32_t type, uint32_t sub, const u_cell_payload& number) {
        release();
        flags = uint32_t(type) | (flags & PLACE_MASK) | (scalar_flags[type] << 8) |
                ((sub << SUBKIND_SHIFT) & SUBKIND_MASK);
        aux = 0;
        pointer_word = nullptr;
        value = number;
    }

    // ---- other scalar makers ----
    void set_count(int64_t n);
    void set_scalar_zero(int32_t type);
    void make_scalar(int32_t type, uint32_t subkind, c_struct_desc* desc);
    void set_null_objref();
    void set_pointer(uint32_t slot, uint32_t id);
    void set_objref(uint32_t slot, uint32_t id);
    c_string<32>* ensure_string();
    void set_string(const char* text, uint32_t length);
    void set_string_cstr(const char* text);
    void set_empty_string();
    void set_string_text(const char* engine_text);
    void set_string_lines(const char* engine_text);
    void set_scalar_shallow(const c_data& other);

    // ---- arrays ----
    void reserve_array(int32_t type, int64_t n, int64_t element_size, bool no_fill);
    bool can_reuse_buffer(int32_t type, int64_t bytes) const;
    void make_array(int32_t type, const c_dims& d, bool no_fill);
    void make_array_extents(int32_t type, uint32_t n, const int64_t* extents, bool no_fill);
    void make_vector(int32_t type, int64_t n, bool no_fill);
    void make_matrix(int32_t type, int64_t first, int64_t second, bool no_fill);
    void make_array_typed(int32_t type, uint32_t subkind, c_struct_desc* desc, const c_dims& d, bool no_fill);
    void make_array_extents_typed(int32_t type, uint32_t subkind, c_struct_desc* desc, uint32_t n,
                                  const int64_t* extents, bool no_fill);
    void make_vector_typed(int32_t type, uint32_t subkind, c_struct_desc* desc, int64_t n, bool no_fill);
    void assign_dims(const c_dims& d);
    // Extent i of the array's record must equal length (extents past the record count as 1),
    // else E_INVDIM naming the cell.
    void check_extent(uint32_t i, int64_t length);

    // ---- structures ----
    void set_struct(c_struct_desc* desc);
    void set_struct_nofill(c_struct_desc* desc);
    void reserve_struct_array(c_struct_desc* desc, int64_t n);
    void set_struct_array(c_struct_desc* desc, int64_t n);
    void set_struct_array_2d(c_struct_desc* desc, int64_t first, int64_t second);
    void set_struct_array_dims(c_struct_desc* desc, uint32_t n, const int64_t* extents);
    void set_struct_array_like(c_struct_desc* desc, const c_dims& d);
    void release_struct();
    static void drop_desc(c_struct_desc* desc);

    // ---- templates and views ----
    void set_template(int32_t type, uint32_t subkind, c_struct_desc* desc);
    void set_template_keep(int32_t type, uint32_t subkind, c_struct_desc* desc);
    void set_array_view(int32_t type, uint32_t subkind, c_struct_desc* desc, const c_dims& d);
    void set_vector_view(int32_t type, uint32_t subkind, c_struct_desc* desc, int64_t n);
    void reshape_view(int32_t type, uint32_t subkind, c_struct_desc* desc, const c_dims& d);
    void set_external_view(int32_t type, uint32_t subkind, c_struct_desc* desc, int64_t n, void* data);
    void set_shared_array(uint32_t segment, int32_t type, uint32_t subkind, c_struct_desc* desc,
                          const c_dims& d, void* data);
    void drop_view();

    // ---- copying and moving (this is the target) ----
    void copy_cell(const c_data& other);
    void copy_header(const c_data& other);
    void move(c_data& other);
    void move_raw(c_data& other);
    void assign_scalar(const c_data& other);
    void assign_array(const c_data& other);
    void assign_by_shape(const c_data& other);
    void assign(const c_data& other);
    void assign_or_take(c_data& other);
    void init_copy(const c_data& other);

    // ---- release ----
    void release() {
        if (flags & (DTOR | REF)) {
            // A reference owns nothing: it is only forgotten.
            if (flags & REF)
                forget();
            else
                release_owned();
        }
        flags &= ~SUBKIND_MASK;
    }

    // ---- truth and zero tests ----
    bool is_false(uint32_t mode);
    bool is_zero() const;
    bool is_negative() const;
    bool is_set() const;
    bool all_finite() const;

private:
    uint32_t kind_bits() const { return flags & SEGM_MASK; }
    uint32_t place_bits() const { return flags & PLACE_MASK; }
    // Flags and the value bytes from byte 16; the rest of the payload stays as it was.
    template <typename T>
    void put_scalar_value(int32_t code, T v) {
        flags = place_bits() | SCALAR | uint32_t(code);
        aux = 0;
        pointer_word = nullptr;
        std::memcpy(value.bytes, &v, sizeof v);
    }
    // As put_scalar_value, after a release, keeping only the storage kind.
    template <typename T>
    void set_scalar_value(int32_t code, T v) {
        release();
        flags = kind_bits() | SCALAR | uint32_t(code);
        aux = 0;
        pointer_word = nullptr;
        std::memcpy(value.bytes, &v, sizeof v);
    }
    // A handle cell (FLAGS_POINTER or FLAGS_OBJREF), the rest of its payload zero; the caller has
    // counted the reference.
    void set_handle(uint32_t type_flags, s_heap_handle h);
    void set_scalar_bits(uint32_t type_flags, uint64_t low, uint64_t high, bool keep_high);
    void release_owned();
    void release_array_entry();
    void free_elements();
    void release_scalar_entry();
    void copy_elements_from_array(const c_data& other);
    // Copies a cell that describes data without owning it: its words, a dimension record of its
    // own and a counted descriptor reference.
    void copy_structure(const c_data& other);
    // True when the current element block can take `need` bytes of a plain type.
    bool block_reusable(int32_t type, int64_t need) const;
};
static_assert(sizeof(c_data) == 32);
static_assert(alignof(c_data) == 8);

// Truth of one element at an address, for keyword tests; undefined raises E_UNDEF at position 0.
bool element_is_true(int32_t type, const void* element);
// KEYWORD_SET of a keyword cell that may be missing.
bool keyword_is_set(const c_data* cell);
// Stores the truth (0/1) of a present, defined cell; leaves `out` alone otherwise.
void keyword_flag(const c_data* cell, int32_t& out);
bool is_defined(const c_data* cell);
bool arg_is_variable(const c_data* cell);
bool arg_is_other_variable(const c_data* cell, const c_data* other);

// A dimension record from a routine's dimension arguments: one scalar (the element count), one
// one-dimensional array of extents, or one scalar extent per argument.
void dims_from_args(c_dims& d, int32_t n, c_data* const* args, bool keep_trailing_ones,
                    int32_t first_position = 0);

}  // namespace tl
