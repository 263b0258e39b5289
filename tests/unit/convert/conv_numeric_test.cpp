/*
 * Checks the element conversion kernels reached through conv_table and conv_plain_table, along
 * with the float-to-integer truncation helpers. Hand-written cases go through check_cases, which
 * sends each one to run_conversion for each variant and calling form and compares result bytes and
 * floating-point exception flags. Other tests supply no expected values: they feed random or
 * patterned bytes and require the variants and the two forms to agree with each other. Table tests
 * check which type pairs have a kernel and how the entries are laid out. The exception flags are
 * sticky thread state shared with the code under test, so they must be cleared right before a
 * measured call and read right after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "conv_test_util.h"
#include "convert/conv_table.h"
#include "convert/float_to_int.h"

namespace tl::test {
namespace {

// Flag expectations cover only invalid-operation and overflow. FL_NONE therefore does not promise
// a silent conversion: inexact and underflow may still be raised, because check_cases masks them
// out.
constexpr int FL_NONE = 0;
constexpr int FL_INV = FE_INVALID;
constexpr int FL_OVF = FE_OVERFLOW;

// Kept 64 bits wide so that a wrapped negative can be written as a subtraction: uint32_t(P32 -
// 128) is 4294967168, the 32-bit pattern of -128.
constexpr uint64_t P32 = 4294967296ull;  // 2^32
constexpr uint64_t U64_MAX = ~0ull;
constexpr uint64_t P63 = 1ull << 63;
const float f_nan = std::numeric_limits<float>::quiet_NaN();
const double d_nan = std::numeric_limits<double>::quiet_NaN();
const double d_inf = std::numeric_limits<double>::infinity();
// A signalling NaN: the exponent bits are all ones, the top mantissa bit (0x00400000) is clear and
// the rest of the mantissa is not zero. The set lowest bit makes a lost payload visible. Built
// with bit_cast because arithmetic on such a value would quiet it.
const float f_snan = std::bit_cast<float>(0x7fa00001u);

// One expected conversion of a single element. The type codes stored in from and to select the
// kernel, and the bytes of to are compared literally, so -0.0 differs from 0.0 and one NaN pattern
// from another.
struct s_case {
    s_val from;
    s_val to;
    // The exact set of FE_INVALID and FE_OVERFLOW expected. A flag that is raised but not listed
    // fails the case just as a missing one does.
    int flags;
};

// Walks from the last byte to the first, so on a little-endian machine a scalar reads as a normal
// hexadecimal number: the bytes ef be give "beef". For a complex value the imaginary half is
// therefore printed first. Testing i before decrementing it lets the unsigned index stop at zero
// and makes n = 0 return an empty string.
std::string hex(const unsigned char* p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = n; i-- > 0;) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Every case runs on three equal elements (a pair and an odd last one), in all four variants
// and both calling forms; results must match bit for bit and raise exactly the listed flags.
void check_cases(const std::vector<s_case>& cases) {
    for (const s_case& c : cases) {
        const size_t fs = esize(c.from.type), ts = esize(c.to.type);
        std::vector<unsigned char> source;
        // Only the first fs bytes belong to the element, so the three copies are packed with no
        // gap between them.
        for (int k = 0; k < 3; ++k) source.insert(source.end(), c.from.bytes, c.from.bytes + fs);
        for (int variant = 0; variant < conv_variant_count; ++variant)
            for (bool plain : {false, true}) {
                // Flags stay set until cleared, so anything left by building the case values or by
                // the previous run would otherwise be counted against this one.
                std::feclearexcept(FE_ALL_EXCEPT);
                const auto target = run_conversion(c.from.type, c.to.type, variant, plain, source, 3);
                // Read before the expectations below, so that nothing done while comparing or
                // printing can add a flag. The result is the union over the three elements, which
                // equals the flags of one element because all three are the same.
                const int raised = std::fetestexcept(FE_INVALID | FE_OVERFLOW);
                // Results are read at multiples of ts for each variant, so run_conversion has to
                // hand back packed elements even when the kernel wrote them scattered.
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(hex(target.data() + k * ts, ts), hex(c.to.bytes, ts))
                        << type_name(c.from.type) << " " << hex(c.from.bytes, fs) << " -> "
                        << type_name(c.to.type) << " variant " << variant << (plain ? " plain" : " args")
                        << " element " << k;
                EXPECT_EQ(raised, c.flags) << type_name(c.from.type) << " " << hex(c.from.bytes, fs)
                                           << " -> " << type_name(c.to.type) << " variant " << variant;
            }
    }
}

TEST(ConvTable, FilledExactlyForBasicPairs) {
    for (int f = 0; f < type_code_count; ++f)
        for (int t = 0; t < type_code_count; ++t) {
            // Both codes must lie in the range up to and including STRING. One code above it is
            // enough to require null entries in both tables.
            const bool filled = f <= STRING && t <= STRING;
            for (int v = 0; v < conv_variant_count; ++v) {
                EXPECT_EQ(conv_table[f][t][v] != nullptr, filled) << f << " " << t << " " << v;
                // The index order differs between the tables: the variant comes last in conv_table
                // and first in conv_plain_table. Swapping them would still compile, as the indices
                // are plain integers.
                EXPECT_EQ(conv_plain_table[v][f][t] != nullptr, filled) << f << " " << t << " " << v;
            }
            // Checked for unfilled pairs too, where the lookup must return null just like the
            // table entry.
            EXPECT_EQ(lookup_conversion(f, t), conv_table[f][t][conv_contiguous]);
        }
    // The four variants of one pair lie side by side.
    const element_kernel* flat = &conv_table[0][0][0];
    // Recomputes the position by hand with 17 type codes and 4 variants, so a changed dimension or
    // index order shows up here: pair (f, t) starts at (f * 17 + t) * 4 and the variant is added
    // to that.
    EXPECT_EQ(flat[(LONG * 17 + DOUBLE) * 4 + conv_scatter], conv_table[LONG][DOUBLE][conv_scatter]);
}

TEST(ConvTable, NamedEntriesAndCount) {
    // Literal codes are used here instead of enumerators, which ties the test to the actual
    // numbering. The pairs below have at least one code beyond the filled block, and 16 is the
    // last source row.
    EXPECT_NE(conv_table[5][6][0], nullptr);
    for (int v = 0; v < conv_variant_count; ++v) {
        EXPECT_EQ(conv_table[12][13][v], nullptr);
        EXPECT_EQ(conv_table[14][14][v], nullptr);
        EXPECT_EQ(conv_plain_table[v][12][13], nullptr);
        EXPECT_EQ(conv_plain_table[v][14][14], nullptr);
        for (int t = 0; t < type_code_count; ++t) {
            EXPECT_EQ(conv_table[16][t][v], nullptr) << t;
            EXPECT_EQ(conv_plain_table[v][16][t], nullptr) << t;
        }
    }
    int filled = 0, plain_filled = 0;
    for (int f = 0; f < type_code_count; ++f)
        for (int t = 0; t < type_code_count; ++t)
            for (int v = 0; v < conv_variant_count; ++v) {
                filled += conv_table[f][t][v] != nullptr;
                plain_filled += conv_plain_table[v][f][t] != nullptr;
            }
    // 13 source codes times 13 target codes times 4 variants is 676. Adding a basic type or a
    // variant changes this number and the one below.
    EXPECT_EQ(filled, 676);
    EXPECT_EQ(plain_filled, 676);
}

// Random bit patterns (NaNs and subnormals included) through both calling forms of every
// numeric pair; and short counts convert exactly that many elements.
TEST(ConvTable, RandomElementsAgreeInBothForms) {
    // The fixed seed makes a failing run repeat with the same bytes. The generator is not reset
    // between source types, so changing n or the loop order changes the data for later types.
    std::mt19937_64 random(20240613);
    constexpr int64_t n = 1000;
    // Stopping before STRING leaves the numeric types, for which any byte pattern is a valid
    // element.
    for (int f = 0; f < STRING; ++f) {
        const size_t fs = esize(f);
        std::vector<unsigned char> source(static_cast<size_t>(n) * fs);
        for (auto& b : source) b = static_cast<unsigned char>(random());
        for (int t = 0; t < STRING; ++t) {
            const size_t ts = esize(t);
            for (int v = 0; v < conv_variant_count; ++v)
                ASSERT_EQ(run_conversion(f, t, v, true, source, n), run_conversion(f, t, v, false, source, n))
                    << type_name(f) << " -> " << type_name(t) << " variant " << v;
            // Converted once from the full source. Because elements are independent, the first
            // count results of a short run must equal the start of this buffer.
            const auto reference = run_conversion(f, t, conv_contiguous, false, source, n);
            for (int64_t count = 0; count <= 3; ++count)
                for (bool plain : {false, true}) {
                    // Room for four elements while at most three are converted, so at least one
                    // element of filler always remains to reveal a write past the end.
                    std::vector<unsigned char> target(4 * ts, 0x5A);
                    if (plain) {
                        conv_plain_table[conv_contiguous][f][t](count, source.data(), target.data());
                    } else {
                        // The braces zero the fields that are not set below, so the kernel does
                        // not see indeterminate values.
                        kernel_args args{};
                        args.count = count;
                        args.a = source.data();
                        args.b = target.data();
                        conv_table[f][t][conv_contiguous](&args);
                    }
                    // Zero when count is zero. The memcmp below then compares nothing and
                    // succeeds, and the loop after it checks that the whole buffer still holds the
                    // filler.
                    const size_t done = static_cast<size_t>(count) * ts;
                    EXPECT_EQ(std::memcmp(target.data(), reference.data(), done), 0)
                        << type_name(f) << " -> " << type_name(t) << " count " << count;
                    for (size_t b = done; b < target.size(); ++b)
                        ASSERT_EQ(target[b], 0x5A) << type_name(f) << " -> " << type_name(t) << " count " << count;
                }
        }
    }
}

TEST(ConvTable, ZeroCountTouchesNothing) {
    for (int f = 0; f < STRING; ++f)
        for (int t = 0; t < STRING; ++t)
            for (int v = 0; v < conv_variant_count; ++v) {
                // Sixteen bytes hold one element of the widest numeric type, a complex pair of
                // doubles, so a kernel that converts one element before testing the count
                // overwrites filler here. This test uses the plain form for all variants; the zero
                // count in the argument form is covered by the random test above, for the
                // contiguous variant.
                unsigned char target[16];
                std::memset(target, 0x5A, sizeof target);
                unsigned char source[16] = {};
                conv_plain_table[v][f][t](0, source, target);
                for (unsigned char b : target) ASSERT_EQ(b, 0x5A) << f << " " << t << " " << v;
            }
}

// Narrowing keeps the low bits: 300 becomes 300 - 256 = 44, 70000 becomes 70000 - 65536 = 4464,
// and -129 as one byte is 127. Widening a negative value extends the sign before the bits are read
// as unsigned, so -128 becomes 65536 - 128 = 65408 in two bytes. No integer case may raise invalid
// or overflow, even when the value does not fit.
TEST(ConvIntegerSources, RulesAndEdges) {
    // The float cases pin round-to-nearest with ties to even. Above 2^24 floats are 2 apart, so
    // 2^24 + 1 goes down to 16777216 and 2^24 + 3 goes up to 16777220. Just below 2^32 they are
    // 256 apart: 2^32 - 129 lies under the midpoint and gives 4294967040, while 2^32 - 128 is the
    // midpoint and goes to 2^32. Complex targets get an imaginary part of +0.0.
    check_cases({
        {val<i1>(-128), val<u1>(128), FL_NONE},
        {val<i1>(-128), val<u2>(65408), FL_NONE},
        {val<i1>(-128), val<i2>(-128), FL_NONE},
        {val<i1>(-128), val<u4>(uint32_t(P32 - 128)), FL_NONE},
        {val<i1>(-128), val<i4>(-128), FL_NONE},
        {val<i1>(-128), val<u8>(U64_MAX - 127), FL_NONE},
        {val<i1>(-128), val<i8>(-128), FL_NONE},
        {val<i1>(-128), val<f4>(-128.0f), FL_NONE},
        {val<i1>(-128), val<f8>(-128.0), FL_NONE},
        {val<i1>(-128), c4v(-128.0f, 0.0f), FL_NONE},
        {val<i1>(-128), c8v(-128.0, 0.0), FL_NONE},
        {val<i1>(-1), val<u2>(65535), FL_NONE},
        {val<i1>(-1), val<u4>(uint32_t(P32 - 1)), FL_NONE},
        {val<i1>(-1), val<u8>(U64_MAX), FL_NONE},
        {val<u1>(255), val<i1>(-1), FL_NONE},
        {val<u1>(255), val<u2>(255), FL_NONE},
        {val<u1>(255), val<i2>(255), FL_NONE},
        {val<u1>(255), val<u4>(255), FL_NONE},
        {val<u1>(255), val<i4>(255), FL_NONE},
        {val<u1>(255), val<u8>(255), FL_NONE},
        {val<u1>(255), val<i8>(255), FL_NONE},
        {val<u1>(255), val<f4>(255.0f), FL_NONE},
        {val<u1>(255), val<f8>(255.0), FL_NONE},
        {val<u1>(200), val<i1>(-56), FL_NONE},
        {val<u2>(65535), val<i2>(-1), FL_NONE},
        {val<i2>(-32768), val<u1>(0), FL_NONE},
        {val<i2>(-32768), val<i1>(0), FL_NONE},
        {val<i2>(-32768), val<u2>(32768), FL_NONE},
        {val<i2>(-32768), val<u4>(uint32_t(P32 - 32768)), FL_NONE},
        {val<i2>(-32768), val<i8>(-32768), FL_NONE},
        {val<i2>(300), val<u1>(44), FL_NONE},
        {val<i2>(300), val<i1>(44), FL_NONE},
        {val<i2>(200), val<i1>(-56), FL_NONE},
        {val<i2>(-1), val<u1>(255), FL_NONE},
        {val<i2>(-129), val<i1>(127), FL_NONE},
        {val<i2>(-129), val<u1>(127), FL_NONE},
        {val<i2>(-2), val<u4>(uint32_t(P32 - 2)), FL_NONE},
        {val<i4>(70000), val<i2>(4464), FL_NONE},
        {val<i4>(70000), val<u2>(4464), FL_NONE},
        {val<i4>(65537), val<u2>(1), FL_NONE},
        {val<i4>(-1), val<u2>(65535), FL_NONE},
        {val<i4>(-1), val<u8>(U64_MAX), FL_NONE},
        {val<i4>(INT32_MIN), val<u1>(0), FL_NONE},
        {val<i4>(INT32_MIN), val<i2>(0), FL_NONE},
        {val<i4>(INT32_MIN), val<u4>(uint32_t(P63 >> 32)), FL_NONE},
        {val<i4>(INT32_MIN), val<u8>(U64_MAX - (P32 / 2) + 1), FL_NONE},
        {val<i4>(INT32_MIN), val<f4>(-2147483648.0f), FL_NONE},
        {val<i4>(INT32_MIN), val<f8>(-2147483648.0), FL_NONE},
        {val<i4>(INT32_MAX), val<f4>(2147483648.0f), FL_NONE},
        {val<i4>(INT32_MAX), val<f8>(2147483647.0), FL_NONE},
        {val<i4>((1 << 24) + 1), val<f4>(16777216.0f), FL_NONE},
        {val<i4>((1 << 24) + 3), val<f4>(16777220.0f), FL_NONE},
        {val<i4>(-5), c4v(-5.0f, 0.0f), FL_NONE},
        {val<i4>(-5), c8v(-5.0, 0.0), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), val<i4>(-1), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), val<i2>(-1), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), val<i8>(int64_t(P32 - 1)), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), val<f4>(4294967296.0f), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), val<f8>(4294967295.0), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), c8v(4294967295.0, 0.0), FL_NONE},
        {val<u4>(uint32_t(P32 - 1)), c4v(4294967296.0f, 0.0f), FL_NONE},
        {val<u4>(uint32_t(P32 - 256)), val<f4>(4294967040.0f), FL_NONE},
        {val<u4>(uint32_t(P32 - 129)), val<f4>(4294967040.0f), FL_NONE},
        {val<u4>(uint32_t(P32 - 128)), val<f4>(4294967296.0f), FL_NONE},
    });
}

// One- and two-byte targets behave as if truncated to 32 bits first, then cut to their low bits:
// 300.7 gives 300 and then 44, and 1e10 gives INT32_MIN, whose low bytes are 0, with the invalid
// flag. A four-byte unsigned target goes through 64 bits instead, so 1e10 fits and leaves
// 10000000000 - 2 * 2^32 = 1410065408 with no flag.
TEST(ConvFloatSources, TruncationsThroughTheIntermediates) {
    // Exactly representable as a float, since 10^10 is a multiple of the float spacing of 1024 at
    // that size. The expected integers therefore need no rounding allowance.
    const float f1e10 = 1.0e10f;
    // The last cases probe the int32 limits. Range is judged after truncation, so -2147483648.9 is
    // still valid but -2147483649.0 is not. The float literal 2147483647.0f is already rounded to
    // 2^31 and hence out of range, whereas the double 2147483648.0 - 0.1 truncates to INT32_MAX.
    check_cases({
        {val<f4>(300.7f), val<u1>(44), FL_NONE},
        {val<f4>(300.7f), val<i1>(44), FL_NONE},
        {val<f4>(200.0f), val<i1>(-56), FL_NONE},
        {val<f4>(-1.0f), val<u2>(65535), FL_NONE},
        {val<f4>(-1.5f), val<u1>(255), FL_NONE},
        {val<f4>(-1.5f), val<i1>(-1), FL_NONE},
        {val<f4>(-1.5f), val<u2>(65535), FL_NONE},
        {val<f4>(-1.5f), val<i2>(-1), FL_NONE},
        {val<f4>(-1.5f), val<u4>(uint32_t(P32 - 1)), FL_NONE},
        {val<f4>(-1.5f), val<i4>(-1), FL_NONE},
        {val<f4>(-1.5f), val<i8>(-1), FL_NONE},
        {val<f4>(-1.5f), val<u8>(U64_MAX), FL_NONE},
        {val<f4>(f1e10), val<u1>(0), FL_INV},
        {val<f4>(f1e10), val<i1>(0), FL_INV},
        {val<f4>(f1e10), val<u2>(0), FL_INV},
        {val<f4>(f1e10), val<i2>(0), FL_INV},
        {val<f4>(f1e10), val<u4>(uint32_t(10000000000ull - 2 * P32)), FL_NONE},
        {val<f4>(f1e10), val<i4>(INT32_MIN), FL_INV},
        {val<f4>(f1e10), val<i8>(10000000000ll), FL_NONE},
        {val<f4>(3.0e9f), val<u4>(3000000000u), FL_NONE},
        {val<f4>(3.0e9f), val<i4>(INT32_MIN), FL_INV},
        {val<f4>(3.0e9f), val<u2>(0), FL_INV},
        {val<f4>(2147483647.0f), val<i4>(INT32_MIN), FL_INV},
        {val<f8>(2147483648.5), val<i4>(INT32_MIN), FL_INV},
        {val<f8>(2147483648.0 - 0.1), val<i4>(INT32_MAX), FL_NONE},
        {val<f8>(-2147483648.9), val<i4>(INT32_MIN), FL_NONE},
        {val<f8>(-2147483649.0), val<i4>(INT32_MIN), FL_INV},
    });
}

// An invalid truncation yields the minimum of the intermediate integer, and narrower targets keep
// its low bits. That is why NaN gives 0 for the one- and two-byte targets and for the unsigned
// four-byte one, but INT32_MIN or INT64_MIN for the signed wide ones.
TEST(ConvFloatSources, NanAndInfinities) {
    std::vector<s_case> cases;
    // The complex sources carry the NaN in the real part; the imaginary 1.0 must have no influence
    // on a real target.
    for (s_val nan : {val<f4>(f_nan), val<f8>(d_nan), c4v(f_nan, 1.0f), c8v(d_nan, 1.0)}) {
        cases.push_back({nan, val<u1>(0), FL_INV});
        cases.push_back({nan, val<i1>(0), FL_INV});
        cases.push_back({nan, val<u2>(0), FL_INV});
        cases.push_back({nan, val<i2>(0), FL_INV});
        cases.push_back({nan, val<u4>(0), FL_INV});
        cases.push_back({nan, val<i4>(INT32_MIN), FL_INV});
        cases.push_back({nan, val<i8>(INT64_MIN), FL_INV});
        cases.push_back({nan, val<u8>(P63), FL_INV});
    }
    // The two infinities differ for an unsigned 64-bit target. Negative infinity gives the plain
    // INT64_MIN pattern, P63. Positive infinity gives 0, which is what results when 2^63 is
    // subtracted first, the truncation fails with INT64_MIN and the top bit is then flipped back.
    cases.push_back({val<f8>(d_inf), val<u8>(0), FL_INV});
    cases.push_back({val<f8>(-d_inf), val<u8>(P63), FL_INV});
    cases.push_back({val<f4>(float(d_inf)), val<u8>(0), FL_INV});
    cases.push_back({val<f4>(float(-d_inf)), val<u8>(P63), FL_INV});
    cases.push_back({val<f8>(d_inf), val<i4>(INT32_MIN), FL_INV});
    cases.push_back({val<f8>(-d_inf), val<u1>(0), FL_INV});
    check_cases(cases);
}

// Values from 2^63 up to below 2^64 convert exactly, with 2^64 - 2048 being the largest double in
// that range. At 2^64 the result is 0 with the invalid flag. Negative values down to -2^63 wrap
// without a flag, so -1.5 gives U64_MAX; the next double below, -(2^63 + 2048), is invalid and
// gives P63.
TEST(ConvFloatSources, UnsignedRule) {
    check_cases({
        {val<f8>(1.8e19), val<u8>(18000000000000000000ull), FL_NONE},
        {val<f8>(9223372036854775808.0), val<u8>(P63), FL_NONE},
        {val<f8>(18446744073709549568.0), val<u8>(18446744073709549568ull), FL_NONE},
        {val<f8>(18446744073709551616.0), val<u8>(0), FL_INV},
        {val<f8>(-1.5), val<u8>(U64_MAX), FL_NONE},
        {val<f8>(-9223372036854775808.0), val<u8>(P63), FL_NONE},
        {val<f8>(-9223372036854777856.0), val<u8>(P63), FL_INV},
        {val<f4>(1.0e19f), val<u8>(9999999980506447872ull), FL_NONE},
        {val<f4>(2.0e19f), val<u8>(0), FL_INV},
        {c8v(1.8e19, -1.0), val<u8>(18000000000000000000ull), FL_NONE},
    });
}

// Doubles between 2^63 and 2^64 are 2048 apart, so P63 + 1025 lies one above the midpoint and must
// round up to P63 + 2048. A conversion that halves the value and loses its lowest bit would see an
// exact tie and round down to P63. By contrast, 2^53 + 1 is a true tie and goes to the even
// neighbour 2^53.
TEST(ConvWideIntegerSources, LowBitsAndRounding) {
    check_cases({
        {val<u8>(U64_MAX), val<f4>(18446744073709551616.0f), FL_NONE},
        {val<u8>(U64_MAX), val<f8>(18446744073709551616.0), FL_NONE},
        {val<u8>(P63 + 1025), val<f8>(9223372036854777856.0), FL_NONE},
        {val<u8>(P63 + 1025), c8v(9223372036854777856.0, 0.0), FL_NONE},
        {val<u8>(P63 - 1), val<f8>(9223372036854775808.0), FL_NONE},
        {val<u8>(P63), val<i8>(INT64_MIN), FL_NONE},
        {val<u8>(0x123456789abcdef0ull), val<u1>(0xf0), FL_NONE},
        {val<u8>(0x123456789abcdef0ull), val<i2>(int16_t(0xdef0)), FL_NONE},
        {val<u8>(0x123456789abcdef0ull), val<u4>(0x9abcdef0u), FL_NONE},
        {val<i8>((1ll << 53) + 1), val<f8>(9007199254740992.0), FL_NONE},
        {val<i8>(-1), val<u1>(255), FL_NONE},
        {val<i8>(-1), val<u2>(65535), FL_NONE},
        {val<i8>(-1), val<u4>(uint32_t(P32 - 1)), FL_NONE},
        {val<i8>(-1), val<u8>(U64_MAX), FL_NONE},
        {val<i8>(-3), c4v(-3.0f, 0.0f), FL_NONE},
        {val<i8>(INT64_MIN), val<f4>(-9223372036854775808.0f), FL_NONE},
    });
}

// Overflow is raised when a finite double is too large for a float, as with 1e39, but not when the
// source is already infinite. Tiny values become a zero that keeps its sign. Dropping the
// imaginary part must not look at it: a NaN there raises nothing when the real part goes to an
// integer.
TEST(ConvFloatSources, FloatingTargets) {
    // The two widths place the NaN payload 29 bits apart. Widening 0x7fa00001 shifts its mantissa
    // left by 29 and sets the quiet bit, giving 0x7ffc000020000000; narrowing 0x7ff4000000000000
    // shifts right and gives 0x7fe00000. Both count as operations on a signalling NaN, unlike a
    // move between real and complex of the same precision.
    check_cases({
        {val<f8>(1.0e39), val<f4>(float(d_inf)), FL_OVF},
        {val<f8>(d_inf), val<f4>(float(d_inf)), FL_NONE},
        {val<f8>(1.0e-50), val<f4>(0.0f), FL_NONE},
        {val<f8>(-1.0e-50), val<f4>(-0.0f), FL_NONE},
        {val<f8>(0.1), val<f4>(0.1f), FL_NONE},
        {val<f4>(0.1f), val<f8>(double(0.1f)), FL_NONE},
        {c4v(3.7f, 5.0f), val<i2>(3), FL_NONE},
        {c4v(3.7f, 5.0f), val<f8>(3.700000047683716), FL_NONE},
        {c4v(0.0f, 5.0f), val<u1>(0), FL_NONE},
        {c4v(0.0f, f_nan), val<i4>(0), FL_NONE},
        {c8v(1.0e300, 1.0e-300), c4v(float(d_inf), 0.0f), FL_OVF},
        {c4v(1.5f, -2.5f), c8v(1.5, -2.5), FL_NONE},
        {c8v(1.5, -2.5), c4v(1.5f, -2.5f), FL_NONE},
        {val<f4>(-2.5f), c4v(-2.5f, 0.0f), FL_NONE},
        {val<f8>(-2.5), c4v(-2.5f, 0.0f), FL_NONE},
        {val<f4>(-2.5f), c8v(-2.5, 0.0), FL_NONE},
        {val<f8>(d_nan), c4v(f_nan, 0.0f), FL_NONE},
        // Moves without conversion keep a signalling NaN and -0.0 as they are.
        {val<f4>(f_snan), c4v(f_snan, 0.0f), FL_NONE},
        {c4v(f_snan, 1.0f), val<f4>(f_snan), FL_NONE},
        {c4v(-0.0f, 1.0f), val<f4>(-0.0f), FL_NONE},
        {c8v(-0.0, 1.0), val<f8>(-0.0), FL_NONE},
        // Widening quiets a signalling NaN and raises invalid-operation.
        {val<f4>(f_snan), val<f8>(std::bit_cast<double>(0x7ffc000020000000ull)), FL_INV},
        {val<f8>(std::bit_cast<double>(0x7ff4000000000000ull)), val<f4>(std::bit_cast<float>(0x7fe00000u)),
         FL_INV},
    });
}

// Same-type conversion has to be a copy of bits. Passing the value through floating-point
// arithmetic could quiet the signalling NaNs, which would change the bytes and raise the invalid
// flag.
TEST(ConvIdentity, BitsUnchanged) {
    check_cases({
        {val<f4>(f_snan), val<f4>(f_snan), FL_NONE},
        {val<f8>(-0.0), val<f8>(-0.0), FL_NONE},
        {val<f8>(std::bit_cast<double>(0x7ff0000000000123ull)), val<f8>(std::bit_cast<double>(0x7ff0000000000123ull)),
         FL_NONE},
        {c4v(f_snan, -0.0f), c4v(f_snan, -0.0f), FL_NONE},
        {c8v(-0.0, d_nan), c8v(-0.0, d_nan), FL_NONE},
        {val<u8>(U64_MAX), val<u8>(U64_MAX), FL_NONE},
        {val<i1>(-7), val<i1>(-7), FL_NONE},
        {val<u2>(0xbeef), val<u2>(0xbeef), FL_NONE},
        {val<i4>(-123456), val<i4>(-123456), FL_NONE},
    });
}

// Every numeric pair, a spread of source values and several counts: all variants and both
// forms agree with the contiguous kernel_args form.
TEST(ConvTable, VariantsAgreeForAllNumericPairs) {
    // Each word is read differently by each source type, which uses its lowest bytes. 0x3fc00000
    // is 1.5 as a float, a tiny subnormal as a double and 0 as a single byte; 0x43e0000000000000
    // is 2^63 as a double. Values that matter for one type thus serve as ordinary data for the
    // others.
    const std::vector<uint64_t> patterns = {0,
                                            1,
                                            0xff,
                                            0x80,
                                            0x7fff,
                                            0x8000,
                                            0xffffffff,
                                            0x80000000,
                                            0x7f7fffff,
                                            0x7fc00000,
                                            0xff800000,
                                            0x3fc00000,
                                            0xbfc00000,
                                            0x4f000000,
                                            0x3ff8000000000000,
                                            0xc1e0000000000000,
                                            0x7ff8000000000000,
                                            0xfff0000000000000,
                                            0x43e0000000000000,
                                            0x8000000000000000,
                                            0xffffffffffffffff,
                                            0x123456789abcdef0};
    for (int f = 0; f < STRING; ++f)
        for (int t = 0; t < STRING; ++t)
            for (int64_t n : {1, 2, 5}) {
                const size_t fs = esize(f);
                std::vector<unsigned char> source;
                // Steps through the patterns in separate groups of n and drops an incomplete last
                // group. With 22 patterns and n = 5 the final two are skipped, but n = 1 and n = 2
                // reach all of them.
                for (size_t p = 0; p + static_cast<size_t>(n) <= patterns.size(); p += static_cast<size_t>(n)) {
                    source.clear();
                    for (int64_t k = 0; k < n; ++k) {
                        unsigned char e[16];
                        const uint64_t w = patterns[p + static_cast<size_t>(k)];
                        std::memcpy(e, &w, 8);
                        // The word is repeated to fill sixteen bytes, so a complex double gets the
                        // same value in both parts, while narrower types take only the first fs
                        // bytes.
                        std::memcpy(e + 8, &w, 8);
                        source.insert(source.end(), e, e + fs);
                    }
                    const auto reference = run_conversion(f, t, conv_contiguous, false, source, n);
                    for (int v = 0; v < conv_variant_count; ++v)
                        for (bool plain : {false, true})
                            ASSERT_EQ(run_conversion(f, t, v, plain, source, n), reference)
                                << f << " -> " << t << " variant " << v << " n " << n;
                }
            }
}

// Only agreement is tested here, in value and in the invalid flag, not the result itself. The
// inputs sit on both sides of the 32- and 64-bit limits: 2147483648.0 is too large for 32 bits but
// fine for 64, and 9223372036854774784.0, which is 2^63 - 1024, is the largest double that still
// fits a signed 64-bit integer.
TEST(FloatToInt, HardwareAndPortableTruncationsAgree) {
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        0.9,
                                        -0.9,
                                        2147483647.9,
                                        2147483648.0,
                                        -2147483648.9,
                                        -2147483649.0,
                                        9223372036854774784.0,
                                        9223372036854775808.0,
                                        -9223372036854775808.0,
                                        -9223372036854777856.0,
                                        d_inf,
                                        -d_inf,
                                        d_nan,
                                        1e300,
                                        -1e-300};
    for (double x : values) {
        // Each of the four calls needs its own clear. Without it, an invalid flag from the first
        // truncation would still be set when the second is read, and a helper that fails to raise
        // it would go unnoticed.
        std::feclearexcept(FE_ALL_EXCEPT);
        const int32_t a = trunc32(x);
        const int fa = std::fetestexcept(FE_INVALID);
        std::feclearexcept(FE_ALL_EXCEPT);
        const int32_t b = trunc32_portable(x);
        const int fb = std::fetestexcept(FE_INVALID);
        EXPECT_EQ(a, b) << x;
        EXPECT_EQ(fa, fb) << x;
        std::feclearexcept(FE_ALL_EXCEPT);
        const int64_t c = trunc64(x);
        const int fc = std::fetestexcept(FE_INVALID);
        std::feclearexcept(FE_ALL_EXCEPT);
        const int64_t d = trunc64_portable(x);
        const int fd = std::fetestexcept(FE_INVALID);
        EXPECT_EQ(c, d) << x;
        EXPECT_EQ(fc, fd) << x;
    }
}

}  // namespace
}  // namespace tl::test
