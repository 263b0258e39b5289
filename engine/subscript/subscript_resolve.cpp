// Resolution: written subscripts become concrete positions against the subscripted value's shape.
#include "subscript/subscript_list.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"

#include <cmath>
#include <cstring>

namespace tl {

namespace {

// Copying through memcpy lets elements be read at any alignment and without aliasing trouble.
template <typename T>
T load(const void* elements, int64_t i) {
    T v;
    std::memcpy(&v, static_cast<const char*>(elements) + i * int64_t(sizeof(T)), sizeof v);
    return v;
}

// The comparison is made unsigned, so a ULONG64 value above the signed range still ends at the
// last position instead of turning negative. With n = 5, 3 stays 3 and 7 becomes 4. n must be at
// least 1, or n - 1 is no position.
template <typename T>
void clamp_unsigned(int64_t m, const void* elements, int64_t* out, int64_t n) {
    const uint64_t limit = uint64_t(n);
    for (int64_t i = 0; i < m; ++i) {
        const uint64_t v = uint64_t(load<T>(elements, i));
        out[i] = v < limit ? int64_t(v) : n - 1;
    }
}

// A negative value becomes 0 and is not counted from the end: with n = 5, -2 gives 0 and 7 gives
// 4.
template <typename T>
void clamp_signed(int64_t m, const void* elements, int64_t* out, int64_t n) {
    for (int64_t i = 0; i < m; ++i) {
        const int64_t v = int64_t(load<T>(elements, i));
        out[i] = v < 0 ? 0 : (v < n ? v : n - 1);
    }
}

// NaN and values below 1 go to 0, values at or past n to the last position; the comparison
// happens in floating point, so nothing outside the 64-bit range is ever cast.
inline int64_t clamp_real(double v, int64_t n) {
    // Written as a negated >= because every ordered comparison with NaN is false; a test for v <
    // 1.0 would let NaN through to the cast.
    if (!(v >= 1.0)) return 0;
    if (v >= double(n)) return n - 1;
    // The cast drops the fraction, so 2.7 selects position 2.
    const int64_t p = int64_t(v);
    return p < n ? p : n - 1;
}

// Step 2 of each real or complex element: `parts` numbers per element, the first one read.
template <typename T, int Parts>
void clamp_floating(int64_t m, const void* elements, int64_t* out, int64_t n) {
    for (int64_t i = 0; i < m; ++i) out[i] = clamp_real(double(load<T>(elements, i * Parts)), n);
}

// Range and stride rules of i:*:t and i:j:t once s and e are known.
void apply_stride(c_subscript_dim& d, int64_t s, int64_t e) {
    const int64_t t = d.stride;
    // A zero stride is refused first, since the count below divides by it.
    if (t == 0) raise_error(E_STRIDE);
    bool single;
    if (t > 0) {
        if (s > e) raise_error(E_STRIDE);
        // Subtracting cannot overflow here because both ends are positions in the dimension, while
        // s + t could with a huge stride.
        single = t > e - s;  // s + t > e, without overflow
    } else {
        if (s < e) raise_error(E_STRIDE);
        single = t < e - s;  // s + t < e
    }
    d.start = s;
    // A stride that steps past the end leaves only the start. The dimension then takes the form of
    // a scalar, with stride 1 and count 1.
    if (single) {
        d.kind = SUB_SCALAR;
        d.end = s;
        d.stride = 1;
        d.count = 1;
        return;
    }
    d.kind = t == 1 ? SUB_RANGE : SUB_STRIDED;
    // The end is the limit as given, not necessarily the last position selected: 2:9:3 selects 2,
    // 5 and 8 but keeps 9.
    d.end = e;
    // Both operands have the same sign, so truncation rounds the step count down. From 2 to 9 by 3
    // gives 7 / 3 + 1 = 3, and from 9 to 2 by -3 gives -7 / -3 + 1 = 3.
    d.count = (e - s) / t + 1;
}

}  // namespace

// Turns m index values of the given type into positions from 0 to n - 1, clamping instead of
// refusing those outside. Types numbered above UNDEFINED return with out untouched; types without
// a usable number raise an error.
void index_clamp(int64_t m, uint32_t type, const void* elements, int64_t* out, int64_t n) {
    if (type > UNDEFINED) return;
    switch (type) {
    case BYTE: clamp_unsigned<uint8_t>(m, elements, out, n); break;
    case UINT: clamp_unsigned<uint16_t>(m, elements, out, n); break;
    case ULONG: clamp_unsigned<uint32_t>(m, elements, out, n); break;
    case ULONG64: clamp_unsigned<uint64_t>(m, elements, out, n); break;
    case SBYTE: clamp_signed<int8_t>(m, elements, out, n); break;
    case INT: clamp_signed<int16_t>(m, elements, out, n); break;
    case LONG: clamp_signed<int32_t>(m, elements, out, n); break;
    case LONG64: clamp_signed<int64_t>(m, elements, out, n); break;
    case FLOAT: clamp_floating<float, 1>(m, elements, out, n); break;
    case DOUBLE: clamp_floating<double, 1>(m, elements, out, n); break;
    case COMPLEX: clamp_floating<float, 2>(m, elements, out, n); break;
    case DCOMPLEX: clamp_floating<double, 2>(m, elements, out, n); break;
    case UNDEFINED: raise_error(E_UNDEF);
    default: raise_error(E_NUM);  // STRING, STRUCT, POINTER, OBJREF
    }
}

// Resolves every subscript when which is negative, otherwise only that one, and returns the number
// of elements selected. The dims are rewritten in place: once a subscript has become SUB_RANGE or
// SUB_STRIDED, resolving it again ends in E_NEVER. extents needs room for count + 1 entries, the
// last one for the product.
int64_t c_subscript::resolve(int32_t which) {
    const c_data& s = *source;
    const c_dims* shape = nullptr;
    uint32_t rank = 1;
    if (s.is_array()) {
        shape = s.dims;
        rank = shape->n_dims;
    } else if (s.is_assoc()) {
        raise_error(E_INTERN);
    }
    // The flags follow the counts of subscripts as written, not the kinds assigned below. A range
    // such as 2:2 becomes SUB_SCALAR, yet it does not make the selection all scalar, so its extent
    // stays 1 and is not replaced by its position.
    flags = (uint32_t(index_arrays) == count ? SUBLIST_ALL_INDEX_ARRAYS : 0) |
            (uint32_t(scalars) == count ? SUBLIST_ALL_SCALARS : 0);

    const uint32_t from = which < 0 ? 0 : uint32_t(which);
    const uint32_t to = which < 0 ? count : uint32_t(which) + 1;
    int64_t product = 1;
    for (uint32_t k = from; k < to; ++k) {
        c_subscript_dim& d = dims[k];
        int64_t n = 1;
        // A single subscript runs over the whole value in linear order: for a 3 by 4 array n is
        // 12, while two subscripts see 3 and 4. Subscripts beyond the rank, and those on a scalar,
        // see an extent of 1.
        if (shape) n = count == 1 ? shape->count : (k < rank ? shape->extent(k) : 1);
        switch (d.kind) {
        case SUB_SCALAR: {
            const int64_t p = resolve_index(to_i8(*d.value), n);
            d.start = d.end = p;
            d.stride = 1;
            d.count = 1;
            break;
        }
        case SUB_INDEX_LIST: {
            const int64_t m = d.count;
            // An empty dimension has no position to clamp into.
            if (n <= 0 && m > 0) raise_error(E_RANGE);
            const c_data& v = *d.value;
            if (!v.is_defined()) raise_error(E_UNDEF);
            // The clamped positions go into d.indices, which must already have room for m entries.
            index_clamp(m, uint32_t(v.type()), v.address(), d.indices, n);
            // For a list, start and end count places in the list; the positions themselves are in
            // d.indices.
            d.start = 0;
            d.end = m - 1;
            d.stride = m > 1 ? 1 : 0;
            break;
        }
        case SUB_ALL:
            // An empty dimension gets end -1 and count 0, which makes the whole product 0.
            d.kind = n > 0 ? SUB_RANGE : SUB_SCALAR;
            d.start = 0;
            d.end = n - 1;
            d.stride = n > 1 ? 1 : 0;
            d.count = n;
            break;
        case SUB_FROM: {
            const int64_t st = resolve_index(d.start, n);
            d.start = st;
            d.end = n - 1;
            d.count = n - st;
            d.kind = d.count > 1 ? SUB_RANGE : SUB_SCALAR;
            d.stride = st < n - 1 ? 1 : 0;
            break;
        }
        case SUB_FROM_TO: {
            const int64_t st = resolve_index(d.start, n);
            const int64_t e = resolve_index(d.end, n);
            // The ends are compared after both are resolved, so the concrete positions decide
            // whether a range runs backwards. Equal ends are allowed and select one element.
            if (st > e) raise_error(E_RANGE);
            d.start = st;
            d.end = e;
            d.kind = st != e ? SUB_RANGE : SUB_SCALAR;
            d.stride = st < e ? 1 : 0;
            d.count = e - st + 1;
            break;
        }
        case SUB_FROM_STRIDE:
            apply_stride(d, resolve_index(d.start, n), n - 1);
            break;
        case SUB_FROM_TO_STRIDE: {
            const int64_t st = resolve_index(d.start, n);
            apply_stride(d, st, resolve_index(d.end, n));
            break;
        }
        default:
            raise_error(E_NEVER);
        }
        d.first = d.start;
        extents[k] = d.count;
        product *= d.count;
    }
    // For all-scalar subscripts the sizes, all 1, give way to the positions: a[2,3] leaves 2 and 3
    // in extents. The product behind them remains 1.
    if (flags & SUBLIST_ALL_SCALARS)
        for (uint32_t i = 0; i < count; ++i) extents[i] = dims[i].start;
    extents[count] = product;
    return product;
}

// Picks the first two dimensions with more than one position as the runs a kernel may cover in one
// call. Counts of 1,5,1,3 give run1 = 1 and run2 = 3; any further long dimension is left to the
// position loop. Must follow resolve, whose flags and counts it reads.
void c_subscript::find_ranges() {
    run1 = run2 = -1;
    if ((flags & SUBLIST_ALL_SCALARS) || !source->is_array()) return;
    for (uint32_t k = 0; k < count; ++k) {
        if (dims[k].count <= 1) continue;
        if (run1 < 0) {
            run1 = int32_t(k);
        } else {
            run2 = int32_t(k);
            break;
        }
    }
}

}  // namespace tl
