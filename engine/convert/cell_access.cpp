/*
 * Reads, checks, converts and copies the values held in data cells. The checks raise before any
 * data is used, and the scalar readers find the single element first and then pass it to one set
 * of range rules per integer width. to_i8 takes another way in, through a table of readers built
 * at compile time, and attaches the cell to errors that name nothing. Copying splits by kind:
 * plain numbers move as bytes, while strings, structures and handles go one by one through
 * copy_one. Most element addresses are computed without bounds checks, so callers must supply
 * valid indices.
 */
#include "convert/cell_access.h"

#include "convert/convert_drivers.h"
#include "convert/handle_assign.h"
#include "convert/struct_copy.h"
#include "convert/truth_values.h"
#include "core/digit_parse.h"
#include "core/error.h"
#include "core/int_text.h"
#include "core/memory.h"
#include "core/struct_desc.h"

#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace tl {

namespace {

// Counted assignment of one handle (the source gains a reference before the target's old one goes).
inline void assign_handle(int32_t type, const void* source, void* target) {
    if (type == POINTER)
        assign_pointer_handle(source, target);
    else
        assign_object_handle(source, target);
}

}  // namespace

// ---- addresses and counts -------------------------------------------------------------------------

void* count_data(const c_data& cell, int64_t& count) {
    // An undefined cell also counts as 1 here, so callers have to rule it out themselves before
    // using the data.
    count = cell.is_array() && cell.dims ? cell.dims->count : 1;
    return cell.value.block.data;
}

int64_t element_size(const c_data& cell) {
    // A structure's size varies with its descriptor, so the type table cannot supply it; without a
    // descriptor the size is 0.
    if (cell.type() == STRUCT) return cell.desc() ? cell.desc()->length() : 0;
    return type_size(cell.type());
}

void type_info(const c_data& cell, int32_t& type, uint32_t& subkind, c_struct_desc*& desc) {
    type = cell.type();
    subkind = cell.subkind();
    desc = type == STRUCT ? cell.desc() : nullptr;
}

void describe(const c_data& cell, int32_t& type, uint32_t& subkind, c_struct_desc*& desc, int64_t& size) {
    type_info(cell, type, subkind, desc);
    size = type == STRUCT ? (desc ? desc->length() : 0) : type_size(type);
}

// Needs an array with dims, and checks neither subscript. With size 4, i = 2, j = 3 and stride(1)
// = 10, the element is number 32, at byte 128.
void* element_address_2d(const c_data& cell, int64_t i, int64_t j, int64_t size) {
    return array_data(cell) + size * (i + j * cell.dims->stride(1));
}

void* element_at(const c_data& cell, uint32_t n, const int64_t* index, int64_t size) {
    auto* data = static_cast<uint8_t*>(const_cast<void*>(cell.address()));
    // A single subscript is a flat index over the whole array, whatever its dimensions, and is not
    // range-checked.
    if (n == 1) return data + size * index[0];
    const uint32_t nd = cell.is_array() && cell.dims ? cell.dims->n_dims : 0;
    // A scalar has nd = 0, so with two or more subscripts all of them must be 0.
    for (uint32_t k = nd; k < n; ++k)
        if (index[k] != 0) raise_error(E_RANGE);
    int64_t offset = 0;
    // Dimensions without a subscript count as 0. With strides 1 and 4, the subscripts {1, 2, 0}
    // give 1 + 8 = 9 elements; the third only had to be 0.
    const uint32_t common = n < nd ? n : nd;
    for (uint32_t k = 0; k < common; ++k) offset += index[k] * cell.dims->stride(k);
    return data + size * offset;
}

int64_t resolve_index(int64_t i, int64_t n) {
    // With n = 5, -1 becomes 4, while -6 becomes -1 and raises. With n = 0 no index passes.
    if (i < 0) i += n;
    if (i < 0 || i >= n) raise_error_arg(E_RANGE, 0);
    return i;
}

// The scratch area is allocated once and reused by each swap, so one object can serve a whole
// sorting or reversing loop. For a length of 0 or less it stays null, and swap returns before
// using it.
c_block_swap::c_block_swap(int64_t length)
    : length_(length), scratch_(length > 0 ? mem_alloc<uint8_t>(size_t(length)) : nullptr) {}

