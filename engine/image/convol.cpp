// CONVOL's front end. Every check is made here, in the order a user meets them; the engines
// below check nothing. The kernel is converted once to the accumulator type, the keyword values
// once to the data type, and one engine call is made by the data's number of dimensions.
#include "image/convol.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/elem_types.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "image/convol_1d.h"
#include "image/convol_2d.h"
#include "image/convol_nd.h"

namespace tl {

const char* const kw_convol[] = {"bias",      "center",  "edge_constant", "edge_mirror", "edge_truncate", "edge_wrap",
                                 "edge_zero", "invalid", "missing",       "nan",         "normalize",     nullptr};

namespace {

enum : int32_t {
    KW_BIAS,
    KW_CENTER,
    KW_EDGE_CONSTANT,
    KW_EDGE_MIRROR,
    KW_EDGE_TRUNCATE,
    KW_EDGE_WRAP,
    KW_EDGE_ZERO,
    KW_INVALID,
    KW_MISSING,
    KW_NAN,
    KW_NORMALIZE,
};

// Accumulator type code of a data type code: LONG up to 32 bits, LONG64 for 64, else itself.
int32_t accumulator_type(int32_t t) {
    if (t == ULONG64 || t == LONG64) return LONG64;
    return type_has(t, TYPE_INTEGER) ? LONG : t;
}

// One value of up to 16 bytes, typed by whoever reads it.
struct alignas(16) s_value {
    unsigned char bytes[16] = {};
};

// Everything the engine call needs, as the front end built it.
struct s_convol_request {
    convol_flags flags;
    convol_edge edge;
    const c_dims* data_dims;
    const c_dims* kernel_dims;
    const void* data;
    const void* kernel;  // already of the accumulator type
    void* result;
    const s_value* invalid;
    const s_value* missing;
    const s_value* edge_constant;
    const void* scale;  // null: absent
    const void* bias;   // null: absent
};

// The N-D scratch: an aligned block in the caller's frame, a heap block past 24 dimensions.
struct s_nd_scratch {
    alignas(64) unsigned char inline_block[960];
    c_byte_buffer buffer;
    s_nd_scratch() {
        buffer.cursor = inline_block;
        buffer.capacity = sizeof inline_block;
    }
    ~s_nd_scratch() { buffer.release(); }
    s_nd_scratch(const s_nd_scratch&) = delete;
    s_nd_scratch& operator=(const s_nd_scratch&) = delete;
};

template <class T>
void convol_run(const s_convol_request& q) {
    using A = convol_acc_t<T>;
    T invalid, missing, edge_constant;
    std::memcpy(&invalid, q.invalid->bytes, sizeof(T));
    std::memcpy(&missing, q.missing->bytes, sizeof(T));
    std::memcpy(&edge_constant, q.edge_constant->bytes, sizeof(T));
    const T* d = static_cast<const T*>(q.data);
    const A* w = static_cast<const A*>(q.kernel);
    T* r = static_cast<T*>(q.result);
    const A* scale = static_cast<const A*>(q.scale);
    const A* bias = static_cast<const A*>(q.bias);
    const c_dims& dd = *q.data_dims;
    const c_dims& kd = *q.kernel_dims;
    const uint32_t n = dd.n_dims;
    if (n == 1) {
        convol_1d<T>(q.flags, dd.count, kd.count, d, w, r, invalid, missing, edge_constant, scale, bias, q.edge);
    } else if (n == 2) {
        const int64_t ky = kd.n_dims > 1 ? kd.extent(1) : 1;
        convol_2d<T>(q.flags, dd.extent(0), dd.extent(1), kd.extent(0), ky, d, w, r, invalid, missing,
                     edge_constant, scale, bias, q.edge);
    } else {
        s_nd_scratch held;
        held.buffer.reserve(int64_t(sizeof(int64_t)) * convol_nd_scratch_slots * n);
        int64_t* scratch = reinterpret_cast<int64_t*>(held.buffer.cursor);
        scratch[0] = dd.count;
        scratch[1] = kd.count;
        const int64_t* kext = kd.extents();
        if (kd.n_dims < n) {
            int64_t* padded = scratch + 4 * n;
            for (uint32_t i = 0; i < n; ++i) padded[i] = i < kd.n_dims ? kd.extent(i) : 1;
            kext = padded;
        }
        convol_nd<T>(q.flags, int32_t(n), dd.data, kext, scratch, d, w, r, invalid, missing, edge_constant, scale,
                     bias, q.edge);
    }
}

// A scalar keyword or argument converted to the given type.
void scalar_value(c_data& cell, int32_t position, int32_t type, s_value& out) {
    check_scalar(cell, position);
    convert_element(cell.type(), cell.address(), type, out.bytes);
}

// The default MISSING: a NaN with every bit but the sign set, in both parts of a complex value;
// 0 for the integer types.
void default_missing(int32_t t, s_value& out) {
    const uint32_t f4 = 0x7fffffffu;
    const uint64_t f8 = 0x7fffffffffffffffull;
    if (t == FLOAT || t == COMPLEX) {
        std::memcpy(out.bytes, &f4, 4);
        if (t == COMPLEX) std::memcpy(out.bytes + 4, &f4, 4);
    } else if (t == DOUBLE || t == DCOMPLEX) {
        std::memcpy(out.bytes, &f8, 8);
        if (t == DCOMPLEX) std::memcpy(out.bytes + 8, &f8, 8);
    }
}

// NORMALIZE's scale (the weights' magnitudes summed in A) and, for BYTE and UINT data, its bias
// (the negative weights' magnitudes times the top value, divided by the scale). Integer sums wrap.
template <class T>
bool normalized_scale(const void* weights, int64_t k, s_value& scale_out, s_value& bias_out) {
    using A = convol_acc_t<T>;
    const A* w = static_cast<const A*>(weights);
    A sum{}, negative{};
    for (int64_t i = 0; i < k; ++i) {
        const auto m = convol_arith::magnitude(w[i]);
        if constexpr (convol_is_complex<A>) {
            sum.re = sum.re + m;
        } else {
            sum = convol_arith::add(sum, A(m));
            if constexpr (std::is_integral_v<A>)
                if (w[i] < 0) negative = convol_arith::add(negative, A(m));
        }
    }
    std::memcpy(scale_out.bytes, &sum, sizeof(A));
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
        const A top = std::is_same_v<T, uint8_t> ? 255 : 65535;
        const A bias = sum == 0 ? 0 : convol_arith::divide(convol_arith::mul(negative, top), sum);
        std::memcpy(bias_out.bytes, &bias, sizeof(A));
        return true;
    } else {
        return false;
    }
}

// A scale equal to zero (both parts for complex; -0.0 too) is dropped again.
template <class T>
bool scale_is_zero(const s_value& v) {
    convol_acc_t<T> scale;
    std::memcpy(&scale, v.bytes, sizeof scale);
    return convol_arith::is_zero(scale);
}

// What the front end does by the data's type code.
struct s_convol_type_ops {
    void (*run)(const s_convol_request&);
    bool (*normalize)(const void* weights, int64_t k, s_value& scale, s_value& bias);  // true: a bias too
    bool (*scale_is_zero)(const s_value&);
};
#define TL_CONVOL_TYPE_OPS(tag) {&convol_run<tag::value>, &normalized_scale<tag::value>, &scale_is_zero<tag::value>},
constexpr s_convol_type_ops convol_type_ops[] = {TL_NUMERIC_TAGS(TL_CONVOL_TYPE_OPS)};
#undef TL_CONVOL_TYPE_OPS

}  // namespace

