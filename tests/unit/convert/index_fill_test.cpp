#include "convert/index_fill.h"

#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/tpool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tl {
namespace {

template <class F>
int32_t error_code_of(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

// A cell that releases what it holds.
struct s_cell {
    c_data c;
    ~s_cell() { c.undef(); }
};

template <class V>
std::vector<V> elements(const c_data& cell) {
    std::vector<V> out(size_t(cell.n_elements()));
    std::memcpy(out.data(), cell.address(), out.size() * sizeof(V));
    return out;
}

std::vector<std::string> texts(const c_data& cell) {
    std::vector<std::string> out;
    const auto* s = static_cast<const c_string<32>*>(cell.address());
    for (int64_t i = 0; i < cell.n_elements(); ++i) out.emplace_back(s[i].text(), s[i].length());
    return out;
}

std::string field(int64_t k, size_t width = 12) {
    const std::string digits = std::to_string(k);
    return std::string(width - digits.size(), ' ') + digits;
}

// ---- fill_indices ----

TEST(IndexFill, PlainIndicesPerType) {
    s_cell a;
    a.c.make_vector(LONG, 5, false);
    fill_indices(a.c);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    a.c.make_vector(BYTE, 300, false);
    fill_indices(a.c);
    const auto b = elements<uint8_t>(a.c);
    EXPECT_EQ(b[255], 255);
    EXPECT_EQ(b[256], 0);  // wraps in its width
    EXPECT_EQ(b[299], 43);

    a.c.make_vector(INT, 40000, false);
    fill_indices(a.c);
    EXPECT_EQ(elements<int16_t>(a.c)[32768], -32768);

    a.c.make_vector(FLOAT, 4, false);
    fill_indices(a.c);
    EXPECT_EQ(elements<float>(a.c), (std::vector<float>{0, 1, 2, 3}));

    a.c.make_vector(ULONG64, 3, false);
    fill_indices(a.c);
    EXPECT_EQ(elements<uint64_t>(a.c), (std::vector<uint64_t>{0, 1, 2}));

    a.c.make_vector(DCOMPLEX, 3, false);
    fill_indices(a.c);
    const auto z = elements<s_dcomplex>(a.c);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(z[i].re, double(i));
        EXPECT_EQ(z[i].im, 0.0);
    }
}

TEST(IndexFill, StringIndicesCountUpInTheirField) {
    s_cell a;
    a.c.make_vector(STRING, 3, false);
    fill_indices(a.c);
    EXPECT_EQ(texts(a.c), (std::vector<std::string>{field(0), field(1), field(2)}));

    // Carries through 9, 99, 999 keep the width of the first text.
    a.c.make_vector(STRING, 1001, false);
    fill_indices(a.c);
    const auto t = texts(a.c);
    for (int64_t k = 0; k < 1001; ++k) ASSERT_EQ(t[size_t(k)], field(k)) << k;
    EXPECT_EQ(t[10], "          10");
}

TEST(IndexFill, StringGeneratorPartsAndWideTexts) {
    // A part starting inside the loop begins with its global index.
    std::vector<c_string<32>> s(4);
    uint8_t wide = 0;
    kernel_args args{};
    args.count = 4;
    args.first = 98;
    args.a = &wide;
    args.result = s.data();
    indgen_string(&args);
    EXPECT_EQ(std::string(s[0].text()), field(98));
    EXPECT_EQ(std::string(s[2].text()), field(100));
    EXPECT_EQ(std::string(s[3].text()), field(101));

    wide = 1;
    args.first = 2147483647;
    args.count = 2;
    indgen_string(&args);
    EXPECT_EQ(std::string(s[0].text()), field(2147483647, 22));
    EXPECT_EQ(std::string(s[1].text()), field(2147483648, 22));
    for (auto& x : s) x.release();
}

TEST(IndexFill, GeneratorTableCoversTheBasicTypes) {
    for (int32_t t = 0; t <= STRING; ++t) EXPECT_NE(indgen_table[t], nullptr) << t;
    for (int32_t t = STRUCT; t < type_table_size; ++t) EXPECT_EQ(indgen_table[t], nullptr) << t;
    EXPECT_EQ(indgen_table[STRING], &indgen_string);
}

// ---- sequences ----

TEST(IndexFill, StartStepInElementArithmetic) {
    s_cell a, s, d;
    a.c.make_vector(BYTE, 4, false);
    s.c.set_long(250);
    d.c.set_long(3);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(elements<uint8_t>(a.c), (std::vector<uint8_t>{250, 253, 0, 3}));  // wraps

    a.c.make_vector(INT, 3, false);
    s.c.set_int(-5);
    d.c.set_int(-2);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(elements<int16_t>(a.c), (std::vector<int16_t>{-5, -7, -9}));

    a.c.make_vector(LONG64, 3, false);
    s.c.set_long64(INT64_MAX - 1);
    d.c.set_long64(1);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(elements<int64_t>(a.c), (std::vector<int64_t>{INT64_MAX - 1, INT64_MAX, INT64_MIN}));

    a.c.make_vector(FLOAT, 4, false);
    s.c.set_float(0.5f);
    d.c.set_float(0.25f);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(elements<float>(a.c), (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f}));

