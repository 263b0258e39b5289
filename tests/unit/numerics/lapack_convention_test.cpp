// The reorderings between the array layout and LAPACK's, layout modes, work types and scratch.
#include "numerics/lapack_convention.h"

#include "convert/cell_access.h"
#include "core/error.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <vector>

namespace tl {
namespace {

// Element i is i, or (i, -i - 1) for complex types. No imaginary part is zero, so a stray
// conjugation changes every element, and no two elements are equal, so a misplaced one shows.
template <typename T>
std::vector<T> counting(int64_t n) {
    std::vector<T> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        if constexpr (is_complex_work<T>) v[size_t(i)] = T(real_of<T>(i), real_of<T>(-i - 1));
        else v[size_t(i)] = T(i);
    }
    return v;
}

template <typename T>
void check_square_transpose() {
    // Order 1 must come back unchanged, and 2 is the smallest order in which anything moves.
    for (int64_t n : {1, 2, 5, 31, 32, 33, 64, 100}) {
        SCOPED_TRACE(n);
        const std::vector<T> original = counting<T>(n * n);
        std::vector<T> t = original;
        transpose_square<T>(n, t.data());
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j) ASSERT_EQ(t[size_t(i * n + j)], original[size_t(j * n + i)]);
        // This overload picks the element type from a run-time code. Transposing a second time
        // must restore the original, so it is checked against the template version without another
        // index formula.
        transpose_square(type_code_of<T>, n, t.data());
        EXPECT_EQ(t, original);
    }
}

TEST(LapackLayout, SquareTransposeMovesWholeElementsUnconjugated) {
    check_square_transpose<float>();
    check_square_transpose<double>();
    check_square_transpose<cfloat>();
    check_square_transpose<cdouble>();
}

TEST(LapackLayout, TransposeIntoAndBack) {
    const struct {
        int64_t c, r;
    } shapes[] = {{1, 5}, {5, 1}, {3, 7}, {7, 3}, {40, 33}, {1, 1}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.c * 1000 + s.r);
        // For c = 3, r = 7 the element i = 2, j = 1 sits at 2 + 1 * 3 = 5 in the source and at 2 *
        // 7 + 1 = 15 in the LAPACK order.
        const std::vector<cdouble> src = counting<cdouble>(s.c * s.r);
        std::vector<cdouble> lapack(src.size()), back(src.size());
        transpose_into(DCOMPLEX, s.c, s.r, src.data(), lapack.data());
        // Column-major: column i of the matrix (its elements in row j) is contiguous.
        for (int64_t i = 0; i < s.c; ++i)
            for (int64_t j = 0; j < s.r; ++j) ASSERT_EQ(lapack[size_t(i * s.r + j)], src[size_t(i + j * s.c)]);
        // The way back is the same operation with the extents exchanged, because the source is now
        // r long in its contiguous direction.
        transpose_into(DCOMPLEX, s.r, s.c, lapack.data(), back.data());
        EXPECT_EQ(back, src);
    }
}

