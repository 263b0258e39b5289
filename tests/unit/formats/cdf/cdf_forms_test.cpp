// The Huffman codings, the VAX encodings and multi-file CDFs.
#include "formats/cdf/cdf_compress.h"
#include "formats/cdf/cdf_encoding.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf/cdf_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tl::cdf {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Bytes of every value of a type, so that a conversion that loses anything shows; for the real
// types, values each form holds exactly (VAX has no NaN, infinity or subnormal).
std::vector<uint8_t> sample_values(int32_t type, int64_t n, uint32_t seed) {
    const int32_t size = type_size(type);
    std::vector<uint8_t> out(size_t(n * size));
    std::mt19937 random(seed);
    for (int64_t i = 0; i < n; ++i) {
        uint8_t* p = out.data() + i * size;
        const double x = (double(random() % 20001) - 10000.0) / 64.0 * std::pow(10.0, double(random() % 21) - 10.0);
        if (type == CDF_REAL4 || type == CDF_FLOAT) {
            const float f = float(x);
            std::memcpy(p, &f, 4);
        } else if (type == CDF_REAL8 || type == CDF_DOUBLE || type == CDF_EPOCH || type == CDF_EPOCH16) {
            for (int32_t k = 0; k < size; k += 8) {
                const double d = x + k;
                std::memcpy(p + k, &d, 8);
            }
        } else {
            for (int32_t k = 0; k < size; ++k) p[k] = uint8_t(random());
        }
    }
    return out;
}

struct s_form_case {
    int32_t compression;  // of the variable, or with `whole` of the file
    bool whole;
    int32_t encoding;
    int32_t type;
    bool rec_vary;
};

std::string form_name(const ::testing::TestParamInfo<s_form_case>& info) {
    const s_form_case& c = info.param;
    return "c" + std::to_string(c.compression) + (c.whole ? "file" : "var") + "_e" + std::to_string(c.encoding) +
           "_t" + std::to_string(c.type) + (c.rec_vary ? "_rv" : "_nrv");
}

class FormRoundTrip : public ::testing::TestWithParam<s_form_case> {};

// Written, closed, reopened: the same values, the same settings; then a record appended after
// reopening, and the variable read again.
TEST_P(FormRoundTrip, ValuesComeBack) {
    const s_form_case c = GetParam();
    const std::string path = scratch("form");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    ASSERT_EQ(f->set_encoding(c.encoding), CDF_OK);
    const std::vector<int32_t> dims{5, 3};
    int32_t num = -1;
    ASSERT_EQ(f->create_var(true, "v", c.type, 1, 2, dims.data(), c.rec_vary, nullptr, num), CDF_OK);
    if (c.whole) {
        ASSERT_EQ(f->set_compression(c.compression, 6), CDF_OK);
    } else if (c.compression) {
        ASSERT_EQ(f->set_var_compression(true, num, c.compression, 6), CDF_OK);
    }
    const int32_t records = c.rec_vary ? 40 : 1;
    const std::vector<uint8_t> data = sample_values(c.type, 15 * records, uint32_t(c.type * 31 + c.encoding));
    ASSERT_EQ(f->put_hyper(true, num, whole(dims, 0, records), data.data()), CDF_OK);
    int32_t attr;
    ASSERT_EQ(f->create_attr("a", GLOBAL_SCOPE, attr), CDF_OK);
    const std::vector<uint8_t> entry = sample_values(c.type, 3, 5);
    ASSERT_EQ(f->put_entry(attr, false, 0, c.type, 3, entry.data()), CDF_OK);
    ASSERT_EQ(f->close(), CDF_OK);
    f.reset();
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<c_cdf_file> g;
        ASSERT_EQ(c_cdf_file::open(path, g), CDF_OK);
        EXPECT_EQ(g->encoding(), c.encoding);
        const int32_t compression = c.whole ? g->compression() : g->variable(true, 0)->compression;
        EXPECT_EQ(compression, c.compression);
        std::vector<uint8_t> back(data.size());
        ASSERT_EQ(g->get_hyper(true, 0, whole(dims, 0, records), back.data()), CDF_OK);
        EXPECT_EQ(back, data);
        const s_entry* e = g->entry(0, false, 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->value, entry);
        if (pass == 0 && c.rec_vary) {
            // One more record, after the others.
            ASSERT_EQ(g->put_hyper(true, 0, whole(dims, records, 1), data.data()), CDF_OK);
            ASSERT_EQ(g->close(), CDF_OK);
        } else if (pass == 1 && c.rec_vary) {
            std::vector<uint8_t> last(size_t(15 * type_size(c.type)));
            ASSERT_EQ(g->get_hyper(true, 0, whole(dims, records, 1), last.data()), CDF_OK);
            EXPECT_TRUE(std::equal(last.begin(), last.end(), data.begin()));
            g->close();
        } else {
            g->close();
        }
    }
    unlink(path.c_str());
}