c_block_swap::~c_block_swap() { mem_free(scratch_); }

void c_block_swap::swap(void* a, void* b) {
    // The two areas must be identical or fully apart: memcpy does not allow a partial overlap.
    if (a == b || length_ <= 0) return;
    std::memcpy(scratch_, a, size_t(length_));
    std::memcpy(a, b, size_t(length_));
    std::memcpy(b, scratch_, size_t(length_));
}

// ---- argument checks ------------------------------------------------------------------------------

namespace {

// The type-flag checks: undefined first, then the flag.
inline void require_flag_at(c_data& cell, uint32_t flag, int32_t code, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    if (!type_has(cell.type(), flag)) raise_error_arg(code, p);
}
inline void require_flag_cell(c_data& cell, uint32_t flag, int32_t code) {
    if (!cell.is_defined()) raise_error_cell(E_UNDEF, &cell);
    if (!type_has(cell.type(), flag)) raise_error_cell(code, &cell);
}
// The ARRAY flag alone is not enough, because the callers go on to read dims->count.
inline bool is_array_with_dims(const c_data& cell) { return cell.is_array() && cell.dims != nullptr; }
inline bool is_scalar_or_one(const c_data& cell) {
    return cell.is_scalar() || (is_array_with_dims(cell) && cell.dims->count == 1);
}

}  // namespace

void check_type(c_data& cell, int32_t type) {
    if (cell.type() != type) raise_error_cell(E_INVTYPE, &cell);
}

void check_n_elements(c_data& cell, int64_t n, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    if (cell.n_elements() != n) raise_error_arg(E_SIZE, p);
}

void check_array(c_data& cell, int32_t p) {
    // The passing case is settled first; only a failure looks at whether the value is defined, to
    // choose between the two errors.
    if (is_array_with_dims(cell)) return;
    raise_error_arg(cell.is_defined() ? E_ARRAY : E_UNDEF, p);
}

void check_array_cell(c_data& cell) {
    if (is_array_with_dims(cell)) return;
    raise_error_cell(cell.is_defined() ? E_ARRAY : E_UNDEF, &cell);
}

void check_true_scalar(c_data& cell, int32_t p) {
    if (cell.is_scalar()) return;
    raise_error_arg(cell.is_defined() ? E_SCALAR : E_UNDEF, p);
}

void check_scalar_cell(c_data& cell) {
    if (cell.is_scalar()) return;
    raise_error_cell(cell.is_defined() ? E_SCALAR : E_UNDEF, &cell);
}

void check_scalar(c_data& cell, int32_t p) {
    if (is_scalar_or_one(cell)) return;
    raise_error_arg(cell.is_defined() ? E_SCALAR : E_UNDEF, p);
}

void check_scalar_or_one_cell(c_data& cell) {
    if (is_scalar_or_one(cell)) return;
    raise_error_cell(cell.is_defined() ? E_SCALAR : E_UNDEF, &cell);
}

void check_defined_cell(c_data& cell) {
    if (!cell.is_defined()) raise_error_cell(E_UNDEF, &cell);
}

// These wrappers differ only in the type flag they demand, the error code, and whether the error
// names a position or the cell. A new check of this kind needs just another flag and code.
void check_integer(c_data& cell, int32_t p) { require_flag_at(cell, TYPE_INTEGER, E_INT, p); }
void check_numeric(c_data& cell, int32_t p) { require_flag_at(cell, TYPE_NUMERIC, E_NUM, p); }
void check_numeric_cell(c_data& cell) { require_flag_cell(cell, TYPE_NUMERIC, E_NUM); }
void check_pod(c_data& cell, int32_t p) { require_flag_at(cell, TYPE_ORDERED, E_POD, p); }
void check_num_or_string(c_data& cell, int32_t p) { require_flag_at(cell, TYPE_CONVERTIBLE, E_NUMSTR, p); }
void check_num_or_string_cell(c_data& cell) { require_flag_cell(cell, TYPE_CONVERTIBLE, E_NUMSTR); }
void check_handle(c_data& cell, int32_t p) { require_flag_at(cell, TYPE_HANDLE, E_PTROBJ, p); }

