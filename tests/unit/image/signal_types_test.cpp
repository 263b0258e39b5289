// The edge filters and POLY_2D on element types the language cannot make directly (SBYTE) and on
// ULONG64 values past 2^63, whose reading and storing differ from the other types.
#include "image/edge_filters.h"
#include "image/poly_2d.h"

#include "../arrays/routine_frame_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tl::test {
namespace {

using SignalTypes = ArrayRoutineTest;

template <class V>
c_data& add_matrix(s_test_frame& f, int32_t type, int64_t m, int64_t n, const std::vector<V>& values) {
    c_data& a = f.cell();
    a.make_matrix(type, m, n, true);
    std::memcpy(a.address(), values.data(), values.size() * sizeof(V));
    f.add(a);
    return a;
}

c_data& add_doubles(s_test_frame& f, const std::vector<double>& values) {
    c_data& a = f.cell();
    a.make_vector(DOUBLE, int64_t(values.size()), true);
    std::memcpy(a.address(), values.data(), values.size() * sizeof(double));
    f.add(a);
    return a;
}

// A vertical step from -128 to 127 in a 3 x 3 SBYTE image: widened with sign, result INT.
TEST_F(SignalTypes, EdgeFiltersWidenSignedBytesWithSign) {
    const std::vector<int8_t> step = {-128, 0, 127, -128, 0, 127, -128, 0, 127};
    struct s_case {
        void (*filter)(c_arg&);
        int16_t centre;  // element [1][1]
        int16_t corner;  // element [0][0]
    };
    const s_case cases[] = {{sf_sobel, 4 * 255, 0}, {sf_prewitt, 3 * 255, 0}, {sf_roberts, 127 + 127, 128 + 128}};
    for (const s_case& c : cases) {
        s_test_frame f;
        add_matrix(f, SBYTE, 3, 3, step);
        c.filter(f.frame());
        ASSERT_EQ(f.result.type(), INT);
        const std::vector<int16_t> r = elements_of<int16_t>(f.result);
        EXPECT_EQ(r[4], c.centre);
        EXPECT_EQ(r[0], c.corner);
    }
}

// ULONG64 elements are taken as their two's-complement values: 2^64 - 1 reads as -1.
TEST_F(SignalTypes, EdgeFiltersReadUlong64AsTwosComplement) {
    const uint64_t m1 = ~uint64_t(0);
    s_test_frame f;
    add_matrix(f, ULONG64, 3, 3, std::vector<uint64_t>{0, 0, m1, 0, 0, m1, 0, 0, m1});
    sf_sobel(f.frame());
    EXPECT_EQ(elements_of<uint64_t>(f.result)[4], 4u);
}

// POLY_2D keeps the low 8 bits of SBYTE values truncated to 32 bits, and reads and stores
// ULONG64 values past 2^63 without a signed detour.
TEST_F(SignalTypes, Poly2dStoresSignedBytesAndLargeUlong64) {
    {
        // Half way between -128 and 127 is -0.5, which stores 0.
        s_test_frame f(2);
        add_matrix(f, SBYTE, 2, 2, std::vector<int8_t>{-128, 127, -128, 127});
        add_doubles(f, {0.5, 0, 0, 0});
        add_doubles(f, {0, 1, 0, 0});
        f.add_long(1);
        sf_poly_2d(f.frame());
        ASSERT_EQ(f.result.type(), SBYTE);
        EXPECT_EQ(elements_of<int8_t>(f.result)[0], 0);
    }
    {
        s_test_frame f(2);
        add_matrix(f, SBYTE, 4, 2, std::vector<int8_t>{0, 120, 120, 120, 0, 120, 120, 120});
        add_doubles(f, {1.5, 0, 0, 0});
        add_doubles(f, {0, 0, 0, 0});
        f.add_long(2);
        f.add_long(1);
        f.add_long(1);
        c_data& a = f.cell();
        a.set_double(-1);
        f.set_keyword(POLY_2D_KW_CUBIC, a);
        sf_poly_2d(f.frame());
        // Cubic convolution with A = -1 overshoots past 127 and keeps the low 8 bits:
        // -0.125 * 0 + 0.625 * 120 + 0.625 * 120 - 0.125 * 120 = 135 -> -121.
        EXPECT_EQ(elements_of<int8_t>(f.result)[0], -121);
    }
    {
        const uint64_t big = (uint64_t(1) << 63) + 4096;
        s_test_frame f;
        add_matrix(f, ULONG64, 2, 2, std::vector<uint64_t>{big, big, big, big});
        add_doubles(f, {0.5, 0, 1, 0});
        add_doubles(f, {0, 1, 0, 0});
        f.add_long(1);
        sf_poly_2d(f.frame());
        ASSERT_EQ(f.result.type(), ULONG64);
        EXPECT_EQ(elements_of<uint64_t>(f.result)[0], big);
    }
}

}  // namespace
}  // namespace tl::test
