// Helpers for the operator kernel tests: run a table cell's kernel in every shape on a small
// fixture with guard elements, and compare values (NaN equals NaN, the sign of zero counts).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ops/op_elem_tags.h"
#include "ops/op_tables.h"

namespace tl::test {

// Checks kernel output against expected values by bytes, NaN aside, so a stray write or a wrong
// sign of zero fails a test. A buffer from guarded holds fixture_n filled elements with one guard
// element at each end, and kernels get a pointer just past the first guard. check_bin_rows and
// check_una_rows first assert that the cell's types match the template tags, then run each row on
// fresh buffers. Afterwards all_equal judges the buffer that should hold results and untouched
// those that should not have changed.
inline constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
inline constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
inline constexpr float inf_f = std::numeric_limits<float>::infinity();
inline constexpr double inf_d = std::numeric_limits<double>::infinity();

// Two NaNs match whatever their payload or sign. Other floats are compared by their bytes, because
// == would accept 0.0 for -0.0. Complex values recurse into both parts, so a NaN in re still
// requires im to match.
template <class V>
bool same_value(const V& a, const V& b) {
    if constexpr (std::is_floating_point_v<V>) {
        if (std::isnan(a) && std::isnan(b)) return true;
        return std::memcmp(&a, &b, sizeof a) == 0;
    } else if constexpr (std::is_same_v<V, s_complex> || std::is_same_v<V, s_dcomplex>) {
        return same_value(a.re, b.re) && same_value(a.im, b.im);
    } else {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
}

template <class V>
std::string show(const V& v) {
    if constexpr (std::is_same_v<V, s_complex> || std::is_same_v<V, s_dcomplex>) {
        return "(" + show(v.re) + ", " + show(v.im) + ")";
    } else if constexpr (std::is_floating_point_v<V>) {
        char buf[64];
        // Nine significant digits tell any two floats apart, but neighbouring doubles can print
        // the same text, so a failure may show two equal-looking numbers.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
        return buf;
    } else if constexpr (std::is_same_v<V, s_handle_element>) {
        return "handle(" + std::to_string(v.slot) + ", " + std::to_string(v.id) + ")";
    } else if constexpr (std::is_same_v<V, s_string_element_bytes>) {
        uint32_t n;
        std::memcpy(&n, v.bytes, sizeof n);
        return "string of length " + std::to_string(n);
    } else if constexpr (std::is_signed_v<V>) {
        return std::to_string(static_cast<int64_t>(v));
    } else {
        return std::to_string(static_cast<uint64_t>(v));
    }
}

// The type the cell's kernel reads for one operand.
inline int kernel_type(int own, int conv) { return conv == no_conversion ? own : conv; }

// x and y are given in the types the kernel reads, after any operand conversion; z is the result
// expected in every element of the fixture.
template <class A, class B, class R>
struct bin_row {
    A x;
    B y;
    R z;
};

inline constexpr int64_t fixture_n = 5;  // one pass of four and one remainder element
inline constexpr unsigned char guard_byte = 0xA5;

template <class V>
std::vector<V> guarded(const V& fill) {
    std::vector<V> v(fixture_n + 2);
    // The whole buffer is painted before the fill, so slots 0 and 6 keep the guard bytes. Writing
    // raw bytes needs V to be trivially copyable.
    std::memset(static_cast<void*>(v.data()), guard_byte, v.size() * sizeof(V));
    for (int64_t i = 1; i <= fixture_n; ++i) v[i] = fill;
    return v;
}
template <class V>
bool guards_intact(const std::vector<V>& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    for (size_t i = 0; i < sizeof(V); ++i)
        if (p[i] != guard_byte || p[(fixture_n + 1) * sizeof(V) + i] != guard_byte) return false;
    return true;
}
// Stricter than all_equal: a NaN operand must keep its exact bytes, so replacing it with a
// different NaN counts as a change.
template <class V>
bool untouched(const std::vector<V>& v, const V& fill) {
    if (!guards_intact(v)) return false;
    for (int64_t i = 1; i <= fixture_n; ++i)
        if (std::memcmp(&v[i], &fill, sizeof(V)) != 0) return false;
    return true;
}
template <class V>
bool all_equal(const std::vector<V>& v, const V& z) {
    if (!guards_intact(v)) return false;
    for (int64_t i = 1; i <= fixture_n; ++i)
        if (!same_value(v[i], z)) return false;
    return true;
}
// The pattern differs from guard_byte. A result buffer filled with it shows up both a kernel that
// wrote nothing and one that wrote where it should not.
template <class V>
V sentinel() {
    V v;
    std::memset(static_cast<void*>(&v), 0x5A, sizeof v);
    return v;
}

// Runs each row through all seven shapes of cell [l][r] (kernel tags L and R, result tag Res).
// An in-place shape must write the operand when that operand has the result's type, else the
// result buffer, and must leave the other untouched.
template <class L, class R, class Res>
void check_bin_rows(const bin_op_table& table, int l, int r,
                    const std::vector<bin_row<val_t<L>, val_t<R>, val_t<Res>>>& rows) {
    using A = val_t<L>;
    using B = val_t<R>;
    using Z = val_t<Res>;
    const bin_op_record& cell = table.at(l, r);
    // These checks come before any run because the buffers below are typed by L, R and Res; a
    // kernel using other types would misread them or run past them. ASSERT returns from this
    // helper only, not from the calling test.
    ASSERT_EQ(cell.result_type, Res::code) << "cell " << l << "," << r;
    ASSERT_EQ(kernel_type(l, cell.left_conv), L::code);
    ASSERT_EQ(kernel_type(r, cell.right_conv), R::code);
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const auto& row = rows[ri];
        for (int s = 0; s < operand_shape_count; ++s) {
            const operand_shape shape = static_cast<operand_shape>(s);
            const element_kernel k = cell.kernels[s];
            ASSERT_NE(k, nullptr) << "cell " << l << "," << r << " shape " << operand_shape_names[s];
            // New buffers for each shape, since an in-place shape overwrites its operand and would
            // spoil the input of the next one.
            std::vector<A> a = guarded(row.x);
            std::vector<B> b = guarded(row.y);
            const Z fill = sentinel<Z>();
            std::vector<Z> res = guarded(fill);
            kernel_args args{};
            args.count = fixture_n;
            args.a = a.data() + 1;
            args.b = b.data() + 1;
            // result is set for in-place shapes too, so a write to the wrong buffer lands in res
            // and is caught by untouched.
            args.result = res.data() + 1;
            k(&args);
            const std::string where = std::string(operand_shape_names[s]) + " row " + std::to_string(ri) + ": " +
                                      show(row.x) + " op " + show(row.y);
            const e_shape_target target = shape_target(shape);
            // A shape that targets a writes there only if the result has the operand's type; a
            // cell that reads LONG and gives BYTE writes to res instead.
            const bool into_a = target == target_a && L::code == Res::code;
            const bool into_b = target == target_b && R::code == Res::code;
            if (into_a) {
                // if constexpr is needed because all_equal takes one V for both arguments and
                // would not compile where A and Z differ.
                if constexpr (std::is_same_v<A, Z>) {
                    EXPECT_TRUE(all_equal(a, row.z)) << where << " gives " << show(a[1]);
                }
                EXPECT_TRUE(untouched(res, fill)) << where;
            } else if (into_b) {
                if constexpr (std::is_same_v<B, Z>) {
                    EXPECT_TRUE(all_equal(b, row.z)) << where << " gives " << show(b[1]);
                }
                EXPECT_TRUE(untouched(res, fill)) << where;
            } else {
                EXPECT_TRUE(all_equal(res, row.z)) << where << " gives " << show(res[1]) << " expected " << show(row.z);
                EXPECT_TRUE(untouched(a, row.x)) << where;
                EXPECT_TRUE(untouched(b, row.y)) << where;
            }
        }
    }
}

template <class I, class R>
struct una_row {
    I x;
    R z;
};

// Runs each row through the unary cell, out of place and, when the result has the operand's
// kernel type, in place.
template <class I, class Res>
void check_una_rows(const una_op_table& table, int t, const std::vector<una_row<val_t<I>, val_t<Res>>>& rows) {
    using X = val_t<I>;
    using Z = val_t<Res>;
    const una_op_record& cell = table.at(t);
    ASSERT_EQ(cell.result_type, Res::code) << "type " << t;
    ASSERT_EQ(kernel_type(t, cell.conv_type), I::code) << "type " << t;
    ASSERT_NE(cell.kernel(), nullptr) << "type " << t;
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const auto& row = rows[ri];
        std::vector<X> in = guarded(row.x);
        const Z fill = sentinel<Z>();
        std::vector<Z> out = guarded(fill);
        kernel_args args{};
        args.count = fixture_n;
        args.a = in.data() + 1;
        // A unary kernel writes through b; result stays null here, unlike in a binary call.
        args.b = out.data() + 1;
        cell.kernel()(&args);
        EXPECT_TRUE(all_equal(out, row.z)) << "row " << ri << ": " << show(row.x) << " gives " << show(out[1])
                                           << " expected " << show(row.z);
        EXPECT_TRUE(untouched(in, row.x)) << "row " << ri;
        if constexpr (std::is_same_v<X, Z>) {
            if (I::code == Res::code) {
                std::vector<X> io = guarded(row.x);
                args.a = args.b = io.data() + 1;
                cell.kernel()(&args);
                EXPECT_TRUE(all_equal(io, row.z)) << "in place, row " << ri << ": " << show(row.x);
            }
        }
    }
}

}  // namespace tl::test