std::vector<s_form_case> form_cases() {
    std::vector<s_form_case> out;
    const int32_t types[] = {CDF_INT1, CDF_INT2, CDF_UINT4, CDF_INT8, CDF_REAL4, CDF_REAL8, CDF_EPOCH16, CDF_CHAR};
    // Each compression, of a variable and of the whole file, over the types, with and without
    // record variance.
    for (int32_t kind : {RLE_COMPRESSION, HUFF_COMPRESSION, AHUFF_COMPRESSION, GZIP_COMPRESSION})
        for (bool whole : {false, true})
            for (int32_t type : types) out.push_back({kind, whole, IBMPC_ENCODING, type, type != CDF_INT8});
    // Each VAX encoding over the types, uncompressed and compressed.
    for (int32_t encoding : {3, 14, 15})
        for (int32_t type : {CDF_INT2, CDF_INT4, CDF_REAL4, CDF_FLOAT, CDF_REAL8, CDF_DOUBLE, CDF_EPOCH, CDF_EPOCH16,
                             CDF_TIME_TT2000})
            for (bool rec_vary : {true, false}) {
                out.push_back({NO_COMPRESSION, false, encoding, type, rec_vary});
                out.push_back({HUFF_COMPRESSION, false, encoding, type, rec_vary});
            }
    out.push_back({AHUFF_COMPRESSION, true, 15, CDF_REAL8, true});
    return out;
}

INSTANTIATE_TEST_SUITE_P(CompressionsAndEncodings, FormRoundTrip, ::testing::ValuesIn(form_cases()), form_name);

// ---- the Huffman codings as streams

std::vector<uint8_t> pack(int32_t kind, const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(compress_block(kind, 0, plain.data(), plain.size(), out));
    return out;
}

bool unpack(int32_t kind, const std::vector<uint8_t>& packed, uint64_t expected, std::vector<uint8_t>& out) {
    out.assign(size_t(expected), 0xEE);
    return expand_block_into(kind, packed.data(), packed.size(), out.data(), expected);
}

// Inputs that test the tables: empty, one byte value, every byte value, long runs, and over
// 32768 bytes (the adaptive tree halves its weights).
TEST(CdfHuffman, BothCodingsRoundTripAwkwardInputs) {
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back({});
    inputs.push_back(std::vector<uint8_t>(1000, 7));
    inputs.push_back(std::vector<uint8_t>(1, 0));
    std::vector<uint8_t> all(256 * 3);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i);
    inputs.push_back(all);
    std::vector<uint8_t> skewed(200000);
    for (uint8_t& b : skewed) b = uint8_t(random() % 100 < 97 ? random() % 3 : random());
    inputs.push_back(skewed);
    std::vector<uint8_t> noise(70000);
    for (uint8_t& b : noise) b = uint8_t(random());
    inputs.push_back(noise);
    for (int32_t kind : {HUFF_COMPRESSION, AHUFF_COMPRESSION}) {
        for (const std::vector<uint8_t>& in : inputs) {
            const std::vector<uint8_t> packed = pack(kind, in);
            std::vector<uint8_t> out;
            ASSERT_TRUE(unpack(kind, packed, in.size(), out)) << kind << " size " << in.size();
            EXPECT_EQ(out, in);
            // The declared size is a bound both ways.
            EXPECT_FALSE(unpack(kind, packed, in.size() + 1, out));
            if (!in.empty()) {
                EXPECT_FALSE(unpack(kind, packed, in.size() - 1, out));
            }
        }
        // A skewed input shrinks.
        EXPECT_LT(pack(kind, skewed).size(), skewed.size() / 3);
    }
}