    a.c.make_vector(COMPLEX, 3, false);
    s.c.set_complex(1, 1);
    d.c.set_complex(2, 0);
    fill_indices_start_step(a.c, s.c, d.c);
    const auto z = elements<s_complex>(a.c);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(z[i].re, 1.0f + 2.0f * float(i));
        EXPECT_EQ(z[i].im, 1.0f);
    }
}

TEST(IndexFill, StartStepInDoubleForIntegerArrays) {
    s_cell a, s, d;
    a.c.make_vector(LONG, 4, false);
    s.c.set_double(1.5);
    d.c.set_long(1);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{1, 2, 3, 4}));

    // Truncation toward zero.
    s.c.set_double(-1.5);
    d.c.set_float(0.5f);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{-1, -1, 0, 0}));

    // NaN and values far out of range store without an undefined cast.
    s.c.set_double(std::numeric_limits<double>::quiet_NaN());
    fill_indices_start_step(a.c, s.c, d.c);
    s.c.set_double(1e300);
    a.c.make_vector(UINT, 2, false);
    fill_indices_start_step(a.c, s.c, d.c);
    a.c.make_vector(ULONG64, 2, false);
    d.c.set_double(-1e300);
    fill_indices_start_step(a.c, s.c, d.c);
}

TEST(IndexFill, StartStepStringTexts) {
    s_cell a, s, d;
    a.c.make_vector(STRING, 3, false);
    s.c.set_long(5);
    d.c.set_long(10);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(texts(a.c), (std::vector<std::string>{field(5), field(15), field(25)}));

    s.c.set_double(1.5);
    d.c.set_long(1);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(texts(a.c), (std::vector<std::string>{field(1), field(2), field(3)}));

    // Double operands beyond 32 bits take the 64-bit field; integer ones only when a value would
    // not fit the 12-character field.
    s.c.set_double(3e9);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(texts(a.c)[0], field(3000000000, 22));
    s.c.set_long64(5000000000);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(texts(a.c)[2], field(5000000002));
    s.c.set_long64(99999999998);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(texts(a.c)[2], field(100000000000, 22));
    // Double texts count by repeated addition.
    s.c.set_double(0);
    d.c.set_double(0.1);
    a.c.make_vector(STRING, 11, false);
    fill_indices_start_step(a.c, s.c, d.c);
    EXPECT_EQ(texts(a.c)[10], field(0));
}

TEST(IndexFill, StartStepNeedsDefinedOperands) {
    s_cell a, s, d;
    a.c.make_vector(LONG, 2, false);
    d.c.set_long(1);
    EXPECT_EQ(error_code_of([&] { fill_indices_start_step(a.c, s.c, d.c); }), E_UNDEF);
    s.c.set_long(1);
    d.c.set_null_objref();
    EXPECT_EQ(error_code_of([&] { fill_indices_start_step(a.c, s.c, d.c); }), IO_INVCONV);
}

// ---- make_range ----

TEST(MakeRange, IntegerRanges) {
    struct s_case {
        int32_t type;
        int64_t first, last;
        bool given;
        int64_t step;
        std::vector<int64_t> expect;
    } const cases[] = {
        {LONG, 1, 5, false, 0, {1, 2, 3, 4, 5}},
        {LONG, 5, 1, false, 0, {5, 4, 3, 2, 1}},
        {LONG, 1, 5, true, 2, {1, 3, 5}},
        {LONG, 1, 6, true, 2, {1, 3, 5}},
        {LONG, 5, 1, true, -2, {5, 3, 1}},
        {LONG, 3, 3, false, 0, {3}},
        {INT, -2, 2, false, 0, {-2, -1, 0, 1, 2}},
        {LONG64, 5, 1, true, -2, {5, 3, 1}},
        {ULONG, 5, 1, true, -1, {5, 4, 3, 2, 1}},  // the increment arrives as 0xffffffff
        {ULONG64, 2, 0, false, 0, {2, 1, 0}},
        {BYTE, 250, 253, false, 0, {250, 251, 252, 253}},
    };
    for (const auto& c : cases) {
        s_cell r, f, l, s;
        f.c.set_long64(c.first);
        l.c.set_long64(c.last);
        s.c.set_long64(c.step);
        make_range(r.c, c.type, f.c, l.c, c.given ? &s.c : nullptr);
        ASSERT_EQ(r.c.type(), c.type);
        ASSERT_TRUE(r.c.is_array());
        ASSERT_EQ(r.c.n_elements(), int64_t(c.expect.size())) << c.first << ":" << c.last;
        for (size_t i = 0; i < c.expect.size(); ++i) {
            int64_t v = 0;
            switch (c.type) {
            case BYTE: v = elements<uint8_t>(r.c)[i]; break;
            case INT: v = elements<int16_t>(r.c)[i]; break;
            case LONG: v = elements<int32_t>(r.c)[i]; break;
            case ULONG: v = elements<uint32_t>(r.c)[i]; break;
            default: v = elements<int64_t>(r.c)[i]; break;
            }
            EXPECT_EQ(v, c.expect[i]) << c.first << ":" << c.last << " element " << i;
        }
    }
}