void check_string(c_data& cell, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    if (cell.type() != STRING) raise_error_arg(E_STRING, p);
}

void check_string_cell(c_data& cell) {
    if (!cell.is_defined()) raise_error_cell(E_UNDEF, &cell);
    if (cell.type() != STRING) raise_error_cell(E_STRING, &cell);
}

void check_struct_cell(c_data& cell) {
    if (!cell.is_defined()) raise_error_cell(E_UNDEF, &cell);
    if (cell.type() != STRUCT) raise_error_cell(E_STRUCT, &cell);
}

c_string<32>* string_arg_strict(c_data& cell, int32_t p) {
    // Type is checked before shape, so a numeric array of several elements reports E_STRING and
    // not E_SCALAR.
    check_string(cell, p);
    if (!cell.is_scalar()) raise_error_arg(E_SCALAR, p);
    return cell.string_object();
}

c_string<32>* string_arg(c_data& cell, int32_t p) {
    check_string(cell, p);
    if (!is_scalar_or_one(cell)) raise_error_arg(E_SCALAR, p);
    // A scalar string and a one-element string array both keep the address of their string object
    // in block.data, so one cast serves both.
    return static_cast<c_string<32>*>(cell.value.block.data);
}

// ---- scalar extraction ----------------------------------------------------------------------------

namespace {

// The element standing for a scalar argument: the scalar's data or a one-element array's only
// element. More elements: E_SCALAR at p; anything else E_UNDEF at p.
const void* single_element(c_data& cell, int32_t p, int32_t& type) {
    // The type is stored before the shape tests, so the caller has it along with the element. The
    // returned address points at the cell's own data and must not be used after the cell changes.
    type = cell.type();
    if (cell.is_scalar()) return cell.address();
    if (is_array_with_dims(cell)) {
        if (cell.dims->count == 1) return cell.value.block.data;
        raise_error_arg(E_SCALAR, p);
    }
    raise_error_arg(E_UNDEF, p);
}

template <class T>
T load(const void* element) {
    // Copying through memcpy avoids any demand on the element's alignment or declared type.
    T v;
    std::memcpy(&v, element, sizeof v);
    return v;
}

// The argument position a reading error names (keywords' are negative, and 0 too marks the error
// as naming one), or none: the element readers' range errors name nothing.
constexpr int32_t no_position = std::numeric_limits<int32_t>::min();

[[noreturn]] void raise_out_of_range(int32_t p) {
    // The sentinel is the smallest 32-bit integer because 0 and negative numbers are already
    // meaningful positions.
    if (p == no_position) raise_error(E_RANGE);
    raise_error_arg(E_RANGE, p);
}

// Range rules of one integer target. Integers must lie in the target's range. Reals are truncated
// toward zero; they must not lie below the minimum, and not at or above max + 1, except that a
// double read into a 32-bit target must not lie above the maximum itself. The comparisons are
// written so that NaN fails them: nothing outside the range reaches a cast.
template <class R>
struct s_int_target {
    static constexpr bool is_signed = std::numeric_limits<R>::is_signed;
    static constexpr bool is_32 = sizeof(R) == 4;
    static constexpr double lo = double(std::numeric_limits<R>::min());
    static constexpr double hi = double(std::numeric_limits<R>::max());  // exact for 32-bit targets
    // For 64-bit targets max itself has no exact double: 2^63 - 1 rounds up to 2^63. The limit is
    // therefore written as the power of two and compared with a strict "less than".
    static constexpr double hi_plus_1 =
        is_32 ? hi + 1.0 : (is_signed ? 9223372036854775808.0 : 18446744073709551616.0);