// The adaptive coding's streams stay the ones it wrote before its decoder read codes through a
// table of the tree's top levels: inputs whose alphabet shifts (the top of the tree changes),
// weights like a Fibonacci series (the deepest trees), and a ramp of floats, each with the digest
// (FNV-1a) of its stream, and read back.
TEST(CdfHuffman, AdaptiveStreamsKeepTheirBytes) {
    std::mt19937 random(29);
    std::vector<uint8_t> phases;
    phases.insert(phases.end(), 20000, 'a');
    for (int i = 0; i < 60000; ++i) phases.push_back(uint8_t(random()));
    for (int i = 0; i < 50000; ++i) phases.push_back(uint8_t(i % 2 ? 'x' : 'y'));
    for (int i = 0; i < 70001; ++i) phases.push_back(uint8_t(100 + random() % 7));
    std::vector<uint8_t> deep;
    uint64_t f0 = 1, f1 = 1;
    for (int s = 0; s < 22; ++s) {
        for (uint64_t k = 0; k < f1 && deep.size() < 120000; ++k) deep.push_back(uint8_t(s));
        const uint64_t f2 = f0 + f1;
        f0 = f1;
        f1 = f2;
    }
    for (size_t i = deep.size() - 1; i > 0; --i) std::swap(deep[i], deep[random() % (i + 1)]);
    std::vector<uint8_t> ramp(4 * 50001);
    for (size_t i = 0; i < ramp.size() / 4; ++i) {
        const float v = float(i) * 0.25f;
        std::memcpy(ramp.data() + 4 * i, &v, 4);
    }
    const struct {
        const std::vector<uint8_t>& plain;
        size_t packed_size;
        uint64_t digest;
    } cases[] = {{phases, 111485, 0xaa905bc0f53ade71ull},
                 {deep, 24604, 0x76ed7a5c0dfeaa61ull},
                 {ramp, 133794, 0xd48cb6a62f1ddcdaull}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> packed = pack(AHUFF_COMPRESSION, c.plain);
        uint64_t digest = 14695981039346656037ull;
        for (uint8_t b : packed) digest = (digest ^ b) * 1099511628211ull;
        EXPECT_EQ(packed.size(), c.packed_size) << c.plain.size();
        EXPECT_EQ(digest, c.digest) << c.plain.size();
        std::vector<uint8_t> out;
        ASSERT_TRUE(unpack(AHUFF_COMPRESSION, packed, c.plain.size(), out)) << c.plain.size();
        EXPECT_EQ(out, c.plain);
    }
}