TEST(MakeRange, NarrowUnsignedRangesCountExactly) {
    s_cell r, f, l, s;
    f.c.set_byte(0);
    l.c.set_byte(200);
    s.c.set_byte(1);
    make_range(r.c, BYTE, f.c, l.c, &s.c);
    ASSERT_EQ(r.c.n_elements(), 201);
    EXPECT_EQ(elements<uint8_t>(r.c)[200], 200);

    f.c.set_ulong(0);
    l.c.set_ulong(3000000000u);
    s.c.set_ulong(1000000000u);
    make_range(r.c, ULONG, f.c, l.c, &s.c);
    EXPECT_EQ(elements<uint32_t>(r.c), (std::vector<uint32_t>{0, 1000000000u, 2000000000u, 3000000000u}));
}

TEST(MakeRange, RealRanges) {
    s_cell r, f, l, s;
    f.c.set_float(0);
    l.c.set_float(1);
    s.c.set_float(0.25f);
    make_range(r.c, FLOAT, f.c, l.c, &s.c);
    EXPECT_EQ(elements<float>(r.c), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));

    // Complex requests give their real type.
    make_range(r.c, COMPLEX, f.c, l.c, &s.c);
    EXPECT_EQ(r.c.type(), FLOAT);
    EXPECT_EQ(r.c.n_elements(), 5);

    f.c.set_double(0);
    l.c.set_double(1);
    s.c.set_double(0.3);
    make_range(r.c, DCOMPLEX, f.c, l.c, &s.c);
    EXPECT_EQ(r.c.type(), DOUBLE);
    const auto d = elements<double>(r.c);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[3], 3 * 0.3);

    f.c.set_double(2.5);
    l.c.set_double(0);
    make_range(r.c, DOUBLE, f.c, l.c, nullptr);
    EXPECT_EQ(elements<double>(r.c), (std::vector<double>{2.5, 1.5, 0.5}));

    f.c.set_double(0.5);
    l.c.set_double(2.75);
    make_range(r.c, FLOAT, f.c, l.c, nullptr);
    EXPECT_EQ(elements<float>(r.c), (std::vector<float>{0.5f, 1.5f, 2.5f}));
}

TEST(MakeRange, StringRangeFormatsDoubles) {
    s_cell r, f, l;
    f.c.set_long(1);
    l.c.set_long(3);
    make_range(r.c, STRING, f.c, l.c, nullptr);
    ASSERT_EQ(r.c.type(), STRING);
    EXPECT_EQ(texts(r.c), (std::vector<std::string>{field(1), field(2), field(3)}));
}

TEST(MakeRange, Failures) {
    s_cell r, f, l, s;
    f.c.set_long(1);
    l.c.set_long(5);
    s.c.set_long(-1);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, LONG, f.c, l.c, &s.c); }), E_ARRSIZE);
    s.c.set_long(0);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, LONG, f.c, l.c, &s.c); }), E_INTERN);
    s.c.set_double(-0.0);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, DOUBLE, f.c, l.c, &s.c); }), E_INTERN);
    s.c.set_double(-1);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, DOUBLE, f.c, l.c, &s.c); }), E_ARRSIZE);
    f.c.set_double(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(error_code_of([&] { make_range(r.c, DOUBLE, f.c, l.c, nullptr); }), E_ARRSIZE);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, DOUBLE, f.c, l.c, &s.c); }), E_ARRSIZE);
    f.c.set_double(0);
    l.c.set_double(std::numeric_limits<double>::infinity());
    EXPECT_EQ(error_code_of([&] { make_range(r.c, DOUBLE, f.c, l.c, nullptr); }), E_TOOMANY);
    f.c.set_long(1);
    l.c.set_long(5);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, STRUCT, f.c, l.c, nullptr); }), E_ARRSIZE);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, POINTER, f.c, l.c, nullptr); }), E_ARRSIZE);
    f.c.set_long64(INT64_MIN);
    l.c.set_long64(INT64_MAX);
    EXPECT_EQ(error_code_of([&] { make_range(r.c, LONG64, f.c, l.c, nullptr); }), E_TOOMANY);
    EXPECT_TRUE(r.c.is_undef());
}

// ---- through the pool ----

TEST(IndexFill, RunsAsOnePartThroughAnInstalledPool) {
    c_tpool pool;
    pool.init(4, 0, 32, nullptr, 0);
    c_tpool* previous = set_index_fill_pool(&pool);
    s_cell a, f, l;
    a.c.make_vector(DOUBLE, 100000, false);
    fill_indices(a.c);
    const auto v = elements<double>(a.c);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], double(i));

    f.c.set_long(10);
    l.c.set_long(1);
    make_range(a.c, STRING, f.c, l.c, nullptr);
    EXPECT_EQ(texts(a.c).back(), field(1));
    EXPECT_EQ(set_index_fill_pool(previous), &pool);
}

}  // namespace
}  // namespace tl