    static R from_signed(int64_t v, int32_t p) {
        if constexpr (is_signed) {
            if (v < int64_t(std::numeric_limits<R>::min()) || v > int64_t(std::numeric_limits<R>::max()))
                raise_out_of_range(p);
        } else {
            // The sign is tested before the cast. Otherwise -1 would turn into 2^64 - 1 and pass
            // as a valid value of a 64-bit unsigned target.
            if (v < 0 || uint64_t(v) > uint64_t(std::numeric_limits<R>::max())) raise_out_of_range(p);
        }
        return R(v);
    }
    static R from_unsigned(uint64_t v, int32_t p) {
        // An unsigned source can only be too large: 2^63 is refused for a signed 64-bit target,
        // where the cast would make it negative.
        if (v > uint64_t(std::numeric_limits<R>::max())) raise_out_of_range(p);
        return R(v);
    }
    template <class F>
    static R from_real(F f, int32_t p) {
        const double x = double(f);
        // The double 2147483647.5 is refused for a signed 32-bit target although it would truncate
        // to the maximum. A float is tested against 2147483648 instead, which is exact in both
        // types.
        const bool over = (is_32 && sizeof(F) == 8) ? !(x <= hi) : !(x < hi_plus_1);
        // The lower limit applies before truncation, so -0.5 is out of range for an unsigned
        // target even though it would truncate to 0.
        if (!(x >= lo) || over) raise_out_of_range(p);
        if constexpr (!is_signed && !is_32) {
            constexpr double two63 = 9223372036854775808.0;
            // A signed cast covers only values below 2^63, so the upper half is shifted down, cast
            // and shifted back. For 2^63 + 2048 the cast sees 2048, and adding 2^63 restores the
            // value.
            if (x >= two63) return uint64_t(int64_t(x - two63)) + (uint64_t{1} << 63);
            return uint64_t(int64_t(x));
        } else {
            // The step through int64_t lets one cast serve the remaining targets: 4294967295.0
            // does not fit a signed 32-bit integer but does fit here.
            return R(int64_t(x));
        }
    }
    // Takes no position because nothing here raises a range error itself. The result variable
    // starts at 0, and what the parser reports about the text is not looked at.
    static R from_text(const c_string<32>& s) {
        if constexpr (is_32 && is_signed) {
            int32_t v = 0;
            parse_long(s.text(), s.length(), &v, nullptr, 10);
            return v;
        } else if constexpr (is_32) {
            uint32_t v = 0;
            parse_ulong(s.text(), s.length(), &v, nullptr, 10);
            return v;
        } else {
            uint64_t v = 0;
            parse_ulong64(s.text(), s.length(), &v, nullptr, 10);
            return R(v);  // the 64-bit signed reader takes the unsigned reading's bits
        }
    }
};

// These pin the limits to exact powers of two, since from_real is only correct if no rounding
// crept into them.
static_assert(s_int_target<uint32_t>::hi_plus_1 == 4294967296.0);
static_assert(s_int_target<int32_t>::hi_plus_1 == 2147483648.0);
static_assert(s_int_target<int64_t>::hi_plus_1 == 9223372036854775808.0);
static_assert(s_int_target<uint64_t>::hi_plus_1 == 18446744073709551616.0);

// An element as an integer of type R; its errors name argument p (see no_position).
template <class R>
R read_integer_element(int32_t type, const void* e, int32_t p) {
    using t = s_int_target<R>;
    // Integers are widened to 64 bits by signedness, so each target needs just two integer rules.
    // A LONG of -1 read as uint32_t goes through from_signed and raises E_RANGE.
    switch (type) {
        case BYTE: return t::from_unsigned(load<uint8_t>(e), p);
        case SBYTE: return t::from_signed(load<int8_t>(e), p);
        case UINT: return t::from_unsigned(load<uint16_t>(e), p);
        case INT: return t::from_signed(load<int16_t>(e), p);
        case ULONG: return t::from_unsigned(load<uint32_t>(e), p);
        case LONG: return t::from_signed(load<int32_t>(e), p);
        case FLOAT: return t::from_real(load<float>(e), p);
        case DOUBLE: return t::from_real(load<double>(e), p);
        case ULONG64: return t::from_unsigned(load<uint64_t>(e), p);
        case LONG64: return t::from_signed(load<int64_t>(e), p);
        case COMPLEX: return t::from_real(load<float>(e), p);    // the real part
        case DCOMPLEX: return t::from_real(load<double>(e), p);  // the real part
        case STRING: return t::from_text(*static_cast<const c_string<32>*>(e));
        case STRUCT:
        case POINTER:
        // The sentinel must not reach raise_error_arg as a position, so it becomes 0. to_i8 treats
        // position 0 as unnamed and puts the cell in its place.
        case OBJREF: raise_error_arg(E_INVTYPE, p == no_position ? 0 : p);
        default: raise_error_arg(E_UNDEF, p == no_position ? 0 : p);
    }
}

template <class R>
R read_integer_arg(c_data& cell, int32_t p) {
    int32_t type;
    const void* e = single_element(cell, p, type);
    return read_integer_element<R>(type, e, p);
}

// to_i8: one reader per (type, SCALAR bit). Array entries read a one-element array's element;
// more elements name the cell.
using i8_reader = int64_t (*)(c_data&);

// A floating scalar: range tests, but NaN passes them and reads as -2^63.
template <class F>
int64_t real_to_i8(F f) {
    // Only NaN is let through here. Infinities go on to from_real, fail its comparisons and raise
    // E_RANGE.
    if (f != f) return std::numeric_limits<int64_t>::min();
    return s_int_target<int64_t>::from_real(f, no_position);
}

// Only the real and complex types need the NaN rule, so they are picked out at compile time; a
// complex element is read through its first part. Other types share read_integer_element with the
// strict readers.
template <int32_t Type>
int64_t element_to_i8(const void* element) {
    if constexpr (Type == FLOAT || Type == COMPLEX)
        return real_to_i8(load<float>(element));
    else if constexpr (Type == DOUBLE || Type == DCOMPLEX)
        return real_to_i8(load<double>(element));
    else
        return read_integer_element<int64_t>(Type, element, no_position);
}

// Both parameters are fixed at compile time, so each table entry holds only the branch for its own
// type and shape. The undefined case comes first and covers the type numbers from UNDEFINED
// upward.
template <int32_t Type, bool Scalar>
int64_t read_i8_entry(c_data& cell) {
    if constexpr (Type >= UNDEFINED) {
        raise_error_arg(E_UNDEF, 0);
    } else if constexpr (Scalar) {
        return element_to_i8<Type>(cell.address());
    } else {
        // A one-element array stands for its element, with the range tests of a scalar.
        if (!is_array_with_dims(cell)) raise_error_arg(E_UNDEF, 0);
        if (cell.dims->count != 1) raise_error_cell(E_SCALAR, &cell);
        return element_to_i8<Type>(cell.value.block.data);
    }
}

template <size_t... I>
constexpr auto make_i8_readers(std::index_sequence<I...>) {
    // Even entries are for cells without the SCALAR bit and odd ones for scalars, two per type.
    // Entry 7, for example, is type 3 as a scalar. The index computed in to_i8 must follow the
    // same layout.
    return std::array<i8_reader, sizeof...(I)>{read_i8_entry<int32_t(I / 2), (I % 2) != 0>...};
}

constexpr auto i8_readers = make_i8_readers(std::make_index_sequence<2 * type_table_size>{});

}  // namespace

