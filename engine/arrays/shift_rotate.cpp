/*
 * Moves whole elements to new positions without changing their values. Both routines shape the
 * result and then compute a destination for each source run or element; the copying cannot be done
 * in place, so when the result cell is the source they build in a cell of their own and move it
 * over at the end. SHIFT uses the sized kernels of shift_kernel_table for two-dimensional plain
 * types and copy_run for the rest, after reducing its shifts to 0 <= s < extent. ROTATE brings its
 * direction into 0..7 and treats a vector as one row.
 */
#include "arrays/shift_rotate.h"

#include "arrays/element_runs.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "ops/driver_helpers.h"

#include <cstring>
#include <limits>
#include <vector>

namespace tl {

// Works on source rows first .. first + count - 1 only and writes each to its own target row, so
// disjoint row ranges do not collide. Source and target must not overlap, as the rows go through
// memcpy.
template <size_t S>
void shift_plane(const kernel_args* k) {
    const auto& p = *static_cast<const shift_plane_params*>(k->a);
    const int64_t d0 = p.row_length, d1 = p.row_count, s0 = p.shift_along_rows, s1 = p.shift_of_rows;
    const auto* source = static_cast<const uint8_t*>(p.source);
    auto* target = static_cast<uint8_t*>(p.target);
    const int64_t row = d0 * int64_t(S);
    auto move_row = [&](int64_t r, int64_t to) {
        const uint8_t* s = source + r * row;
        uint8_t* t = target + to * row;
        // The last s0 elements wrap to the front of the row: with d0 = 5 and s0 = 2, elements 0-2
        // go to places 2-4 and elements 3-4 to places 0-1.
        std::memcpy(t + s0 * int64_t(S), s, size_t((d0 - s0) * int64_t(S)));
        std::memcpy(t, s + (d0 - s0) * int64_t(S), size_t(s0 * int64_t(S)));
    };
    // Rows from split on wrap round. With d1 = 4 and s1 = 1, split is 3: rows 0-2 land on 1-3 and
    // row 3 on 0. Cutting the range into two loops spares a test per row.
    const int64_t r0 = k->first, r1 = k->first + k->count, split = d1 - s1;
    for (int64_t r = r0; r < (r1 < split ? r1 : split); ++r) move_row(r, r + s1);
    for (int64_t r = (r0 > split ? r0 : split); r < r1; ++r) move_row(r, r + s1 - d1);
}

#define TL_SHIFT_TYPES(X) X(1) X(1) X(2) X(2) X(4) X(4) X(4) X(8) X(8) X(8) X(8) X(16)
#define TL_SHIFT_ROW(size) &shift_plane<size>,
// Indexed by type code, so the sizes must follow the order of the codes; a null entry sends its
// type to shift_slice.
const std::array<element_kernel, 16> shift_kernel_table = {
    TL_SHIFT_TYPES(TL_SHIFT_ROW) nullptr, nullptr, nullptr, nullptr};
#undef TL_SHIFT_TYPES
#undef TL_SHIFT_ROW

namespace {

// A C++ remainder takes the sign of the dividend, hence the second step: over extent 5, -1 gives 4
// and 7 gives 2. The extent must not be zero.
int64_t reduce(int64_t s, int64_t extent) { return ((s % extent) + extent) % extent; }

// One d0 x d1 plane by the row scheme, for every element kind.
void shift_slice(const s_element_kind& e, const uint8_t* source, uint8_t* target, int64_t d0, int64_t d1,
                 int64_t s0, int64_t s1) {
    const int64_t row = d0 * e.size;
    for (int64_t r = 0; r < d1; ++r) {
        const int64_t to = r < d1 - s1 ? r + s1 : r + s1 - d1;
        const uint8_t* s = source + r * row;
        uint8_t* t = target + to * row;
        copy_run(e, d0 - s0, s, t + s0 * e.size);
        copy_run(e, s0, s + (d0 - s0) * e.size, t);
    }
}

// Three or more dimensions: each source plane goes to the plane its shifted indices name.
void shift_nd(const s_element_kind& e, const c_dims& d, const int64_t* shifts, const uint8_t* source,
              uint8_t* target) {
    const uint32_t n = d.n_dims;
    const int64_t plane = d.extent(0) * d.extent(1);
    // Counts the plane's indices in dimensions 2 and up like an odometer; entries 0 and 1 stay
    // zero. For extents 4, 3, 2 and a third shift of 1, plane 0 goes to element 12 and plane 1
    // wraps to element 0.
    std::vector<int64_t> c(n, 0);
    for (int64_t m = 0; m * plane < d.count; ++m) {
        int64_t at = 0;
        for (uint32_t k = 2; k < n; ++k) at += ((c[k] + shifts[k]) % d.extent(k)) * d.stride(k);
        shift_slice(e, source + m * plane * e.size, target + at * e.size, d.extent(0), d.extent(1), shifts[0],
                    shifts[1]);
        for (uint32_t k = 2; k < n; ++k) {
            if (++c[k] < d.extent(k)) break;
            c[k] = 0;
        }
    }
}

// The shift values as 64-bit numbers, each within the 32-bit range.
std::vector<int64_t> read_shifts(c_arg& arg) {
    std::vector<int64_t> shifts;
    if (arg.n_args == 2) {
        c_data& v = *arg.args[1];
        if (v.is_scalar()) {
            shifts.push_back(to_i4_strict(v, 2));
        } else if (v.is_array()) {
            v.dims->require_ndims(1, 2);
            shifts.resize(size_t(v.n_elements()));
            // The wide type keeps a value beyond 32 bits visible to the range test that follows.
            convert_elements(v.n_elements(), v.type(), v.address(), LONG64, shifts.data());
            for (int64_t s : shifts)
                if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max())
                    raise_error_arg(E_RANGE, 2);
        } else {
            raise_error_arg(E_UNDEF, 2);
        }
    } else {
        for (int32_t i = 1; i < arg.n_args; ++i) shifts.push_back(to_i4_strict(*arg.args[i], i + 1));
    }
    return shifts;
}

}  // namespace