TEST(LapackLayout, OtherTypesAreLeftUntouched) {
    std::vector<int32_t> v = {1, 2, 3, 4};
    // A transpose would give 1, 3, 2, 4; LONG is not a work type, so the call does nothing and
    // raises no error.
    transpose_square(LONG, 2, v.data());
    EXPECT_EQ(v, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(LapackLayout, ModesAndWhatEachDoes) {
    const struct {
        int64_t c, r;
        // One element is mode 0, a single row of the first extent is 2, a square is 1 and any
        // other shape here is 3.
        int32_t mode;
    } cases[] = {{1, 1, 0}, {1, 6, 2}, {3, 3, 1}, {3, 2, 3}, {2, 3, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c * 10 + k.r);
        EXPECT_EQ(layout_mode(k.c, k.r), k.mode);
        std::vector<float> data = counting<float>(k.c * k.r);
        const std::vector<float> original = data;
        c_scratch_of<64> scratch;
        auto* out = static_cast<float*>(to_lapack_layout(k.mode, FLOAT, data.data(), k.c, k.r, 4, scratch));
        // Only mode 3 moves the data to other memory and leaves the input intact. Mode 1
        // transposes the caller's array in place, and modes 0 and 2 return it untouched.
        EXPECT_EQ(out == data.data(), k.mode != 3);
        EXPECT_EQ(data == original, k.mode != 1);
        // One formula holds for every mode. With c = 1 it reduces to out[j] == original[j], which
        // is why that shape needs no reordering.
        for (int64_t i = 0; i < k.c; ++i)
            for (int64_t j = 0; j < k.r; ++j) EXPECT_EQ(out[i * k.r + j], original[size_t(i + j * k.c)]);
    }
}

TEST(LapackLayout, ScratchStaysInlineUntilItMustGrow) {
    c_scratch_of<128> scratch;
    void* small = scratch.reserve(128);
    // A smaller request after a full one gets the same block, so the address is stable while the
    // inline 128 bytes suffice.
    EXPECT_EQ(scratch.reserve(64), small);
    void* large = scratch.reserve(4096);
    EXPECT_NE(large, small);
    // Writing the last byte exercises the full length asked for, not just the returned pointer.
    static_cast<uint8_t*>(large)[4095] = 1;
}

TEST(LapackWorkType, CommonTypeThenTheDoubleState) {
    c_data i, d, c, z, s;
    i.set_int(1);
    d.set_double(1);
    c.set_complex(1, 0);
    z.set_dcomplex(1, 0);
    s.set_string_cstr("2");
    const struct {
        std::vector<const c_data*> operands;
        // State -1 keeps the precision of the common type, 0 forces single and 1 forces double;
        // complex stays complex throughout. Integers and strings count as FLOAT, COMPLEX with
        // DOUBLE gives DCOMPLEX, and a null operand is skipped.
        int32_t state, expected;
    } cases[] = {
        {{&i}, -1, FLOAT},       {{&i}, 1, DOUBLE},         {{&d}, 0, FLOAT},    {{&d}, -1, DOUBLE},
        {{&z}, 0, COMPLEX},      {{&c, &d}, -1, DCOMPLEX},  {{&c}, 1, DCOMPLEX}, {{&s}, -1, FLOAT},
        {{&i, nullptr}, -1, FLOAT}, {{&c, &i}, -1, COMPLEX},
    };
    for (const auto& k : cases) {
        int32_t got = FLOAT;
        // A braced list has its length fixed in the source, so each operand count needs its own
        // call. The table holds only one or two operands.
        switch (k.operands.size()) {
        case 1: got = work_type_of({k.operands[0]}, k.state); break;
        default: got = work_type_of({k.operands[0], k.operands[1]}, k.state); break;
        }
        EXPECT_EQ(got, k.expected);
    }
    s.undef();
}

// A pivot vector is refused before LAPACK reads rows by it: each row in 1..n; for a tridiagonal
// factor each entry but the last is its own row or the next one.
TEST(LapackPivots, RowsOutsideTheMatrixAreRefusedNamingTheArgument) {
    // The extreme values catch a check that adds or subtracts one before comparing, which would
    // overflow int32_t.
    constexpr int32_t big = std::numeric_limits<int32_t>::max(), low = std::numeric_limits<int32_t>::min();
    const struct {
        std::vector<int32_t> pivots;
        // Repeats such as 2, 2 are valid because pivots are successive row exchanges, not a
        // permutation. With adjacent set, 2, 3, 1 passes since the last entry need only be in
        // range, while 1, 1, 3 fails because entry 2 may be only 2 or 3.
        bool adjacent, accepted;
    } cases[] = {
        {{1, 2}, false, true},     {{2, 2}, false, true},       {{1}, false, true},
        {{0, 2}, false, false},    {{1, -1}, false, false},     {{1, 3}, false, false},
        {{low, 2}, false, false},  {{1, big}, false, false},    {{3, 3, 3}, false, true},
        {{1, 2, 3}, true, true},   {{2, 3, 3}, true, true},     {{2, 3, 1}, true, true},
        {{3, 3, 3}, true, false},  {{1, 1, 3}, true, false},    {{1, 2, 4}, true, false},
        {{0, 2, 3}, true, false},  {{1}, true, true},           {{2}, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.pivots) + (k.adjacent ? " adjacent" : ""));
        // The order is the number of pivots, so 1 alone is a valid 1 x 1 case and 2 alone is out
        // of range.
        const int64_t n = int64_t(k.pivots.size());
        if (k.accepted) {
            EXPECT_NO_THROW(check_pivots(k.pivots.data(), n, k.adjacent, 5));
            continue;
        }
        try {
            check_pivots(k.pivots.data(), n, k.adjacent, 5);
            ADD_FAILURE() << "accepted";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_RANGE);
            // The argument number 5 handed to check_pivots must come back in the error, both
            // flagged as present and with its value.
            EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
            EXPECT_EQ(e.arg_index, 5);
        }
    }
}

}  // namespace
}  // namespace tl