uint32_t to_u4_strict_full(c_data& cell, int32_t p) { return read_integer_arg<uint32_t>(cell, p); }
int32_t to_i4_strict_full(c_data& cell, int32_t p) { return read_integer_arg<int32_t>(cell, p); }
int64_t to_i8_strict_full(c_data& cell, int32_t p) { return read_integer_arg<int64_t>(cell, p); }
uint64_t to_u8_strict_full(c_data& cell, int32_t p) { return read_integer_arg<uint64_t>(cell, p); }

double to_f8_full(c_data& cell, int32_t p) {
    int32_t type;
    const void* e = single_element(cell, p, type);
    double d = 0;
    // Numbers and strings both go through the general conversion, so no range test is applied at
    // this point.
    convert_element(type, e, DOUBLE, &d);
    return d;
}

int64_t to_i8(c_data& cell) {
    // Relies on the type number being below type_table_size, as the lookup itself has no bounds
    // check.
    const uint32_t index = uint32_t(cell.type()) * 2 + ((cell.flags & c_data::SCALAR) ? 1 : 0);
    try {
        return i8_readers[index](cell);
    } catch (c_error& e) {
        // The reader knows no position: an error that names nothing is raised on the cell, which
        // the call names by the argument holding it.
        const bool named = (e.has(ERROR_ARG_INDEX) && e.arg_index != 0) || e.has(ERROR_ARG_TEXT) ||
                           e.has(ERROR_ARG_CELL);
        // e refers to the exception in flight, so assigning to it changes what the bare throw
        // sends on. An error that already names a text, a cell or a nonzero position passes
        // unchanged.
        if (!named) e = error_on_cell(e.code, &cell);
        throw;
    }
}

