// The one-dimensional CONVOL engine called directly: sweeps, edge codes, accumulation modes,
// integer and complex arithmetic, and the split over the worker pool.
#include "image/convol_1d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

#include "core/tpool_plan.h"

namespace tl {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();

// Bit 0 of the flags picks the sweep. Centred output i sums d[i - k/2 + j] * w[j], and aligned
// output i sums d[i - j] * w[j]. The tables below write the flags as plain numbers, so an odd one
// is centred and an even one aligned. Bit 1 turns on the INVALID test, bit 2 the NaN test, and bit
// 3 normalisation, which has a kernel only together with bit 1 or bit 2.
constexpr convol_flags CENTRED = CONVOL_CENTER;
constexpr convol_flags ALIGNED = 0;

// Holds the arguments of one engine call with defaults, so that a test sets only what it is about.
// The element count and kernel length come from the sizes of d and w, and the call fails to
// describe anything useful until both are filled.
template <class T>
struct s_call {
    using A = convol_acc_t<T>;
    convol_flags flags = CENTRED;
    std::vector<T> d;
    // Weights have the accumulator type, not the element type. For 8- and 16-bit data that is
    // int32_t, so a byte array can meet a weight such as 1 << 24.
    std::vector<A> w;
    convol_edge edge = CONVOL_EDGE_NONE;
    T invalid{};
    T missing{};
    T edge_constant{};
    // An empty optional reaches the engine as a null pointer, which is a different input from a
    // scale or bias of zero.
    std::optional<A> scale;
    std::optional<A> bias;