// The static coding's table: a single byte value, and the gaps a run goes on over.
TEST(CdfHuffman, StaticTableLayout) {
    // Only 'A': counts run from 65 to 65 (10: counts up to 255 stay as they are), then the end
    // mark 0.
    const std::vector<uint8_t> packed = pack(HUFF_COMPRESSION, std::vector<uint8_t>(10, 'A'));
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(packed[0], 65);
    EXPECT_EQ(packed[1], 65);
    EXPECT_EQ(packed[2], 10);
    EXPECT_EQ(packed[3], 0);
    // Counts past 255 are scaled: 1000 of one byte and 3 of another become 250 and 1.
    std::vector<uint8_t> many(1003, 'B');
    std::fill(many.begin() + 1000, many.end(), 'C');
    const std::vector<uint8_t> scaled = pack(HUFF_COMPRESSION, many);
    EXPECT_EQ(std::vector<uint8_t>(scaled.begin(), scaled.begin() + 5), (std::vector<uint8_t>{'B', 'C', 250, 1, 0}));
    // Bytes 1 and 4 (a gap of two zero counts) make one run, 1 .. 4.
    const std::vector<uint8_t> joined = pack(HUFF_COMPRESSION, {1, 4});
    EXPECT_EQ(std::vector<uint8_t>(joined.begin(), joined.begin() + 7), (std::vector<uint8_t>{1, 4, 1, 0, 0, 1, 0}));
    // Bytes 1 and 9 (seven zero counts between) make two runs.
    const std::vector<uint8_t> apart = pack(HUFF_COMPRESSION, {1, 9});
    EXPECT_EQ(std::vector<uint8_t>(apart.begin(), apart.begin() + 7), (std::vector<uint8_t>{1, 1, 1, 9, 9, 1, 0}));
}