// Unlike to_i8 this goes straight to the integer rules: a NaN raises E_RANGE, and no cell is
// attached to the error because none is known.
int64_t element_to_i8_checked(int32_t type, const void* element) {
    return read_integer_element<int64_t>(type, element, no_position);
}

// Has to run before anything reads integers through cell_hooks and expects these rules.
void install_cell_access_hooks() {
    cell_hooks.value_to_i8 = to_i8;
    cell_hooks.element_to_i8 = element_to_i8_checked;
}

void take_single_element(const c_data& array, c_data& result) {
    if (!array.is_defined()) raise_error(E_UNDEF);
    if (array.n_elements() != 1) raise_error(E_SCALAR);
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;
    type_info(array, type, subkind, desc);
    // This address points into the array while result is being reshaped below, so result must be a
    // different cell.
    const void* e = array.address();
    if (type == STRUCT) {
        result.set_struct(desc);
        desc->copy_instance(e, result.address());
        return;
    }
    result.make_scalar(type, subkind, nullptr);
    // Converting to the same type serves as a copy that also handles strings and handles, where
    // copying raw bytes would not do.
    convert_element(type, e, type, result.address());
}

// ---- element copying and conversion ---------------------------------------------------------------

void* convert_value_into(int32_t source_type, c_data& value, int32_t target_type, c_data& result) {
    // source_type comes from the caller and must be the value's real type, because it decides how
    // the bytes are read.
    if (source_type == target_type) {
        result.assign_or_take(value);
        return result.address();
    }
    if (is_array_with_dims(value)) {
        result.make_array(target_type, *value.dims, true);
        convert_elements(value.dims->count, source_type, value.value.block.data, target_type,
                                             result.value.block.data);
    } else {
        // The new scalar gets sub-kind 0 and no descriptor; the source's own sub-kind is not
        // carried over.
        result.make_scalar(target_type, 0, nullptr);
        convert_element(source_type, value.address(), target_type, result.address());
    }
    return result.address();
}

namespace {

void* convert_into_scratch(int32_t source_type, const void* source, int64_t count, int32_t target_type,
                           int64_t target_size, c_byte_buffer& scratch) {
    const int64_t bytes = count * target_size;
    // An empty value still reserves one byte, so the reservation is never for 0.
    scratch.reserve(bytes > 0 ? bytes : 1);
    // Scratch is garbage; a string target must start as valid empty string objects.
    if (!type_has(target_type, TYPE_PLAIN) && bytes > 0) std::memset(scratch.data, 0, size_t(bytes));
    convert_elements(count, source_type, source, target_type, scratch.data);
    return scratch.data;
}

}  // namespace

// The result is either the value's own data or scratch.data, and the caller cannot tell which from
// the pointer alone. It should be treated as borrowed: it ends with the value or with the next use
// of scratch. Ten LONG elements wanted as DOUBLE take 80 bytes of scratch.
void* data_as_type(c_data& value, int32_t target_type, c_byte_buffer& scratch, int64_t count) {
    if (value.type() == target_type) return value.address();
    if (count == 0) count = value.n_elements();
    return convert_into_scratch(value.type(), value.address(), count, target_type, type_size(target_type),
                                scratch);
}

// For callers that already hold the type and target size; the element count is always the value's
// own.
void* data_as_type_from(int32_t source_type, c_data& value, int32_t target_type, int64_t target_size,
                        c_byte_buffer& scratch) {
    if (source_type == target_type) return value.address();
    return convert_into_scratch(source_type, value.address(), value.n_elements(), target_type, target_size,
                                scratch);
}

namespace {

// One element of a type from source to target, by kind; the caller has ruled out undefined.
inline void copy_one(int32_t type, c_struct_desc* desc, int64_t size, const void* source, void* target) {
    // Strings, instances and handles own something, so they are assigned through their own
    // routines, and the target must already hold a valid element of that type. A structure without
    // a descriptor copies nothing.
    switch (type) {
        case STRING:
            static_cast<c_string<32>*>(target)->assign_string(*static_cast<const c_string<32>*>(source));
            break;
        case STRUCT:
            if (desc) desc->copy_instance(source, target);
            break;
        case POINTER:
        case OBJREF: assign_handle(type, source, target); break;
        default: std::memcpy(target, source, size_t(size)); break;
    }
}

}  // namespace