void sf_shift(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_SHIFT");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    if (a.is_scalar()) {
        arg.result->assign_or_take(a);
        return;
    }
    std::vector<int64_t> shifts = read_shifts(arg);
    // One element has nowhere to go, but unlike a scalar it gets here only after its shifts have
    // been read and checked.
    if (a.n_elements() == 1) {
        arg.result->assign_or_take(a);
        return;
    }
    const s_element_kind e = element_kind_of(a);
    s_scoped_cell own;
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    const c_dims& d = *a.dims;
    result.make_array_typed(e.type, e.subkind, e.desc, d, e.plain);
    const auto* source = static_cast<const uint8_t*>(a.address());
    auto* target = static_cast<uint8_t*>(result.address());
    const size_t n = shifts.size();
    // A single shift runs over all elements as one vector, whatever the dimensions: {0, 1, 2, 3,
    // 4} by 2 becomes {3, 4, 0, 1, 2}.
    if (n == 1) {
        const int64_t count = a.n_elements(), s = reduce(shifts[0], count);
        copy_run(e, count - s, source, target + s * e.size);
        copy_run(e, s, source + (count - s) * e.size, target);
    } else {
        d.require_ndims(uint32_t(n), 1);
        for (uint32_t k = 0; k < n; ++k) shifts[k] = reduce(shifts[k], d.extent(k));
        if (n == 2 && shift_kernel_table[size_t(e.type)]) {
            shift_plane_params p{source, target, d.extent(0), d.extent(1), uint64_t(e.size),
                                 int32_t(shifts[0]), int32_t(shifts[1]), nullptr};
            kernel_args k{};
            k.count = d.extent(1);
            k.a = &p;
            shift_kernel_table[size_t(e.type)](&k);
        } else if (n == 2) {
            shift_slice(e, source, target, d.extent(0), d.extent(1), shifts[0], shifts[1]);
        } else {
            shift_nd(e, d, shifts.data(), source, target);
        }
    }
    if (&result != arg.result) arg.result->move(result);
}

namespace {

// Where input (x, y) of a W x H array goes under direction d, as a result element index.
int64_t rotated_index(int32_t d, int64_t x, int64_t y, int64_t w, int64_t h) {
    // Directions that exchange the axes give a result h elements wide, so they step by h instead
    // of w. In a 3 x 2 array under direction 1, (0, 0) goes to 1 + 0 * 2 = 1 and (0, 1) to 0.
    // Direction 7 has no case because rotate_2d handles it with whole rows.
    switch (d) {
        case 1: return (h - 1 - y) + x * h;
        case 2: return (w - 1 - x) + (h - 1 - y) * w;
        case 3: return y + (w - 1 - x) * h;
        case 4: return y + x * h;
        case 5: return (w - 1 - x) + y * w;
        case 6: return (h - 1 - y) + (w - 1 - x) * h;
        default: return x + y * w;
    }
}

template <size_t S>
void rotate_plain(int32_t d, int64_t w, int64_t h, const void* source, void* target) {
    const auto* s = static_cast<const s_bytes<S>*>(source);
    auto* t = static_cast<s_bytes<S>*>(target);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) t[rotated_index(d, x, y, w, h)] = s[x + y * w];
}

void rotate_2d(const s_element_kind& e, int32_t d, int64_t w, int64_t h, const uint8_t* source,
               uint8_t* target) {
    // These two keep the order within a row, so whole rows are copied, 7 placing row y at h - 1 -
    // y.
    if (d == 0 || d == 7) {
        for (int64_t y = 0; y < h; ++y)
            copy_run(e, w, source + y * w * e.size, target + (d == 0 ? y : h - 1 - y) * w * e.size);
        return;
    }
    // Plain elements of a listed size move as fixed-size blocks; other sizes fall through to the
    // element-by-element copy below.
    if (e.plain) {
        switch (e.size) {
            case 1: return rotate_plain<1>(d, w, h, source, target);
            case 2: return rotate_plain<2>(d, w, h, source, target);
            case 4: return rotate_plain<4>(d, w, h, source, target);
            case 8: return rotate_plain<8>(d, w, h, source, target);
            case 16: return rotate_plain<16>(d, w, h, source, target);
            default: break;
        }
    }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            copy_run(e, 1, source + (x + y * w) * e.size, target + rotated_index(d, x, y, w, h) * e.size);
}

}  // namespace

void sf_rotate(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_ROTATE");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    const c_dims& dims = *a.dims;
    if (dims.n_dims > 2) raise_error_arg(E_INVDIM, 1);
    const int32_t direction = to_i4_strict(*arg.args[1], 2);
    // Negative and large directions wrap round: 9 acts as 1 and -1 as 7.
    const int32_t d = ((direction % 8) + 8) % 8;
    const int64_t w = dims.extent(0), h = dims.n_dims == 2 ? dims.extent(1) : 1;
    const bool swapped = d == 1 || d == 3 || d == 4 || d == 6;
    const int64_t extents[2] = {swapped ? h : w, swapped ? w : h};
    const s_element_kind e = element_kind_of(a);
    s_scoped_cell own;
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    result.make_array_extents_typed(e.type, e.subkind, e.desc, 2, extents, e.plain);
    rotate_2d(e, d, w, h, static_cast<const uint8_t*>(a.address()), static_cast<uint8_t*>(result.address()));
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