// Damaged streams are refused, never read past their ends (ASan watches), and never give more
// than the declared size.
TEST(CdfHuffman, DamagedStreamsAreRefused) {
    std::vector<uint8_t> plain(5000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t((i * i) % 37);
    for (int32_t kind : {HUFF_COMPRESSION, AHUFF_COMPRESSION}) {
        const std::vector<uint8_t> packed = pack(kind, plain);
        std::vector<uint8_t> out;
        for (size_t n = 0; n + 1 < packed.size(); ++n) {
            const std::vector<uint8_t> cut(packed.begin(), packed.begin() + long(n));
            EXPECT_FALSE(unpack(kind, cut, plain.size(), out)) << kind << " cut at " << n;
        }
        std::mt19937 random(11);
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> bad = packed;
            bad[random() % bad.size()] ^= uint8_t(1 + random() % 255);
            if (unpack(kind, bad, plain.size(), out)) {
                EXPECT_EQ(out.size(), plain.size());
            }
        }
    }
    // Large blocks, decoded through tables: cut and flipped too.
    std::vector<uint8_t> large(150000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t((i * 7919) % 253 % (1 + i % 64));
    std::mt19937 random(13);
    for (int32_t kind : {HUFF_COMPRESSION, AHUFF_COMPRESSION}) {
        const std::vector<uint8_t> packed = pack(kind, large);
        std::vector<uint8_t> out;
        for (int round = 0; round < 20; ++round) {
            const std::vector<uint8_t> cut(packed.begin(), packed.begin() + long(random() % (packed.size() - 1)));
            EXPECT_FALSE(unpack(kind, cut, large.size(), out));
        }
        for (int round = 0; round < 100; ++round) {
            std::vector<uint8_t> bad = packed;
            bad[random() % bad.size()] ^= uint8_t(1 + random() % 255);
            unpack(kind, bad, large.size(), out);
        }
    }
    std::vector<uint8_t> out;
    // A table whose run ends before it starts; one with no counts at all (no tree).
    EXPECT_FALSE(unpack(HUFF_COMPRESSION, {9, 3, 1, 1, 1, 0, 0, 0}, 1, out));
    EXPECT_FALSE(unpack(HUFF_COMPRESSION, {0, 0, 0, 0, 0xff}, 1, out));
    // The adaptive coding: an escape sending a byte already in the tree. At the start the escape
    // is 1; once 'A' came, it is 00: 1 01000001, then 00 01000001 sends 'A' as new again.
    EXPECT_FALSE(unpack(AHUFF_COMPRESSION, {0xA0, 0x88, 0x20}, 2, out));
}

// ---- VAX forms

struct s_vax_case {
    double value;
    uint8_t f[4], d[8], g[8];
};

// Bit patterns from the forms' description: 1.0 is 0.1 x 2^1 (exponent 129, or 1025 for G).
TEST(CdfVax, KnownPatterns) {
    const s_vax_case cases[] = {
        {1.0, {0x80, 0x40, 0, 0}, {0x80, 0x40, 0, 0, 0, 0, 0, 0}, {0x10, 0x40, 0, 0, 0, 0, 0, 0}},
        {-2.5, {0x20, 0xC1, 0, 0}, {0x20, 0xC1, 0, 0, 0, 0, 0, 0}, {0x24, 0xC0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0.15625, {0x20, 0x3F, 0, 0}, {0x20, 0x3F, 0, 0, 0, 0, 0, 0}, {0xE4, 0x3F, 0, 0, 0, 0, 0, 0}},
    };
    for (const s_vax_case& c : cases) {
        uint8_t f[4], d[8], g[8];
        float_to_vax_f(float(c.value), f);
        double_to_vax_d(c.value, d);
        double_to_vax_g(c.value, g);
        EXPECT_EQ(std::memcmp(f, c.f, 4), 0) << c.value;
        EXPECT_EQ(std::memcmp(d, c.d, 8), 0) << c.value;
        EXPECT_EQ(std::memcmp(g, c.g, 8), 0) << c.value;
        EXPECT_EQ(vax_f_to_float(c.f), float(c.value));
        EXPECT_EQ(vax_d_to_double(c.d), c.value);
        EXPECT_EQ(vax_g_to_double(c.g), c.value);
    }
}

// Out of range, NaN, infinities, -0 and values below the smallest, as written; what reads back.
TEST(CdfVax, OutOfRangeAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const float f_max = std::ldexp(float(1 - std::ldexp(1.0, -24)), 127);
    const double d_max = std::ldexp(1 - std::ldexp(1.0, -56), 127), g_max = std::ldexp(1 - std::ldexp(1.0, -53), 1023);
    uint8_t b[8];
    // Beyond the range: the largest value with the sign.
    float_to_vax_f(3e38f, b);
    EXPECT_EQ(vax_f_to_float(b), f_max);
    float_to_vax_f(-3e38f, b);
    EXPECT_EQ(vax_f_to_float(b), -f_max);
    double_to_vax_d(1e300, b);
    EXPECT_EQ(vax_d_to_double(b), std::ldexp(1.0, 127));  // d_max rounds up to 2^127 in a double
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0x7F);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(b[i], 0xFF);
    (void)d_max;
    double_to_vax_g(-std::numeric_limits<double>::max(), b);
    EXPECT_EQ(vax_g_to_double(b), -g_max);
    // NaN and infinities: the reserved operand (sign set, exponent 0), which reads as NaN.
    for (double x : {nan, inf, -inf}) {
        float_to_vax_f(float(x), b);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0, 0x80, 0, 0}));
        EXPECT_TRUE(std::isnan(vax_f_to_float(b)));
        double_to_vax_d(x, b);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0, 0x80, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(std::isnan(vax_d_to_double(b)));
        double_to_vax_g(x, b);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0, 0x80, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(std::isnan(vax_g_to_double(b)));
    }
    // A reserved operand with fraction bits is NaN too; exponent 0 without the sign is 0.
    const uint8_t dirty_reserved[4] = {0x7F, 0x80, 0x12, 0x34}, dirty_zero[4] = {0x7F, 0x00, 0x12, 0x34};
    EXPECT_TRUE(std::isnan(vax_f_to_float(dirty_reserved)));
    EXPECT_EQ(vax_f_to_float(dirty_zero), 0.0f);
    // -0.0 is written as 0 (never as the reserved operand).
    double_to_vax_d(-0.0, b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(8, 0));
    // Below the smallest value 2^-128 (2^-1024 for G): the nearer of it and 0, 0 on a tie.
    const double small_d = std::ldexp(1.0, -128), small_g = std::ldexp(1.0, -1024);
    for (const auto& [x, expect] : {std::pair{small_d * 0.75, small_d}, std::pair{small_d * 0.5, 0.0},
                                    std::pair{small_d * 0.25, 0.0}, std::pair{-small_d * 0.75, -small_d}}) {
        double_to_vax_d(x, b);
        EXPECT_EQ(vax_d_to_double(b), expect) << x;
    }
    double_to_vax_g(small_g * 0.6, b);
    EXPECT_EQ(vax_g_to_double(b), small_g);
    double_to_vax_g(std::numeric_limits<double>::denorm_min(), b);
    EXPECT_EQ(vax_g_to_double(b), 0.0);
    float_to_vax_f(std::numeric_limits<float>::denorm_min(), b);
    EXPECT_EQ(vax_f_to_float(b), 0.0f);
}