void copy_elements(int32_t type, c_struct_desc* desc, int64_t count, int64_t size, const void* source,
                   void* target) {
    // The type indexes tables below, so a number outside the defined range is stopped first, even
    // when count is 0.
    if (type < 0 || type >= UNDEFINED) raise_error(E_INTERN);
    if (count <= 0) return;
    if (type_has(type, TYPE_PLAIN)) {
        const size_t bytes = size_t(count * size);
        // Plain elements longer than 2 bytes have sizes that are multiples of 4, which suits a
        // copy by 4-byte words.
        if (size <= 2)
            copy_bytes_tuned(target, source, bytes);
        else
            copy_words4(target, source, bytes);
        return;
    }
    const auto* s = static_cast<const uint8_t*>(source);
    auto* t = static_cast<uint8_t*>(target);
    for (int64_t i = 0; i < count; ++i) copy_one(type, desc, size, s + i * size, t + i * size);
}

void copy_elements_from(c_data& target, const c_data& source) {
    const int32_t type = source.type();
    // Plain types are refused: this routine is only for data whose elements need a copy of their
    // own.
    if (type != STRING && type != STRUCT && type != POINTER && type != OBJREF)
        raise_error_text(E_NEVER, "clone data");
    int64_t count = source.n_elements();
    if (target.n_elements() < count) count = target.n_elements();  // never past the target's block
    copy_elements(type, type == STRUCT ? source.desc() : nullptr, count, element_size(source),
                  source.value.block.data, target.value.block.data);
}

void get_element(c_data& array, int64_t i, c_data& result) {
    check_array(array, 0);
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;
    int64_t size;
    describe(array, type, subkind, desc, size);
    if (type >= UNDEFINED) raise_error(E_UNDEF);
    // No bounds check is made on i, so a bad index would read outside the array.
    const uint8_t* e = array_data(array) + i * size;
    switch (type) {
        case STRUCT:
            // The result takes on the descriptor before the instance is copied, because the copy
            // needs storage of that layout to write into.
            result.set_struct(desc);
            desc->copy_instance(e, result.address());
            break;
        case STRING:
            result.make_scalar(STRING, 0, nullptr);
            result.string_object()->assign_string(*reinterpret_cast<const c_string<32>*>(e));
            break;
        case POINTER:
        case OBJREF: {
            // The handle is copied out first, so changing result afterwards cannot affect the slot
            // and id being stored.
            const s_heap_handle h = load<s_heap_handle>(e);
            if (type == POINTER)
                result.set_pointer(h.slot, h.id);
            else
                result.set_objref(h.slot, h.id);
            break;
        }
        default: {
            // A number: read before the result changes (it owns nothing afterwards).
            u_cell_payload number{};
            std::memcpy(&number, e, size_t(size));
            result.put_number(type, subkind, number);
            break;
        }
    }
}

void set_element(c_data& array, int64_t i, c_data& scalar) {
    check_array(array, 0);
    if (!scalar.is_defined()) raise_error_arg(E_UNDEF, 0);
    // A one-element array is not accepted as the source, unlike in the scalar readers.
    if (!scalar.is_scalar()) raise_error_arg(E_SCALAR, 0);
    int32_t type, stype;
    uint32_t subkind, ssubkind;
    c_struct_desc *desc, *sdesc;
    int64_t size;
    describe(array, type, subkind, desc, size);
    type_info(scalar, stype, ssubkind, sdesc);
    uint8_t* e = array_data(array) + i * size;
    // Two structures with different descriptors also take the conversion path. For other types
    // both descriptors are null, so only the type numbers decide.
    if (type != stype || desc != sdesc) {
        convert_element_typed(stype, ssubkind, sdesc, type, subkind, desc, scalar.address(), e);
        return;
    }
    if (type >= UNDEFINED) raise_error(E_UNDEF);
    copy_one(type, desc, size, scalar.address(), e);
}