void sf_convol(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_CONVOL");
    c_data& a = *arg.args[0];
    c_data& k = *arg.args[1];
    check_array(a, 1);
    check_numeric(a, 1);
    check_array(k, 2);
    check_numeric(k, 2);
    const int32_t t = a.type();
    const int32_t at = accumulator_type(t);

    s_value invalid, missing, edge_constant, scale, bias;
    bool has_scale = false, has_bias = false, has_missing = false, normalize = false;
    convol_flags flags = CONVOL_CENTER;
    convol_edge edge = CONVOL_EDGE_NONE;

    // Inputs are never overwritten while they are read: a result cell that is one of them waits.
    s_scoped_cell own;
    c_data& result = arg.result == &a || arg.result == &k ? own.cell : *arg.result;

    if (arg.keywords) {
        static constexpr int32_t edge_slots[4] = {KW_EDGE_MIRROR, KW_EDGE_TRUNCATE, KW_EDGE_WRAP, KW_EDGE_ZERO};
        const int32_t chosen = routine_args::exclusive_keyword(arg, edge_slots);
        if (chosen >= 0) edge = CONVOL_EDGE_MIRROR + chosen;
        c_data* constant = keyword_slot(arg, KW_EDGE_CONSTANT);
        if (is_defined(constant)) {
            scalar_value(*constant, keyword_position(KW_EDGE_CONSTANT), t, edge_constant);
            if (chosen >= 0) routine_args::raise_keyword_clash(arg, edge_slots[chosen], KW_EDGE_CONSTANT);
            edge = CONVOL_EDGE_CONSTANT;
        }
        c_data* center = keyword_slot(arg, KW_CENTER);
        if (is_defined(center) && !center->is_set()) flags &= ~CONVOL_CENTER;
        if (keyword_is_set(keyword_slot(arg, KW_NAN)) && !type_has(t, TYPE_INTEGER)) flags |= CONVOL_NAN;
        c_data* invalid_kw = keyword_slot(arg, KW_INVALID);
        if (is_defined(invalid_kw)) {
            scalar_value(*invalid_kw, keyword_position(KW_INVALID), t, invalid);
            flags |= CONVOL_INVALID;
        }
        c_data* missing_kw = keyword_slot(arg, KW_MISSING);
        if (is_defined(missing_kw)) {
            scalar_value(*missing_kw, keyword_position(KW_MISSING), t, missing);
            has_missing = true;
        }
        int32_t normalize_flag = 0;
        keyword_flag(keyword_slot(arg, KW_NORMALIZE), normalize_flag);
        normalize = normalize_flag != 0;
        if (normalize) {
            if (flags & (CONVOL_INVALID | CONVOL_NAN)) flags |= CONVOL_NORMALIZE;
        } else {
            c_data* bias_kw = keyword_slot(arg, KW_BIAS);
            if (is_defined(bias_kw)) {
                scalar_value(*bias_kw, keyword_position(KW_BIAS), at, bias);
                has_bias = true;
            }
        }
    }
    if (!has_missing) default_missing(t, missing);

    const c_dims& data_dims = *a.dims;
    const c_dims& kernel_dims = *k.dims;
    if (kernel_dims.n_dims > data_dims.n_dims) raise_error_arg(E_DIMMANY, 2);

    struct s_kernel_scratch {
        c_byte_buffer buffer;
        ~s_kernel_scratch() { buffer.release(); }
    } converted;
    const void* weights = data_as_type(k, at, converted.buffer, 0);

    if (normalize) {
        has_bias = convol_type_ops[t].normalize(weights, kernel_dims.count, scale, bias);
        has_scale = true;
    } else if (arg.n_args > 2) {
        scalar_value(*arg.args[2], 3, at, scale);
        has_scale = !convol_type_ops[t].scale_is_zero(scale);
    }

    for (uint32_t d = 0; d < data_dims.n_dims; ++d) {
        const int64_t kd = d < kernel_dims.n_dims ? kernel_dims.extent(d) : 1;
        if (kd > data_dims.extent(d)) raise_error_arg(E_RANGE, 2);
    }

    result.make_array(t, data_dims, true);
    const s_convol_request q{flags,
                             edge,
                             &data_dims,
                             &kernel_dims,
                             a.address(),
                             weights,
                             result.address(),
                             &invalid,
                             &missing,
                             &edge_constant,
                             has_scale ? scale.bytes : nullptr,
                             has_bias ? bias.bytes : nullptr};
    convol_type_ops[t].run(q);
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