// Reading rounds to nearest, ties to even: D's 56-bit fractions into doubles, and the smallest
// F and G values into subnormal floats and doubles.
TEST(CdfVax, ReadingRoundsToNearestEven) {
    // D of 0.1 x 2^1 with fraction bits 5, 4 and 12 in its last places: 1 + 5, 4, 12 x 2^-55.
    const uint8_t up[8] = {0x80, 0x40, 0, 0, 0, 0, 0x05, 0}, tie_down[8] = {0x80, 0x40, 0, 0, 0, 0, 0x04, 0},
                  tie_up[8] = {0x80, 0x40, 0, 0, 0, 0, 0x0C, 0};
    EXPECT_EQ(vax_d_to_double(up), 1 + std::ldexp(1.0, -52));
    EXPECT_EQ(vax_d_to_double(tie_down), 1.0);
    EXPECT_EQ(vax_d_to_double(tie_up), 1 + std::ldexp(1.0, -51));
    // F's exponent 1 with fraction 1: (2^23 + 1) x 2^-151, a quarter step above a subnormal float.
    const uint8_t f_small[4] = {0x80, 0x00, 0x01, 0x00};
    EXPECT_EQ(vax_f_to_float(f_small), std::ldexp(1.0f, -128));
    // G's exponent 1 with its last fraction bits 11: (2^52 + 3) x 2^-1077 rounds up to 2^-1074 steps.
    const uint8_t g_small[8] = {0x10, 0x00, 0, 0, 0, 0, 0x03, 0};
    EXPECT_EQ(vax_g_to_double(g_small), std::ldexp(1.0, -1024) + std::ldexp(1.0, -1074));
}

// The encodings converting whole element runs: integers stay little-endian, reals per form.
TEST(CdfVax, ElementRunsPerType) {
    int32_t ints[2] = {70000, -2};
    to_file_form(3, CDF_INT4, 2, ints);
    EXPECT_EQ(ints[0], 70000);
    double epoch16[2] = {1.0, -2.5};
    to_file_form(15, CDF_EPOCH16, 1, epoch16);
    uint8_t expect[16] = {0x10, 0x40, 0, 0, 0, 0, 0, 0, 0x24, 0xC0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(epoch16, expect, 16), 0);
    to_host_form(15, CDF_EPOCH16, 1, epoch16);
    EXPECT_EQ(epoch16[0], 1.0);
    EXPECT_EQ(epoch16[1], -2.5);
    EXPECT_FALSE(encoding_is_host_form(3));
    EXPECT_TRUE(encoding_is_host_form(16));
}

// ---- multi-file CDFs