namespace {

template <class I>
void gather_by(c_data& array, int64_t n, const I* index, void* target) {
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;
    int64_t size;
    describe(array, type, subkind, desc, size);
    if (type >= UNDEFINED || !array.is_defined()) raise_error(E_UNDEF);
    // address() serves scalars as well as arrays, so no array check is needed. The indices are not
    // checked either.
    const uint8_t* data = static_cast<const uint8_t*>(array.address());
    auto* t = static_cast<uint8_t*>(target);
    if (type_has(type, TYPE_PLAIN)) {
        // For size 4 and the indices {2, 0}, bytes 8 to 11 land at the start of the target and
        // bytes 0 to 3 after them. Testing for plain types once keeps the switch in copy_one out
        // of this loop.
        for (int64_t k = 0; k < n; ++k) std::memcpy(t + k * size, data + int64_t(index[k]) * size, size_t(size));
        return;
    }
    for (int64_t k = 0; k < n; ++k) copy_one(type, desc, size, data + int64_t(index[k]) * size, t + k * size);
}

}  // namespace

void gather_elements(c_data& array, int64_t n, const int64_t* index, void* target) {
    gather_by(array, n, index, target);
}

void gather_elements_i32(c_data& array, int64_t n, const int32_t* index, void* target) {
    gather_by(array, n, index, target);
}

void set_array_from_scalar(c_data& cell, const c_data& scalar) {
    if (&cell == &scalar) {
        // The cell is its own source: take the value out first.
        c_data held;
        // Reshaping the cell would destroy the value still to be copied. The recursion goes one
        // level deep, because held is a different cell.
        held.move(cell);
        set_array_from_scalar(cell, held);
        held.release();
        return;
    }
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;
    type_info(scalar, type, subkind, desc);
    // Checked before the cell is reshaped, so this call has not yet changed it when the error is
    // raised.
    if (!scalar.is_scalar() || type >= UNDEFINED) raise_error_cell(E_UNDEF, const_cast<c_data*>(&scalar));
    if (type == STRUCT) {
        cell.set_struct_array(desc, 1);
        desc->copy_instance(scalar.address(), cell.value.block.data);
    } else if (type_has(type, TYPE_PLAIN)) {
        cell.make_vector_typed(type, subkind, nullptr, 1, true);
        // A plain number has no ownership, so its bytes are enough; the sub-kind was already
        // passed on when the vector was made.
        std::memcpy(cell.value.block.data, scalar.address(), size_t(type_size(type)));
    } else {
        cell.make_vector(type, 1, false);
        convert_element(type, scalar.address(), type, cell.value.block.data);
    }
}

// ---- masks ----------------------------------------------------------------------------------------

int64_t compress_by_mask(c_data& target, c_data& source, int64_t n, const uint8_t* mask) {
    check_array(target, 0);
    if (!source.is_defined()) raise_error_arg(E_UNDEF, 0);
    if (source.n_elements() != n) raise_error_arg(E_SIZE, 0);
    const int32_t type = source.type();
    if (type != target.type()) raise_error_arg(E_INVTYPE, 0);
    // STRUCT has to be refused before the copy: the type table gives it no usable size and
    // copy_one is called without a descriptor.
    if (type == STRUCT || type == OBJREF || type >= UNDEFINED) raise_error_arg(E_UNDEF, 0);
    int64_t selected = 0;
    // Counting first means a selection that is too large raises before the target has been
    // touched.
    for (int64_t k = 0; k < n; ++k) selected += mask[k] != 0;
    if (selected > target.n_elements()) raise_error_arg(E_SIZE, 0);  // would run past the target
    const int64_t size = type_size(type);
    const auto* s = static_cast<const uint8_t*>(source.address());
    auto* t = static_cast<uint8_t*>(target.value.block.data);
    int64_t out = 0;
    // The mask 0, 1, 0, 1 puts source elements 1 and 3 into target elements 0 and 1 and returns 2.
    // Target elements beyond the returned count keep their old values.
    for (int64_t k = 0; k < n; ++k) {
        if (!mask[k]) continue;
        copy_one(type, nullptr, size, s + k * size, t + out * size);
        ++out;
    }
    return out;
}

}  // namespace tl