    // The result starts as zeros, so an element the engine leaves unwritten looks like a computed
    // 0. Tests that care about unwritten elements prefill their own buffer and call run_into.
    std::vector<T> run() const {
        std::vector<T> r(d.size());
        run_into(r.data());
        return r;
    }
    // The buffer must have room for d.size() elements. Its earlier contents stay visible wherever
    // the engine does not write.
    void run_into(T* r) const {
        convol_1d<T>(flags, int64_t(d.size()), int64_t(w.size()), d.data(), w.data(), r, invalid, missing,
                     edge_constant, scale ? &*scale : nullptr, bias ? &*bias : nullptr, edge);
    }
};

// Compares bit patterns, which is stricter than == in two ways: +0 and -0 differ, and two NaNs
// match only when sign and payload agree.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool same_bits(s_complex a, s_complex b) { return same_bits(a.re, b.re) && same_bits(a.im, b.im); }
template <class T>
    requires std::is_integral_v<T>
bool same_bits(T a, T b) {
    // Integers have one pattern per value, so plain equality is already a bit comparison.
    return a == b;
}
// Tests plain floating types only. Integer and complex elements both give false, whatever a
// complex value holds in its parts.
template <class T>
bool is_nan(T v) {
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(v);
    else
        return false;
}

// Exact comparison, NaN matching NaN.
template <class T>
void expect_values(const std::vector<T>& got, const std::vector<T>& want, const char* what) {
    // A fatal assertion leaves this function at once, which keeps the loop below from indexing
    // past the shorter vector. The calling test carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            // The expected value picks the check, because NaN is unequal to itself. A NaN where a
            // number is wanted still fails through EXPECT_EQ. That check uses ==, so it accepts -0
            // for +0; tests on the sign of zero use signbit or same_bits.
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] " << got[i];
            else
                EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
        } else if constexpr (convol_is_complex<T>) {
            // The parts are judged separately, so (inf, NaN) does not pass for (NaN, NaN).
            auto same = [](auto a, auto b) { return std::isnan(b) ? std::isnan(a) : a == b; };
            EXPECT_TRUE(same(got[i].re, want[i].re) && same(got[i].im, want[i].im))
                << what << " [" << i << "] (" << got[i].re << ", " << got[i].im << ")";
        } else {
            // Widening makes a failing byte print as a number and not as a character. For uint64_t
            // the conversion is one to one, so equality stays exact.
            EXPECT_EQ(int64_t(got[i]), int64_t(want[i])) << what << " [" << i << "]";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sweeps and edge codes

struct s_edge_case {
    const char* name;
    convol_flags flags;
    std::vector<double> d;
    std::vector<double> w;
    convol_edge edge;
    double edge_constant;
    std::optional<double> bias;
    std::vector<double> want;
};

// The weights are powers of ten, so the digits of a result show which element met which weight.
// Centred output 2 of d6 and w4 is 1*1 + 2*10 + 3*100 + 4*1000 = 4321, and aligned output 3 reads
// backwards: 4*1 + 3*10 + 2*100 + 1*1000 = 1234.
TEST(Convol1dSweep, EdgeCodesOfBothSweeps) {
    const std::vector<double> d6{1, 2, 3, 4, 5, 6}, w4{1, 10, 100, 1000};
    const std::vector<double> d4{1, 2, 3, 4}, w5{1, 10, 100, 1000, 10000};
    // Centred output 0 with four weights needs elements -2 and -1. TRUNCATE reads 1, 1 for them
    // (2111), MIRROR 2, 1 (2112) and WRAP 5, 6 (2165). So MIRROR repeats the end element itself.
    // With k = 4 the centred sweep has two edge outputs on the left and one on the right, and the
    // aligned sweep has three, all on the left. With k = n + 1 no output is interior, so EDGE_NONE
    // fills the whole result with the bias.
    const std::vector<s_edge_case> cases = {
        {"centred constant", CENTRED, {1, 2, 3, 4, 5}, {1, 10, 100}, CONVOL_EDGE_CONSTANT, 0.5, {}, {210.5, 321, 432, 543, 104}},
        {"centred truncate", CENTRED, d6, w4, CONVOL_EDGE_TRUNCATE, 0, {}, {2111, 3211, 4321, 5432, 6543, 6654}},
        {"centred mirror", CENTRED, d6, w4, CONVOL_EDGE_MIRROR, 0, {}, {2112, 3211, 4321, 5432, 6543, 6654}},
        {"centred wrap", CENTRED, d6, w4, CONVOL_EDGE_WRAP, 0, {}, {2165, 3216, 4321, 5432, 6543, 1654}},
        {"centred zero", CENTRED, d6, w4, CONVOL_EDGE_ZERO, 0, {}, {2100, 3210, 4321, 5432, 6543, 654}},
        {"centred constant 7", CENTRED, d6, w4, CONVOL_EDGE_CONSTANT, 7, {}, {2177, 3217, 4321, 5432, 6543, 7654}},
        {"centred none", CENTRED, d6, w4, CONVOL_EDGE_NONE, 0, {}, {0, 0, 4321, 5432, 6543, 0}},
        {"centred k=n+1 mirror", CENTRED, d4, w5, CONVOL_EDGE_MIRROR, 0, {}, {32112, 43211, 44321, 34432}},
        {"centred k=n+1 wrap", CENTRED, d4, w5, CONVOL_EDGE_WRAP, 0, {}, {32143, 43214, 14321, 21432}},
        {"centred k=n+1 none", CENTRED, d4, w5, CONVOL_EDGE_NONE, 0, 3.0, {3, 3, 3, 3}},
        {"centred n=1 k=2 constant", CENTRED, {5}, {2, 3}, CONVOL_EDGE_CONSTANT, 7, {}, {29}},
        {"centred k=1 none", CENTRED, {1, 2, 3}, {2}, CONVOL_EDGE_NONE, 0, 1.0, {3, 5, 7}},
        {"aligned truncate", ALIGNED, d6, w4, CONVOL_EDGE_TRUNCATE, 0, {}, {1111, 1112, 1123, 1234, 2345, 3456}},
        {"aligned mirror", ALIGNED, d6, w4, CONVOL_EDGE_MIRROR, 0, {}, {3211, 2112, 1123, 1234, 2345, 3456}},
        {"aligned wrap", ALIGNED, d6, w4, CONVOL_EDGE_WRAP, 0, {}, {4561, 5612, 6123, 1234, 2345, 3456}},
        {"aligned zero", ALIGNED, d6, w4, CONVOL_EDGE_ZERO, 0, {}, {1, 12, 123, 1234, 2345, 3456}},
        {"aligned constant 7", ALIGNED, d6, w4, CONVOL_EDGE_CONSTANT, 7, {}, {7771, 7712, 7123, 1234, 2345, 3456}},
        {"aligned none", ALIGNED, d6, w4, CONVOL_EDGE_NONE, 0, {}, {0, 0, 0, 1234, 2345, 3456}},
        {"aligned none bias 7", ALIGNED, d6, w4, CONVOL_EDGE_NONE, 0, 7.0, {7, 7, 7, 1241, 2352, 3463}},
        {"aligned k=n+1 mirror", ALIGNED, d4, w5, CONVOL_EDGE_MIRROR, 0, {}, {43211, 32112, 21123, 11234}},
        {"aligned k=n+1 wrap", ALIGNED, d4, w5, CONVOL_EDGE_WRAP, 0, {}, {12341, 23412, 34123, 41234}},
        {"aligned k=n+1 none", ALIGNED, d4, w5, CONVOL_EDGE_NONE, 0, 2.0, {2, 2, 2, 2}},
        {"aligned n=1 k=2 mirror", ALIGNED, {5}, {2, 3}, CONVOL_EDGE_MIRROR, 0, {}, {25}},
        {"aligned n=1 k=2 wrap", ALIGNED, {5}, {2, 3}, CONVOL_EDGE_WRAP, 0, {}, {25}},
        {"aligned k=1 zero", ALIGNED, {1, 2, 3}, {2}, CONVOL_EDGE_ZERO, 0, {}, {2, 4, 6}},
    };
    for (const s_edge_case& t : cases) {
        s_call<double> c;
        c.flags = t.flags;
        c.d = t.d;
        c.w = t.w;
        c.edge = t.edge;
        c.edge_constant = t.edge_constant;
        c.bias = t.bias;
        expect_values(c.run(), t.want, t.name);
        // LONG data gives the same values.
        s_call<int32_t> l;
        l.flags = t.flags;
        l.edge = t.edge;
        // Converting to an integer drops a fraction, so 0.5 becomes 0 here and the call no longer
        // matches the table row.
        l.edge_constant = int32_t(t.edge_constant);
        for (double v : t.d) l.d.push_back(int32_t(v));
        for (double v : t.w) l.w.push_back(int32_t(v));
        if (t.bias) l.bias = int32_t(*t.bias);
        std::vector<int32_t> want;
        for (double v : t.want) want.push_back(int32_t(v));
        // Skips the LONG comparison for the row with the substitute 0.5, whose expected 210.5 has
        // no integer counterpart. The other rows hold whole numbers and must agree in both types.
        if (t.edge_constant == std::floor(t.edge_constant)) expect_values(l.run(), want, t.name);
    }
}

// Every result element is written once, nothing outside the result, for every (n, k) the front
// end may pass, both sweeps and all edge codes.
TEST(Convol1dSweep, WritesEveryOutputOnceAndNothingElse) {
    for (int64_t n : {1, 2, 3, 5}) {
        // The lengths cover a single weight, a kernel just over half the data, one as long as the
        // data and one longer by one. For small n some coincide, which merely repeats a call.
        for (int64_t k : {int64_t(1), n / 2 + 1, n, n + 1}) {
            for (convol_flags flags : {ALIGNED, CENTRED}) {
                // Counts through the edge codes, so it relies on their being consecutive with NONE
                // the lowest and ZERO the highest.
                for (convol_edge edge = CONVOL_EDGE_NONE; edge <= CONVOL_EDGE_ZERO; ++edge) {
                    std::vector<double> d(size_t(n), 1.0), w(size_t(k), 1.0);
                    // One spare element stands on each side of the result, and the engine is given
                    // the address of the second element. A write just before or just after the n
                    // outputs changes a -7.
                    std::vector<double> r(size_t(n + 2), -7.0);
                    // Data, weights and substitute are never negative, so with this bias each
                    // written output is at least 100 and cannot be mistaken for the fill of -7.
                    const double bias = 100;
                    convol_1d<double>(flags, n, k, d.data(), w.data(), r.data() + 1, 0, 0, 1.0, nullptr, &bias, edge);
                    EXPECT_EQ(r.front(), -7.0);
                    EXPECT_EQ(r.back(), -7.0);
                    for (int64_t i = 1; i <= n; ++i)
                        EXPECT_NE(r[size_t(i)], -7.0) << "n " << n << " k " << k << " edge " << edge;
                    // Data and weights all 1 with a substitute of 1: an output with terms is k + bias.
                    if (edge != CONVOL_EDGE_NONE && edge != CONVOL_EDGE_ZERO) {
                        // For k = 3 the value is 103 at the edges too. EDGE_NONE writes the bare
                        // 100 at an edge and EDGE_ZERO loses the outside terms, 102 for one of
                        // them, which is why both are left out.
                        for (int64_t i = 1; i <= n; ++i) EXPECT_EQ(r[size_t(i)], double(k) + bias);
                    }
                }
            }
        }
    }
}

TEST(Convol1dSweep, FlagsWithoutAKernelLeaveTheResultAlone) {
    // 8 and 9 ask for normalisation without a test to go with it. 16 and 17 would be the two plain
    // sweeps if higher bits were masked off, so they show that an unknown bit is not ignored.
    for (convol_flags flags : {8u, 9u, 16u, 17u, 1000u}) {
        s_call<double> c;
        c.flags = flags;
        c.d = {1, 2, 3};
        c.w = {1, 1, 1};
        c.edge = CONVOL_EDGE_TRUNCATE;
        std::vector<double> r(3, 42.0);
        // Writes into a prefilled buffer, since run() would hide an untouched result behind its
        // zeros.
        c.run_into(r.data());
        expect_values(r, {42, 42, 42}, "double");
        s_call<uint8_t> b;
        b.flags = flags;
        b.d = {1, 2, 3};
        b.w = {1, 1, 1};
        std::vector<uint8_t> rb(3, 0xAB);
        b.run_into(rb.data());
        expect_values(rb, {0xAB, 0xAB, 0xAB}, "byte");
    }
}

TEST(Convol1dSweep, FloatingDetails) {
    // Non-finite weight meeting the EDGE_ZERO substitute: NaN in plain and in nan mode.
    for (convol_flags flags : {1u, 5u}) {
        s_call<double> c;
        c.flags = flags;
        c.d = {1, 2, 3};
        // Output 0 multiplies the substitute 0 by the infinite weight, and 0 * inf is NaN. The NaN
        // test looks at the data element, which is a finite 0 here, so the term is accepted in
        // flag set 5 as well. Were it rejected, the output would be 1 + 2 = 3.
        c.w = {inf, 1, 1};
        c.edge = CONVOL_EDGE_ZERO;
        c.missing = -1;
        EXPECT_TRUE(std::isnan(c.run()[0])) << flags;
    }
    // Aligned: every left-edge output is NaN, an interior one infinite.
    s_call<double> a;
    a.flags = ALIGNED;
    a.d = {1, 2, 3, 4};
    // Weight 2 meets element i - 2. For outputs 0 and 1 that lies outside and is 0, giving NaN.
    // For outputs 2 and 3 it is 1 and 2, giving infinity.
    a.w = {1, 1, inf};
    a.edge = CONVOL_EDGE_ZERO;
    expect_values(a.run(), {nan, nan, inf, inf}, "aligned inf weight");
    // Single precision throughout, never widened.
    s_call<float> f;
    // 16777216 is 2^24, above which a float cannot hold every whole number. Output 1 adds 1 twice
    // to it, and each addition rounds back to 2^24. A sum kept in double would reach 16777218 and
    // the float result would show it, as that value is representable.
    f.d = {16777216.0f, 1, 1};
    f.w = {1, 1, 1};
    f.edge = CONVOL_EDGE_TRUNCATE;
    expect_values(f.run(), {33554432.0f, 16777216.0f, 3.0f}, "float");
    s_call<double> g;
    g.d = {16777216.0, 1, 1};
    g.w = {1, 1, 1};
    g.edge = CONVOL_EDGE_TRUNCATE;
    expect_values(g.run(), {33554433.0, 16777218.0, 3.0}, "double");
    // All products -0: the sum starts at +0, in both sweeps.
    for (convol_flags flags : {ALIGNED, CENTRED}) {
        s_call<double> z;
        z.flags = flags;
        // IEEE addition gives +0 for +0 + -0 but -0 for -0 + -0. A sum that began with the first
        // product, and not with +0, would therefore return -0 here.
        z.d = {-0.0, -0.0, -0.0};
        z.w = {1, 1, 1};
        z.edge = CONVOL_EDGE_TRUNCATE;
        // Equality cannot tell the two zeros apart, so the sign bit is read directly.
        for (double v : z.run()) EXPECT_FALSE(std::signbit(v));
        s_call<float> zf;
        zf.flags = flags;
        zf.d = {0.0f, 0.0f, 0.0f};
        zf.w = {-1, -1, -1};
        zf.edge = CONVOL_EDGE_MIRROR;
        for (float v : zf.run()) EXPECT_FALSE(std::signbit(v));
    }
}

// ---------------------------------------------------------------------------------------------
// Accumulation modes

// Each of the 84 (type, mode) kernels through its dispatcher: data all one, weights all one,
// k = 3, EDGE_TRUNCATE, so an output takes three terms. Once with an INVALID value that no
// element has, once with INVALID equal to every element.
template <class T>
T make(double v) {
    // A complex value gets v as its real part and 0 as its imaginary part. An integer goes through
    // int64_t first, so make<uint8_t>(-5) is 251 by wrapping, where a direct conversion from
    // double would be undefined.
    if constexpr (convol_is_complex<T>)
        return T{decltype(T::re)(v), 0};
    else if constexpr (std::is_integral_v<T>)
        return T(static_cast<int64_t>(v));  // a negative value wraps in an unsigned type
    else
        return T(v);
}

template <class T>
class Convol1dEveryKernel : public ::testing::Test {};
using every_type = ::testing::Types<uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t, float, double, uint64_t,
                                    int64_t, s_complex, s_dcomplex>;
// Instantiates the test below once per element type, so a failure names the type by its index in
// the list.
TYPED_TEST_SUITE(Convol1dEveryKernel, every_type);

TYPED_TEST(Convol1dEveryKernel, EachModeThroughTheDispatcher) {
    using T = TypeParam;
    using A = convol_acc_t<T>;
    // One mode and its two expected outputs. Plain modes give the sum 3, and normalising ones 3 /
    // 3 = 1, the divisor being the sum of the weights' magnitudes. Rows 4 and 12 have only the NaN
    // test, so an INVALID value equal to the data changes nothing there.
    struct s_row {
        convol_flags flags;
        double with_valid;    // INVALID matching nothing
        double with_invalid;  // INVALID matching every element
    };
    // 9 stands for the missing value.
    const s_row rows[] = {{0, 3, 3}, {2, 3, 9}, {4, 3, 3}, {6, 3, 9}, {10, 1, 9}, {12, 1, 1}, {14, 1, 9}};
    for (const s_row& row : rows) {
        for (convol_flags centre : {ALIGNED, CENTRED}) {
            s_call<T> c;
            c.flags = row.flags | centre;
            c.d.assign(5, make<T>(1));
            c.w.assign(3, make<A>(1));
            // Truncation repeats the end elements, so edge outputs also take three terms and one
            // expected value serves all five.
            c.edge = CONVOL_EDGE_TRUNCATE;
            c.missing = make<T>(9);
            c.invalid = make<T>(2);
            expect_values(c.run(), std::vector<T>(5, make<T>(row.with_valid)), "valid");
            // Changes only the INVALID value. Modes that test it now reject all three terms of
            // each output, and the missing value must come out as it is, with no scale or bias
            // applied.
            c.invalid = make<T>(1);
            expect_values(c.run(), std::vector<T>(5, make<T>(row.with_invalid)), "invalid");
        }
    }
}

// Runs the centred modes on doubles. The expected quotients such as 10.0 / 7 can be compared
// exactly because the sums are small whole numbers, leaving a single rounded division on either
// side.
TEST(Convol1dModes, CentredTable) {
    struct s_case {
        const char* name;
        convol_flags flags;
        std::vector<double> d, w;
        convol_edge edge;
        double invalid, edge_constant;
        // The scale divides and the bias is added after it. In row "invalid no edge", output 1
        // rejects the 2, sums 1 + 3 and gives 4 / 2 + 1.5 = 3.5.
        std::optional<double> scale, bias;
        std::vector<double> want;
    };
    // No row can reach this value by arithmetic, so seeing it means that no term was accepted.
    const double m = -99;  // missing
    // Substitutes pass the same tests as real elements. A constant 7 with INVALID 7 is rejected,
    // and so is a NaN constant in NaN mode. An accepted EDGE_ZERO term adds nothing to the sum but
    // its weight still counts in the divisor: output 0 of "norm_nan edge zero counted" is (0 + 2)
    // / 2 = 1. Normalising modes ignore scale and bias inside, yet EDGE_NONE still fills the edges
    // with the bias, hence {4, 2, 4} in the last row.
    const std::vector<s_case> cases = {
        {"invalid 0 edge zero", 3, {1, 2, 3}, {1, 1, 1}, CONVOL_EDGE_ZERO, 0, 0, {}, {}, {3, 6, 5}},
        {"invalid no edge", 3, {1, 2, 3, 4}, {1, 1, 1}, CONVOL_EDGE_NONE, 2, 0, 2.0, 1.5, {1.5, 3.5, 5, 1.5}},
        {"norm_invalid edge zero", 11, {1, 2, 3}, {1, 2, 4}, CONVOL_EDGE_ZERO, -5, 0, {}, {}, {10.0 / 7, 17.0 / 7, 8.0 / 7}},
        {"norm ignores scale, bias", 11, {1, 2, 3}, {1, 2, 4}, CONVOL_EDGE_ZERO, -5, 0, 3.0, 5.0, {10.0 / 7, 17.0 / 7, 8.0 / 7}},
        {"invalid NaN rejects nothing", 3, {1, nan, 3}, {1, 1, 1}, CONVOL_EDGE_TRUNCATE, nan, 0, {}, {}, {nan, nan, nan}},
        {"invalid_nan rejects NaN", 7, {1, nan, 3}, {1, 1, 1}, CONVOL_EDGE_TRUNCATE, nan, 0, {}, {}, {2, 4, 6}},
        {"nan rejects infinities", 5, {inf, 2, -inf}, {1, 1, 1}, CONVOL_EDGE_TRUNCATE, 0, 0, {}, {}, {2, 2, 2}},
        {"nan all rejected", 5, {nan, nan, nan}, {1, 1, 1}, CONVOL_EDGE_TRUNCATE, 0, 0, {}, {}, {m, m, m}},
        {"nan weight accepted", 5, {1, 2, 3}, {nan, 1, 1}, CONVOL_EDGE_TRUNCATE, 0, 0, {}, {}, {nan, nan, nan}},
        {"norm_nan weight NaN", 13, {1, 2, 3}, {1, nan, 1}, CONVOL_EDGE_TRUNCATE, 0, 0, {}, {}, {nan, nan, nan}},
        {"constant equal invalid", 3, {1, 2, 3}, {1, 1, 1}, CONVOL_EDGE_CONSTANT, 7, 7, {}, {}, {3, 6, 5}},
        {"constant NaN with nan", 5, {1, 2, 3}, {1, 1, 1}, CONVOL_EDGE_CONSTANT, 0, nan, {}, {}, {3, 6, 5}},
        {"constant NaN plain", 1, {1, 2, 3}, {1, 1, 1}, CONVOL_EDGE_CONSTANT, 0, nan, {}, {}, {nan, 6, nan}},
        {"norm_nan edge zero counted", 13, {2, nan, 4}, {1, 1, 1}, CONVOL_EDGE_ZERO, 0, 0, {}, {}, {1, 3, 2}},
        {"norm_invalid_nan", 15, {2, 5, nan}, {1, 1, 2}, CONVOL_EDGE_TRUNCATE, 5, 0, {}, {}, {2, 2, m}},
        {"edge none bias, norm", 13, {1, 2, 3}, {1, 1, 1}, CONVOL_EDGE_NONE, 0, 0, 10.0, 4.0, {4, 2, 4}},
    };
    for (const s_case& t : cases) {
        s_call<double> c;
        c.flags = t.flags;
        c.d = t.d;
        c.w = t.w;
        c.edge = t.edge;
        c.invalid = t.invalid;
        c.edge_constant = t.edge_constant;
        c.missing = m;
        c.scale = t.scale;
        c.bias = t.bias;
        expect_values(c.run(), t.want, t.name);
    }
}

TEST(Convol1dModes, FloatInvalidZeroRejectsNegativeZero) {
    s_call<float> c;
    // INVALID keeps its default of 0. The match is by value and not by bits, so -0 is rejected
    // along with +0. With one weight each output depends on its own element alone.
    c.flags = 3;
    c.d = {-0.0f, 0.0f, 5.0f};
    c.w = {1};
    c.missing = -1;
    expect_values(c.run(), {-1.0f, -1.0f, 5.0f}, "float");
}

// Aligned sweep on signed bytes with weights 1, 2, 3. In "invalid constant 9" output 0 rejects its
// own 7 and keeps two substitutes: 9*2 + 9*3 + 4 = 49. Output 1 keeps one, 27 + 4 = 31. From
// output 2 on nothing is left and the missing value 99 appears without the bias.
TEST(Convol1dModes, AlignedIntegerTable) {
    struct s_case {
        const char* name;
        convol_flags flags;
        std::vector<int8_t> d;
        convol_edge edge;
        int8_t invalid, edge_constant;
        std::optional<int32_t> bias;
        std::vector<int8_t> want;
    };
    const std::vector<int8_t> sevens{7, 7, 7, 7}, tens{10, 20, 30, 40, 50};
    // The last two rows differ only in INVALID. With 99 the zero substitutes count, so output 0 is
    // 10 / 6 = 1 in integer division. With 0 they are rejected together with their weights, so it
    // is 10 / 1 = 10.
    const std::vector<s_case> cases = {
        {"invalid none", 2, sevens, CONVOL_EDGE_NONE, 7, 0, 4, {4, 4, 99, 99}},
        {"invalid constant 9", 2, sevens, CONVOL_EDGE_CONSTANT, 7, 9, 4, {49, 31, 99, 99}},
        {"invalid zero", 2, sevens, CONVOL_EDGE_ZERO, 7, 0, 4, {4, 4, 99, 99}},
        {"invalid mirror", 2, sevens, CONVOL_EDGE_MIRROR, 7, 0, 4, {99, 99, 99, 99}},
        {"invalid 0 zero", 2, {0, 0, 5, 0}, CONVOL_EDGE_ZERO, 0, 0, {}, {99, 99, 5, 10}},
        {"norm_invalid zero 99", 10, tens, CONVOL_EDGE_ZERO, 99, 0, {}, {1, 6, 16, 26, 36}},
        {"norm_invalid zero 0", 10, tens, CONVOL_EDGE_ZERO, 0, 0, {}, {10, 13, 16, 26, 36}},
    };
    for (const s_case& t : cases) {
        s_call<int8_t> c;
        c.flags = t.flags;
        c.d = t.d;
        c.w = {1, 2, 3};
        c.edge = t.edge;
        c.invalid = t.invalid;
        c.edge_constant = t.edge_constant;
        c.missing = 99;
        c.bias = t.bias;
        expect_values(c.run(), t.want, t.name);
    }
}

// Normalised BYTE and UINT results are shifted up so that negative weights do not push them below
// zero. The shift is the magnitude of the accepted negative weights times (type maximum / scale),
// in integer division. Weights -1, 2, -1 give scale 4 and negative sum 2, so 2 * (255 / 4) = 126.
TEST(Convol1dModes, ByteAndUintNormalisedBias) {
    struct s_case {
        const char* name;
        convol_flags flags;
        convol_edge edge;
        std::optional<int32_t> bias;
        std::vector<uint8_t> d, want;
    };
    // The given bias of 127 reaches the result only as the EDGE_NONE fill; interior outputs use
    // the derived 126. In "aligned zero", output 0 is -10 / 4 + 126 = 124 and output 1 is (-10 +
    // 20) / 4 + 126 = 128, since the quotients truncate toward zero.
    const std::vector<s_case> cases = {
        {"aligned none", 10, CONVOL_EDGE_NONE, 127, {10, 10, 10, 10}, {127, 127, 126, 126}},
        {"aligned zero", 10, CONVOL_EDGE_ZERO, 127, {10, 10, 10, 10}, {124, 128, 126, 126}},
        {"centred none", 11, CONVOL_EDGE_NONE, 127, {10, 10, 10}, {127, 126, 127}},
        // Middle: one weight of -1 rejected, scale 3, negative-weight sum 1, bias 85, 10 / 3 + 85.
        // Right: only the -1 on 10 left, bias 255, -10 + 255.
        {"one rejected", 11, CONVOL_EDGE_TRUNCATE, {}, {10, 10, 99}, {126, 88, 245}},
        // The NAN modes collect no negative-weight sum.
        {"norm_invalid_nan", 15, CONVOL_EDGE_TRUNCATE, 127, {10, 10, 10}, {0, 0, 0}},
    };
    for (const s_case& t : cases) {
        s_call<uint8_t> c;
        c.flags = t.flags;
        c.d = t.d;
        c.w = {-1, 2, -1};
        c.edge = t.edge;
        c.invalid = 99;
        c.bias = t.bias;
        expect_values(c.run(), t.want, t.name);
    }
    s_call<uint16_t> u;
    u.flags = 11;
    u.d = {10, 10, 10};
    u.w = {-1, 2, -1};
    u.edge = CONVOL_EDGE_TRUNCATE;
    u.invalid = 99;
    // The same rule with the 16-bit maximum: 65535 / 4 is 16383, times 2 is 32766, and the
    // weighted sum of equal data is 0.
    expect_values(u.run(), {32766, 32766, 32766}, "uint");
}

// ---------------------------------------------------------------------------------------------
// Accumulator and writers

TEST(Convol1dAccumulator, IntegerWriters) {
    struct s_case {
        const char* name;
        int32_t sum, scale, bias, want;
    };
    // Division truncates toward zero, so -7 / 2 is -3 and not -4. A zero scale leaves the sum
    // undivided: 5 + 1 = 6. The 32-bit type does not saturate, so the maximum plus 1 wraps to the
    // minimum.
    const s_case longs[] = {
        {"truncates", -7, 2, 0, -3},
        {"negative scale", 7, -2, 0, -3},
        {"zero scale", 5, 0, 1, 6},
        {"no clamp", std::numeric_limits<int32_t>::max(), 1, 1, std::numeric_limits<int32_t>::min()},
        {"min by -1", std::numeric_limits<int32_t>::min(), -1, 0, std::numeric_limits<int32_t>::min()},
    };
    for (const s_case& t : longs) {
        // The record is used without a sweep: set_up takes scale, bias, INVALID and missing, then
        // the test places a finished sum in it and calls the writer.
        auto acc = s_convol_acc<int32_t>::set_up(&t.scale, &t.bias, 0, 0);
        acc.sum = t.sum;
        int32_t r = 0;
        acc.store(&r);
        EXPECT_EQ(r, t.want) << t.name;
    }
    // The quotient of the minimum and -1 does not fit the type, and a plain C++ division would be
    // undefined. The writer has to give the wrapped value, which is the minimum again.
    const int64_t m64 = std::numeric_limits<int64_t>::min(), minus1 = -1;
    auto acc64 = s_convol_acc<int64_t>::set_up(&minus1, nullptr, 0, 0);
    acc64.sum = m64;
    int64_t r64 = 0;
    acc64.store(&r64);
    EXPECT_EQ(r64, m64);
    // Saturation of the 8- and 16-bit types.
    auto sat = [](auto zero, int32_t sum) {
        using T = decltype(zero);
        // Null scale and bias leave the sum as it is, so the result shows the clamping alone.
        auto a = s_convol_acc<T>::set_up(nullptr, nullptr, T{}, T{});
        a.sum = sum;
        T r{};
        a.store(&r);
        return int64_t(r);
    };
    EXPECT_EQ(sat(uint8_t{}, 300), 255);
    EXPECT_EQ(sat(uint8_t{}, -5), 0);
    EXPECT_EQ(sat(int8_t{}, 128), 127);
    EXPECT_EQ(sat(int8_t{}, -129), -128);
    EXPECT_EQ(sat(int16_t{}, 40000), 32767);
    EXPECT_EQ(sat(int16_t{}, -40000), -32768);
    EXPECT_EQ(sat(uint16_t{}, 70000), 65535);
    EXPECT_EQ(sat(uint16_t{}, -1), 0);
    // ULONG divides signed.
    const int32_t two = 2;
    auto u = s_convol_acc<uint32_t>::set_up(&two, nullptr, 0, 0);
    // As a signed number -2 / 2 is -1, stored as 0xFFFFFFFF. Dividing the same bits as unsigned
    // would give 0x7FFFFFFF.
    u.sum = -2;
    uint32_t ru = 0;
    u.store(&ru);
    EXPECT_EQ(ru, 0xFFFFFFFFu);
}

TEST(Convol1dAccumulator, StoreNormalizedBias) {
    // Fills the record as a normalising sweep would leave it and returns both the bias and the
    // output, because store_normalized overwrites the bias field with the shift it derives.
    auto byte_out = [](int32_t scale, int32_t negative_sum, int32_t sum) {
        auto a = s_convol_acc<uint8_t>::set_up(nullptr, nullptr, 0, 0);
        a.clear();
        // The count must not be zero, or the writer would return the missing value without
        // deriving a shift.
        a.count = 3;
        a.scale = scale;
        // Until the writer runs, this field holds the summed magnitude of the negative weights and
        // not an offset.
        a.bias = negative_sum;
        a.sum = sum;
        uint8_t r = 0;
        a.store_normalized(&r);
        return std::pair<int32_t, int32_t>(a.bias, r);
    };
    // The division comes first: 255 / 16 is 15, and 15 * 8 = 120. Multiplying first would give
    // 2040 / 16 = 127. A scale above 255 makes the factor, and so the shift, 0.
    EXPECT_EQ(byte_out(16, 8, 0), std::make_pair(120, 120));
    EXPECT_EQ(byte_out(300, 8, 0), std::make_pair(0, 0));
    auto u = s_convol_acc<uint16_t>::set_up(nullptr, nullptr, 0, 0);
    u.clear();
    u.count = 1;
    u.scale = 7;
    u.bias = 3;
    uint16_t ru = 0;
    u.store_normalized(&ru);
    // 65535 / 7 is 9362, and 9362 * 3 = 28086.
    EXPECT_EQ(u.bias, 28086);
    // No accepted term: the missing value, whatever the rest holds.
    auto m = s_convol_acc<uint8_t>::set_up(nullptr, nullptr, 0, 77);
    // Leftovers that must not reach the output: the count of 0 alone decides, in this writer and
    // in store_or_missing below.
    m.sum = 1000;
    m.scale = 0;
    m.bias = 5;
    m.count = 0;
    uint8_t rm = 0;
    m.store_normalized(&rm);
    EXPECT_EQ(rm, 77);
    m.store_or_missing(&rm);
    EXPECT_EQ(rm, 77);
}

TEST(Convol1dAccumulator, FloatingAndComplexScales) {
    // Negative zero compares equal to zero, so it too leaves the sum undivided. Dividing by it
    // would give minus infinity.
    const float negative_zero = -0.0f;
    auto f = s_convol_acc<float>::set_up(&negative_zero, nullptr, 0, 0);
    f.sum = 3;
    float rf = 0;
    f.store(&rf);
    EXPECT_EQ(rf, 3.0f);
    // A NaN scale is not equal to zero, so it does divide and the result is NaN.
    const double nan_scale = nan;
    auto d = s_convol_acc<double>::set_up(&nan_scale, nullptr, 0, 0);
    d.sum = 3;
    double rd = 0;
    d.store(&rd);
    EXPECT_TRUE(std::isnan(rd));
    // A complex scale with both parts zero skips the division, so (2, 2) + (1, 0) = (3, 2). The
    // scale (0, 2) has only one zero part and does divide: 1 / 2i = -0.5i.
    const s_complex zero{0, 0}, two_i{0, 2}, bias{1, 0};
    auto c = s_convol_acc<s_complex>::set_up(&zero, &bias, {}, {});
    c.sum = {2, 2};
    s_complex rc{};
    c.store(&rc);
    EXPECT_TRUE(same_bits(rc, s_complex{3, 2}));
    auto q = s_convol_acc<s_complex>::set_up(&two_i, nullptr, {}, {});
    q.sum = {1, 0};
    q.store(&rc);
    // The bit comparison also requires the real part to be +0.
    EXPECT_TRUE(same_bits(rc, s_complex{0, -0.5f}));
}

// ---------------------------------------------------------------------------------------------
// Integer data

TEST(Convol1dInteger, WrapAndWidening) {
    // One element and one weight have no edge, so the output is d * w / scale + bias in the
    // element type's own arithmetic.
    auto one = [](auto d, auto w, convol_flags flags = CENTRED, std::optional<convol_acc_t<decltype(d)>> scale = {},
                  std::optional<convol_acc_t<decltype(d)>> bias = {}) {
        s_call<decltype(d)> c;
        c.flags = flags;
        c.d = {d};
        c.w = {w};
        c.scale = scale;
        c.bias = bias;
        // None of the calls below passes 42 as data, so in the one call that tests INVALID the
        // element is accepted.
        c.invalid = decltype(d)(42);
        return c.run()[0];
    };
    // 255 * 2^24 wraps to a negative 32-bit sum, which then clamps to 0. The next line shows that
    // bytes widen without a sign: 0x80 read as -128 would clamp to 0 too, and not give 128.
    EXPECT_EQ(one(uint8_t(255), int32_t(1) << 24), 0);
    EXPECT_EQ(one(uint8_t(0x80), int32_t(1)), 128);
    EXPECT_EQ(one(int8_t(-128), int32_t(-1)), 127);
    EXPECT_EQ(one(uint16_t(65535), int32_t(1)), 65535);
    EXPECT_EQ(one(int16_t(-1), int32_t(3)), -3);
    // 2^30 * 4 = 2^32 wraps to 0, leaving the bias of 9.
    EXPECT_EQ(one(int32_t(1) << 30, int32_t(4), CENTRED, {}, 9), 9);
    EXPECT_EQ(one(int32_t(-7), int32_t(1), CENTRED, 2), -3);
    // Flag set 11 normalises by the weight's magnitude, and the magnitude of the minimum wraps to
    // the minimum itself. The product 3 * min also wraps to the minimum, so the quotient is 1.
    EXPECT_EQ(one(int64_t(3), std::numeric_limits<int64_t>::min(), 11), 1);
    // The unsigned value is taken as -2 in the signed accumulator, so halving gives -1, which is
    // the type's maximum once stored.
    EXPECT_EQ(one(uint32_t(4294967294u), int32_t(1), CENTRED, 2), 4294967295u);
    EXPECT_EQ(one(uint32_t(1), int32_t(-1)), 4294967295u);
    EXPECT_EQ(one(uint64_t(0) - 2, int64_t(1), CENTRED, 2), uint64_t(0) - 1);
    EXPECT_EQ(one(int32_t(std::numeric_limits<int32_t>::min()), int32_t(1), CENTRED, -1),
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(one(int64_t(std::numeric_limits<int64_t>::min()), int64_t(1), CENTRED, -1),
              std::numeric_limits<int64_t>::min());
    EXPECT_EQ(one(int16_t(20000), int32_t(2)), 32767);
    EXPECT_EQ(one(uint16_t(5), int32_t(-1)), 0);
    EXPECT_EQ(one(int8_t(100), int32_t(-2)), -128);
}

TEST(Convol1dInteger, FillValueIsTheClampedBias) {
    // Three elements under three weights with the default EDGE_NONE make output 0 an edge output,
    // so what comes back is the fill and no sum. The 8- and 16-bit types clamp it, while the 32-
    // and 64-bit ones wrap.
    auto edge_fill = [](auto zero, convol_acc_t<decltype(zero)> bias) {
        using T = decltype(zero);
        s_call<T> c;
        c.d = {T(1), T(1), T(1)};
        c.w = {1, 1, 1};
        c.bias = bias;
        return c.run()[0];
    };
    EXPECT_EQ(edge_fill(uint8_t{}, 300), 255);
    EXPECT_EQ(edge_fill(int8_t{}, -200), -128);
    EXPECT_EQ(edge_fill(uint16_t{}, -1), 0);
    EXPECT_EQ(edge_fill(uint32_t{}, -1), 4294967295u);
    EXPECT_EQ(edge_fill(uint64_t{}, -1), uint64_t(0) - 1);
}

// ---------------------------------------------------------------------------------------------
// Complex data

TEST(Convol1dComplex, Arithmetic) {
    auto one = [](auto d, auto w, convol_flags flags = CENTRED, std::optional<decltype(d)> scale = {},
                  std::optional<decltype(d)> bias = {}) {
        s_call<decltype(d)> c;
        c.flags = flags;
        c.d = {d};
        c.w = {w};
        c.scale = scale;
        c.bias = bias;
        c.invalid = {42, 42};
        return c.run()[0];
    };
    using c4 = s_complex;
    using c8 = s_dcomplex;
    struct s_case {
        const char* name;
        c4 got, want;
    };
    // With a zero scale (1, 1) * (2, 0) stays (2, 2) and the bias makes it (3, 2). With scale (0,
    // 2), (6 + 8i) / 2i = 4 - 3i. The expected values are compared part by part, so a NaN in one
    // part does not excuse the other.
    const s_case cases[] = {
        {"product", one(c4{2, 3}, c4{0, 1}), {-3, 2}},
        {"inf, nan kept", one(c4{finf, fnan}, c4{1, 0}), {finf, fnan}},
        {"zero scale", one(c4{1, 1}, c4{2, 0}, CENTRED, c4{0, 0}, c4{1, 0}), {3, 2}},
        {"imaginary scale", one(c4{6, 8}, c4{1, 0}, CENTRED, c4{0, 2}), {4, -3}},
        {"overflow", one(c4{1e30f, 0}, c4{1e10f, 0}), {finf, fnan}},
        {"real times inf", one(c4{1, 0}, c4{finf, 0}), {finf, fnan}},
    };
    for (const s_case& t : cases) expect_values(std::vector<c4>{t.got}, {t.want}, t.name);
    // The same product that overflows in single precision fits in double, which shows that the
    // double complex type is not computed in float.
    expect_values(std::vector<c8>{one(c8{1e30, 0}, c8{1e10, 0})}, {c8{1e40, 0}}, "dcomplex no overflow");
    expect_values(std::vector<c8>{one(c8{6, 8}, c8{1, 0}, CENTRED, c8{0, 2})}, {c8{4, -3}}, "dcomplex scale");
}

// A complex element equals INVALID only when both parts do, but one non-finite part is enough for
// the NaN test. Normalisation adds the moduli of the weights: (3, 4) counts 5 and (0, -2) counts
// 2, which makes the scale of 7 used below.
TEST(Convol1dComplex, TestsAndNormalisation) {
    using c4 = s_complex;
    const c4 m{-9, -9};
    auto run = [&](convol_flags flags, std::vector<c4> d, std::vector<c4> w, c4 invalid, convol_edge edge) {
        s_call<c4> c;
        c.flags = flags;
        c.d = d;
        c.w = w;
        c.invalid = invalid;
        c.missing = m;
        c.edge = edge;
        return c.run();
    };
    // INVALID (5, 0): (5, -0) rejected, (5, 1) and (5, NaN) used.
    expect_values(run(3, {{5, -0.0f}, {5, 1}, {5, fnan}}, {{1, 0}}, {5, 0}, CONVOL_EDGE_NONE),
                  {m, {5, 1}, {fnan, fnan}}, "invalid");
    // An INVALID value with a NaN part rejects nothing.
    expect_values(run(3, {{5, 0}}, {{1, 0}}, {5, fnan}, CONVOL_EDGE_NONE), {{5, 0}}, "invalid NaN part");
    // NAN test: either part non-finite.
    expect_values(run(5, {{1, finf}, {-finf, 0}, {fnan, 0}, {3e38f, -3e38f}}, {{1, 0}}, {}, CONVOL_EDGE_NONE),
                  {m, m, m, {3e38f, -3e38f}}, "nan");
    // norm_invalid: weights (3, 4) and (0, -2) on (2, -1) and (-1, 2): sum (14, 7), scale 7.
    expect_values(run(10, {{2, -1}, {-1, 2}}, {{0, -2}, {3, 4}}, {9, 9}, CONVOL_EDGE_NONE), {{0, 0}, {2, 1}},
                  "norm_invalid");
    // norm_nan, weights (3, 4) and (0, 1): EDGE_ZERO's (0, 0) meets (3, 4), accepted and counted,
    // so the scale is 6 and the sum (0, 6).
    expect_values(run(13, {{6, 0}}, {{3, 4}, {0, 1}}, {}, CONVOL_EDGE_ZERO), {{0, 1}}, "norm_nan");
    // EDGE_ZERO with INVALID (0, 0): outside terms rejected.
    expect_values(run(3, {{2, 0}, {3, 0}}, {{1, 0}, {1, 0}, {1, 0}}, {0, 0}, CONVOL_EDGE_ZERO), {{5, 0}, {5, 0}},
                  "zero rejected");
    // Missing not given: the front end's NaN pair comes back unchanged.
    s_call<c4> n;
    n.flags = 5;
    n.d = {{fnan, 0}};
    n.w = {{1, 0}};
    n.missing = {fnan, fnan};
    expect_values(n.run(), {{fnan, fnan}}, "missing NaN");
    // Edge code 1: the bias pair exactly.
    s_call<c4> e;
    e.d = {{1, 0}, {1, 0}, {1, 0}};
    e.w = {{1, 0}, {1, 0}, {1, 0}};
    // The scale applies to computed outputs only. The middle one is 3 / 3 + (1, -1) = (2, -1),
    // while the fill at both ends is the bias undivided.
    e.scale = c4{3, 0};
    e.bias = c4{1, -1};
    expect_values(e.run(), {{1, -1}, {2, -1}, {1, -1}}, "edge fill");
}

// The interior outputs against the record's own add rules and writers, term by term, on data
// with NaN, infinities and INVALID values: the kernels' batched loops must give the same bits.
template <class T, convol_mode M>
void reference_interior(const std::vector<T>& d, const std::vector<convol_acc_t<T>>& w, bool centred, T invalid,
                        T missing, const convol_acc_t<T>* scale, const convol_acc_t<T>* bias, std::vector<T>& r) {
    // h is the number of elements a centred window reaches to the left. It reaches (k - 1) / 2 to
    // the right, one fewer when k is even.
    const int64_t n = int64_t(d.size()), k = int64_t(w.size()), h = k / 2;
    auto acc = s_convol_acc<T>::set_up(scale, bias, invalid, missing);
    // Covers just the outputs whose window lies inside the data: for k = 9, centred 4 to n - 5 and
    // aligned 8 to n - 1. The others in r keep what the caller put there.
    const int64_t first = centred ? h : k - 1, last = centred ? n - (k - 1) / 2 : n;
    for (int64_t i = first; i < last; ++i) {
        // Each output needs this order: reset clears the previous sum, add takes the terms with j
        // ascending, and finish applies the mode's own writer. Floating-point sums depend on the
        // order of the terms, so changing it would change the bits.
        acc.template reset<M>();
        for (int64_t j = 0; j < k; ++j) acc.template add<M>(d[size_t(centred ? i - h + j : i - j)], w[size_t(j)]);
        acc.template finish<M>(&r[size_t(i)]);
    }
}

// Declared ahead because compare_with_record names it before its definition further down.
template <class T>
T random_value(std::mt19937_64& rng, bool integral);

template <class T>
void compare_with_record() {
    using A = convol_acc_t<T>;
    // The fixed seed makes the data the same on every run, so a reported flag set can be
    // reproduced.
    std::mt19937_64 rng(777);
    const size_t n = 3000, k = 9;
    std::vector<T> d(n);
    std::vector<A> w(k);
    for (T& v : d) v = random_value<T>(rng, std::is_integral_v<T>);
    for (A& v : w) v = random_value<A>(rng, std::is_integral_v<T>);
    // INVALID is 1 because random_value plants exactly 1.0 in floating data. For bytes the missing
    // value -5 wraps to 251.
    const T invalid = make<T>(1), missing = make<T>(-5);
    const A scale = make<A>(3), bias = make<A>(2);
    for (convol_flags centre : {ALIGNED, CENTRED}) {
        for (convol_flags mode_bits : {0u, 2u, 4u, 6u, 10u, 12u, 14u}) {
            const convol_flags flags = mode_bits | centre;
            std::vector<T> got(n), want(n);
            convol_1d<T>(flags, int64_t(n), int64_t(k), d.data(), w.data(), got.data(), invalid, missing, T{}, &scale,
                         &bias, CONVOL_EDGE_NONE);
            // The mode is a template argument of the reference but known only at run time, so the
            // switch has to spell out one instantiation per mode.
            switch (convol_mode_of(flags)) {
// TL_CONVOL_MODES expands this once for each mode name, so the cases follow that list. The macro
// is removed again right after its use.
#define TL_REFERENCE_CASE(name)                                                                                 \
    case convol_mode::name:                                                                                     \
        reference_interior<T, convol_mode::name>(d, w, centre != 0, invalid, missing, &scale, &bias, want); \
        break;
                TL_CONVOL_MODES(TL_REFERENCE_CASE)
#undef TL_REFERENCE_CASE
            case convol_mode::none: break;
            }
            // The same bounds as in reference_interior. Outside them the engine writes the bias
            // while want still holds zeros, so those outputs must stay out of the comparison.
            const size_t first = centre ? k / 2 : k - 1, last = centre ? n - (k - 1) / 2 : n;
            // Mismatches are counted, so a broken kernel gives one message per flag set and not
            // one per element.
            size_t differ = 0;
            // The sign of a NaN made by an invalid operation is left to the compiler's operand order.
            for (size_t i = first; i < last; ++i) differ += !(same_bits(got[i], want[i]) || (is_nan(got[i]) && is_nan(want[i])));
            EXPECT_EQ(differ, 0u) << "flags " << flags << " element bytes " << sizeof(T);
        }
    }
}

TEST(Convol1dModes, InteriorMatchesTheRecordTermByTerm) {
    compare_with_record<float>();
    compare_with_record<double>();
    compare_with_record<int32_t>();
    compare_with_record<uint8_t>();
}

// ---------------------------------------------------------------------------------------------
// The worker pool

template <class T>
T random_value(std::mt19937_64& rng, bool integral) {
    std::uniform_real_distribution<double> u(-4, 4);
    // Drawn once per value and compared with rising limits, which gives about 2% NaN, 1% of each
    // infinity and 4% INVALID values.
    const double special = std::uniform_real_distribution<double>(0, 1)(rng);
    auto real = [&]() -> double {
        // Whole numbers from -4000 to 3999. They go beyond the byte range, so byte data wraps, and
        // integer data contains none of the special values.
        if (integral) return std::floor(u(rng) * 1000);
        if (special < 0.02) return nan;
        if (special < 0.03) return inf;
        if (special < 0.04) return -inf;
        if (special < 0.08) return 1.0;  // the INVALID value
        return u(rng);
    };
    if constexpr (convol_is_complex<T>) {
        const double re = real();
        // When special lies between 0.04 and 0.06 the real part is 1 and the imaginary part NaN, a
        // pair that only the NaN test can reject.
        return T{decltype(T::re)(re), decltype(T::re)(special < 0.06 && special >= 0.04 ? nan : u(rng))};
    } else if constexpr (std::is_integral_v<T>) {
        // Whole values beyond the type wrap (a plain conversion of them would be undefined).
        return T(static_cast<int64_t>(real()));
    } else {
        return T(real());
    }
}

// Runs the same call with one thread and with eight and requires identical bits. The length is
// chosen so that n * k is about a quarter above the limit for splitting; with less work both runs
// would stay on one thread and the comparison would prove nothing.
template <class T>
void compare_threads() {
    using A = convol_acc_t<T>;
    constexpr bool integral = std::is_integral_v<T>;
    std::mt19937_64 rng(12345);
    // Enough work for the interior run to be split (convol_thread_min_work).
    const int64_t k = 31, n = convol_thread_min_work / k * 5 / 4;
    std::vector<T> d(static_cast<size_t>(n));
    std::vector<A> w(static_cast<size_t>(k));
    for (T& v : d) v = random_value<T>(rng, integral);
    for (A& v : w) v = random_value<A>(rng, integral);
    const T invalid = make<T>(1), missing = make<T>(-5), edge_constant = make<T>(2);
    const A scale = make<A>(3), bias = make<A>(1);
    // Remembered so that the setting can be put back after each pair of runs and other tests keep
    // the thread count they had.
    const int32_t threads = tpool_threads_in_use();
    // The seven modes in both sweeps, which are the flag sets that have a kernel.
    for (convol_flags flags : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u, 12u, 13u, 14u, 15u}) {
        for (convol_edge edge : {CONVOL_EDGE_ZERO}) {  // the edge runs stay on the caller
            std::vector<T> one(static_cast<size_t>(n)), many(static_cast<size_t>(n));
            tpool_set_threads_in_use(1);
            convol_1d<T>(flags, n, k, d.data(), w.data(), one.data(), invalid, missing, edge_constant, &scale, &bias,
                         edge);
            tpool_set_threads_in_use(8);
            convol_1d<T>(flags, n, k, d.data(), w.data(), many.data(), invalid, missing, edge_constant, &scale, &bias,
                         edge);
            tpool_set_threads_in_use(threads);
            size_t differ = 0;
            // Unlike the comparison with the record, NaN bits must match here too, because both
            // runs go through the same engine. This holds as long as the work is divided between
            // outputs: partial sums of one output joined from two workers could round differently.
            for (size_t i = 0; i < size_t(n); ++i) differ += !same_bits(one[i], many[i]);
            EXPECT_EQ(differ, 0u) << "flags " << flags << " edge " << edge;
        }
    }
}

// Covers both real precisions, complex data and a wrapping integer type.
TEST(Convol1dThreads, SameBitsAsOneThread) {
    compare_threads<float>();
    compare_threads<double>();
    compare_threads<s_complex>();
    compare_threads<int32_t>();
}

}  // namespace
}  // namespace tl