// Created, reopened, extended, a variable deleted, the file deleted: every variable file goes.
TEST(CdfMultiFile, CreatedReopenedExtendedDeleted) {
    const std::string path = scratch("multi");
    const std::string z0 = c_cdf_file::variable_file_name(path, true, 0), z1 = c_cdf_file::variable_file_name(path, true, 1),
                      r0 = c_cdf_file::variable_file_name(path, false, 0);
    EXPECT_EQ(z0.substr(z0.size() - 3), ".z0");
    EXPECT_EQ(c_cdf_file::variable_file_name("X.CDF", false, 12), "X.V12");
    {
        std::unique_ptr<c_cdf_file> f;
        const int32_t rdims[1] = {2};
        ASSERT_EQ(c_cdf_file::create(path, 1, rdims, f), CDF_OK);
        ASSERT_EQ(f->set_format(MULTI_FILE), CDF_OK);
        ASSERT_EQ(f->set_encoding(1), CDF_OK);
        EXPECT_EQ(f->set_compression(GZIP_COMPRESSION, 5), CANNOT_COMPRESS);
        int32_t a, b, r;
        const int32_t dims[1] = {3};
        ASSERT_EQ(f->create_var(true, "a", CDF_INT2, 1, 1, dims, true, nullptr, a), CDF_OK);
        ASSERT_EQ(f->create_var(true, "b", CDF_REAL8, 1, 0, nullptr, true, nullptr, b), CDF_OK);
        ASSERT_EQ(f->create_var(false, "r", CDF_INT4, 1, 0, nullptr, false, nullptr, r), CDF_OK);
        EXPECT_EQ(f->set_var_compression(true, a, RLE_COMPRESSION, 0), CANNOT_COMPRESS);
        const int16_t av[6] = {1, 2, 3, 4, 5, 6};
        ASSERT_EQ(f->put_hyper(true, a, whole({3}, 0, 2), av), CDF_OK);
        const double bv = 2.5;
        ASSERT_EQ(f->put_hyper(true, b, whole({}, 3, 1), &bv), CDF_OK);
        const int32_t rv[2] = {7, 8};
        ASSERT_EQ(f->put_hyper(false, r, whole({2}), rv), CDF_OK);
        ASSERT_EQ(f->close(), CDF_OK);
    }
    ASSERT_TRUE(exists(z0) && exists(z1) && exists(r0));
    struct stat st;
    ASSERT_EQ(stat(z0.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 12);  // two records of three INT2, nothing else
    ASSERT_EQ(stat(z1.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);  // records 0 .. 3, the first three the pad value
    FILE* in = fopen(z0.c_str(), "rb");
    uint8_t raw[4];
    ASSERT_EQ(fread(raw, 1, 4, in), 4u);
    fclose(in);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 4), (std::vector<uint8_t>{0, 1, 0, 2}));  // big-endian
    {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::open(path, f), CDF_OK);
        EXPECT_EQ(f->format(), MULTI_FILE);
        EXPECT_EQ(f->encoding(), 1);
        int16_t av[6];
        ASSERT_EQ(f->get_hyper(true, 0, whole({3}, 0, 2), av), CDF_OK);
        EXPECT_EQ(av[5], 6);
        double bv[4];
        ASSERT_EQ(f->get_hyper(true, 1, whole({}, 0, 4), bv), CDF_OK);
        EXPECT_EQ(bv[0], -1e30);
        EXPECT_EQ(bv[3], 2.5);
        int32_t rv[2];
        ASSERT_EQ(f->get_hyper(false, 0, whole({2}), rv), CDF_OK);
        EXPECT_EQ(rv[1], 8);
        // Extended, and the first zVariable deleted: its file now holds what was z1.
        const int16_t more[3] = {7, 8, 9};
        ASSERT_EQ(f->put_hyper(true, 0, whole({3}, 2, 1), more), CDF_OK);
        ASSERT_EQ(f->put_hyper(true, 1, whole({}, 5, 1), &bv[3]), CDF_OK);
        ASSERT_EQ(f->delete_var(true, 0), CDF_OK);
        ASSERT_EQ(f->close(), CDF_OK);
    }
    EXPECT_FALSE(exists(z1));
    {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::open(path, f), CDF_OK);
        ASSERT_EQ(f->num_vars(true), 1);
        EXPECT_EQ(f->variable(true, 0)->name, "b");
        EXPECT_EQ(f->variable(true, 0)->max_rec, 5);
        double b5;
        ASSERT_EQ(f->get_hyper(true, 0, whole({}, 5, 1), &b5), CDF_OK);
        EXPECT_EQ(b5, 2.5);
        ASSERT_EQ(f->remove(), CDF_OK);
    }
    EXPECT_FALSE(exists(path) || exists(z0) || exists(r0));
}

