#include "system/vuv_integer_methods.h"

#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "system/builtin_call.h"
#include "system/method_text.h"
#include "system/system_args.h"

#include <bit>
#include <cstring>

namespace tl {

using routine_args::flag;
using routine_args::follow;

const char* const kw_vuv_integer_bitset[] = {"clear", "flip", nullptr};
const char* const kw_vuv_integer_bitshift[] = {"circular", nullptr};

namespace {

constexpr int32_t KW_CLEAR = 0;
constexpr int32_t KW_FLIP = 1;
constexpr int32_t KW_CIRCULAR = 0;

// The value: defined, of an integer type.
c_data& integer_value(c_arg& arg) {
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_integer(value, 1);
    return value;
}

// Element i widened to 64 bits, signed types sign-extended.
uint64_t widened(const c_data& value, int64_t i) {
    const int32_t type = value.type();
    const auto* p = static_cast<const uint8_t*>(const_cast<c_data&>(value).address()) + i * type_size(type);
    switch (type) {
        case BYTE: return *p;
        case SBYTE: return uint64_t(int64_t(int8_t(*p)));
        case UINT: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        case INT: { int16_t v; std::memcpy(&v, p, 2); return uint64_t(int64_t(v)); }
        case ULONG: { uint32_t v; std::memcpy(&v, p, 4); return v; }
        case LONG: { int32_t v; std::memcpy(&v, p, 4); return uint64_t(int64_t(v)); }
        default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

// The low bytes of v into element i: the wrapping narrowing of the integer conversions.
void narrowed(c_data& out, int64_t i, uint64_t v) {
    const int32_t size = type_size(out.type());
    std::memcpy(static_cast<uint8_t*>(out.address()) + i * size, &v, size_t(size));
}

// The bit or shift argument as LONG, numeric only.
void long_argument(c_arg& arg, s_scoped_cell& out) {
    c_data& given = follow(arg.args[1]);
    if (!given.is_defined()) raise_error_arg(E_UNDEF, 2);
    check_numeric(given, 2);
    convert_to_type(given, LONG, out.cell);
}

// The result of pairing the value with the second argument: its element count and a cell shaped
// like the result (null for a scalar).
struct s_pairing {
    int64_t count = 1;
    const c_data* shape = nullptr;
};

s_pairing pair_with(const c_data& value, const c_data& second) {
    const int64_t nv = value.n_elements(), ns = second.n_elements();
    if (nv > 1 && ns > 1 && nv != ns) raise_error(E_SIZE);
    s_pairing p;
    p.count = nv > ns ? nv : ns;
    if (nv > 1 || (ns <= 1 && value.is_array())) p.shape = &value;
    else if (second.is_array()) p.shape = &second;
    return p;
}

void make_like(c_data& out, int32_t type, const c_data* shape) {
    if (shape && shape->is_array()) out.make_array(type, *shape->dims, false);
    else out.set_scalar_zero(type);
}

inline int64_t pick(int64_t i, int64_t n) { return n > 1 ? i : 0; }

int32_t width_of(const c_data& value) { return 8 * type_size(value.type()); }

// Each paired element through op(widened value, LONG argument) into a result of the value's type.
template <typename Op>
void bit_method(c_arg& arg, Op op) {
    c_data& value = integer_value(arg);
    s_scoped_cell second;
    long_argument(arg, second);
    const s_pairing p = pair_with(value, second.cell);
    const auto* n = static_cast<const int32_t*>(second.cell.address());
    const int64_t nv = value.n_elements(), ns = second.cell.n_elements();
    s_scoped_cell out;
    make_like(out.cell, value.type(), p.shape);
    for (int64_t i = 0; i < p.count; ++i) narrowed(out.cell, i, op(widened(value, pick(i, nv)), n[pick(i, ns)]));
    arg.result->move(out.cell);
}

// Every bit number inside 0 .. w-1, else E_RANGE naming argument 2.
void check_bits(const c_data& bits, int32_t w) {
    const auto* n = static_cast<const int32_t*>(const_cast<c_data&>(bits).address());
    for (int64_t i = 0; i < bits.n_elements(); ++i)
        if (n[i] < 0 || n[i] >= w) raise_error_arg(E_RANGE, 2);
}

}  // namespace

void sf_vuv_integer_bitlength(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::BITLENGTH");
    c_data& value = integer_value(arg);
    s_scoped_cell out;
    make_like(out.cell, BYTE, &value);
    auto* r = static_cast<uint8_t*>(out.cell.address());
    for (int64_t i = 0; i < value.n_elements(); ++i) r[i] = uint8_t(std::bit_width(widened(value, i)));
    arg.result->move(out.cell);
}

void sf_vuv_integer_bitget(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::BITGET");
    c_data& value = integer_value(arg);
    s_scoped_cell bits;
    long_argument(arg, bits);
    check_bits(bits.cell, width_of(value));
    const s_pairing p = pair_with(value, bits.cell);
    const auto* n = static_cast<const int32_t*>(bits.cell.address());
    const int64_t nv = value.n_elements(), ns = bits.cell.n_elements();
    s_scoped_cell out;
    make_like(out.cell, BYTE, p.shape);
    auto* r = static_cast<uint8_t*>(out.cell.address());
    for (int64_t i = 0; i < p.count; ++i) r[i] = uint8_t((widened(value, pick(i, nv)) >> n[pick(i, ns)]) & 1u);
    arg.result->move(out.cell);
}

void sf_vuv_integer_bitset(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::BITSET");
    const bool clear = flag(arg, KW_CLEAR), flip = flag(arg, KW_FLIP);
    if (clear && flip) routine_args::raise_keyword_clash(arg, KW_CLEAR, KW_FLIP);
    c_data& value = integer_value(arg);
    {
        s_scoped_cell bits;
        long_argument(arg, bits);
        check_bits(bits.cell, width_of(value));
    }
    bit_method(arg, [&](uint64_t v, int32_t bit) {
        const uint64_t mask = uint64_t(1) << bit;
        return clear ? v & ~mask : flip ? v ^ mask : v | mask;
    });
}

void sf_vuv_integer_bitshift(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::BITSHIFT");
    const bool circular = flag(arg, KW_CIRCULAR);
    c_data& value = integer_value(arg);
    const int32_t w = width_of(value);
    const uint64_t type_mask = w == 64 ? ~uint64_t(0) : (uint64_t(1) << w) - 1;
    bit_method(arg, [&](uint64_t v, int32_t shift) -> uint64_t {
        const int64_t magnitude = shift < 0 ? -int64_t(shift) : shift;
        if (shift == 0) return v;
        if (!circular) {
            if (magnitude >= w) raise_error_arg(E_RANGE, 2);
            return shift > 0 ? v << magnitude : v >> magnitude;
        }
        // Rotation within the type's own width.
        const int32_t k = int32_t(magnitude % w);
        const uint64_t bits = v & type_mask;
        if (k == 0) return bits;
        const int32_t left = shift > 0 ? k : w - k;
        return ((bits << left) | (bits >> (w - left))) & type_mask;
    });
}

void sf_vuv_integer_toascii(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::TOASCII");
    c_data& value = integer_value(arg);
    s_scoped_cell bytes, out;
    call_builtin_function(arg, "BYTE", {&value}, {}, bytes.cell);
    call_builtin_function(arg, "STRING", {&bytes.cell}, {}, out.cell);
    arg.result->move(out.cell);
}

namespace {

void formatted_text(c_arg& arg, const char* format) {
    c_data& value = integer_value(arg);
    s_scoped_cell out;
    formatted_string(arg, value, format, false, out.cell);
    strip_leading_blanks(out.cell);
    arg.result->move(out.cell);
}

}  // namespace

void sf_vuv_integer_tobinary(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::TOBINARY");
    formatted_text(arg, "(B)");
}

void sf_vuv_integer_tohex(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::TOHEX");
    formatted_text(arg, "(Z)");
}

void sf_vuv_integer_tooctal(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_INTEGER::TOOCTAL");
    formatted_text(arg, "(O)");
}

}  // namespace tl