// A variable file missing, cut short or replaced by a directory: the CDF is refused; one that
// is longer than its records (room allocated ahead) is read.
TEST(CdfMultiFile, DamagedOrMissingVariableFiles) {
    const std::string path = scratch("multi_bad");
    const std::string z0 = c_cdf_file::variable_file_name(path, true, 0);
    const auto make = [&] {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
        ASSERT_EQ(f->set_format(MULTI_FILE), CDF_OK);
        int32_t a;
        const int32_t dims[1] = {4};
        ASSERT_EQ(f->create_var(true, "a", CDF_REAL4, 1, 1, dims, true, nullptr, a), CDF_OK);
        const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(f->put_hyper(true, a, whole({4}, 0, 2), v), CDF_OK);
        ASSERT_EQ(f->close(), CDF_OK);
    };
    std::unique_ptr<c_cdf_file> f;
    make();
    // The refusal names the variable file and what is wrong with it.
    std::string fault;
    ASSERT_EQ(truncate(z0.c_str(), 31), 0);
    EXPECT_EQ(c_cdf_file::open(path, f, &fault), VAR_READ_ERROR);
    EXPECT_EQ(fault, "variable file " + z0 + ": shorter than its records");
    unlink(z0.c_str());
    EXPECT_EQ(c_cdf_file::open(path, f, &fault), VAR_READ_ERROR);
    EXPECT_EQ(fault, "variable file " + z0 + ": No such file or directory");
    ASSERT_EQ(mkdir(z0.c_str(), 0700), 0);
    EXPECT_EQ(c_cdf_file::open(path, f, &fault), VAR_READ_ERROR);
    EXPECT_EQ(fault, "variable file " + z0 + ": not a regular file");
    rmdir(z0.c_str());
    unlink(path.c_str());
    make();
    ASSERT_EQ(truncate(z0.c_str(), 64), 0);
    ASSERT_EQ(c_cdf_file::open(path, f), CDF_OK);
    float v[8];
    ASSERT_EQ(f->get_hyper(true, 0, whole({4}, 0, 2), v), CDF_OK);
    EXPECT_EQ(v[7], 8.0f);
    EXPECT_EQ(f->variable(true, 0)->max_rec, 1);
    ASSERT_EQ(f->remove(), CDF_OK);
    EXPECT_FALSE(exists(z0));
    // An image with no files beside it (the fuzz target's form) is refused the same way.
    std::unique_ptr<c_cdf_file> g;
    make();
    FILE* in = fopen(path.c_str(), "rb");
    std::vector<uint8_t> image(4096);
    image.resize(fread(image.data(), 1, image.size(), in));
    fclose(in);
    EXPECT_EQ(c_cdf_file::parse_image(image, g), VAR_READ_ERROR);
    ASSERT_EQ(c_cdf_file::open(path, g), CDF_OK);
    g->remove();
}

// The format is chosen before the first variable, and only without whole-file compression.
TEST(CdfMultiFile, FormatSettingRules) {
    const std::string path = scratch("multi_rules");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    ASSERT_EQ(f->set_compression(GZIP_COMPRESSION, 5), CDF_OK);
    EXPECT_EQ(f->set_format(MULTI_FILE), CANNOT_CHANGE);
    ASSERT_EQ(f->set_compression(NO_COMPRESSION, 0), CDF_OK);
    int32_t a;
    ASSERT_EQ(f->create_var(true, "a", CDF_INT1, 1, 0, nullptr, true, nullptr, a), CDF_OK);
    EXPECT_EQ(f->set_format(MULTI_FILE), CANNOT_CHANGE);
    EXPECT_EQ(f->set_format(3), BAD_FORMAT);
    f->remove();
}

}  // namespace
}  // namespace tl::cdf
