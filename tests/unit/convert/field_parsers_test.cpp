#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "conv_test_util.h"
#include "convert/field_parsers.h"
#include "core/engine_string.h"
#include "core/error.h"

namespace tl::test {
namespace {

s_format_item item_of(int code, int width = -1) {
    s_format_item item;
    item.code = code;
    item.width = width;
    if (code == FMT_B) item.base = 2;
    if (code == FMT_O) item.base = 8;
    if (code == FMT_Z) item.base = 16;
    return item;
}

// The outcome of one read: the element's bytes, the consumed count and the error, if any.
struct s_outcome {
    unsigned char bytes[16];
    uint32_t consumed;
    int32_t error;  // 0: none
    std::string text;
};

template <class T>
s_outcome read_as(const std::string& field, const s_format_item& item) {
    s_outcome r{};
    std::memset(r.bytes, 0xAA, sizeof r.bytes);
    const std::string terminated = field + '\0';  // the reader puts a zero after the field
    r.consumed = 0xDEAD;
    try {
        read_field<T>(terminated.data(), uint32_t(field.size()), r.bytes, item, &r.consumed);
    } catch (const c_error& e) {
        r.error = e.code;
        r.text = e.text;
    }
    return r;
}

const std::string nines20(20, '9');

struct s_numeric_case {
    std::string field;
    int code;
    s_val expected;
    bool fails;
};

template <class T>
void check_cases(std::initializer_list<s_numeric_case> cases) {
    for (const auto& c : cases) {
        const s_outcome r = read_as<T>(c.field, item_of(c.code));
        EXPECT_EQ(std::memcmp(r.bytes, c.expected.bytes, sizeof(typename T::value)), 0)
            << "'" << c.field << "' code " << c.code << " into " << type_name(T::code);
        if (c.fails) {
            EXPECT_EQ(r.error, IO_INVCONV) << c.field;
            EXPECT_EQ(r.text, "'" + c.field + "' => " + type_name(T::code));
        } else {
            EXPECT_EQ(r.error, 0) << c.field << " into " << type_name(T::code);
        }
    }
}

TEST(ReadField, IntoLong) {
    check_cases<i4>({
        {"123", FMT_I, val<i4>(123), false},
        {"-5", FMT_I, val<i4>(-5), false},
        {"4294967296", FMT_I, val<i4>(0), false},  // the low 32 bits, no error
        {"3000000000", FMT_I, val<i4>(-1294967296), false},
        {"2147483647", FMT_I, val<i4>(INT32_MAX), false},
        {"-2147483648", FMT_I, val<i4>(INT32_MIN), false},
        {"2147483648", FMT_I, val<i4>(INT32_MIN), false},
        {"-2147483649", FMT_I, val<i4>(INT32_MAX), false},
        {"999999999999", FMT_I, val<i4>(-727379969), false},
        {"ffffffff", FMT_Z, val<i4>(-1), false},  // B, O, Z give bit patterns
        {"1ffffffff", FMT_Z, val<i4>(-1), false},
        {nines20, FMT_I, val<i4>(-1), true},  // above 2^64 - 1: the only failing overflow
        {"-" + nines20, FMT_I, val<i4>(-1), true},
        {"     ", FMT_I, val<i4>(0), false},
        {"", FMT_I, val<i4>(0), false},
        {"abc", FMT_I, val<i4>(0), true},
        {"ff", FMT_Z, val<i4>(255), false},
        {"101", FMT_B, val<i4>(5), false},
        {"17", FMT_O, val<i4>(15), false},
        {"-2.9", FMT_F, val<i4>(-2), false},
        {"1e9", FMT_E, val<i4>(1000000000), false},
        {"3e10", FMT_D, val<i4>(INT32_MIN), false},  // out of range: the indefinite value
        {"12x", FMT_A, val<i4>(12), false},
        {"xyz", FMT_A, val<i4>(0), false},
    });
}

TEST(ReadField, IntoLong64AndUlong64) {
    check_cases<i8>({
        {"-5", FMT_I, val<i8>(-5), false},
        {"9223372036854775808", FMT_I, val<i8>(INT64_MAX), false},
        {nines20, FMT_I, val<i8>(INT64_MAX), false},
        {"1ffffffffffffffff", FMT_Z, val<i8>(-1), false},
        {"ffffffffffffffff", FMT_Z, val<i8>(-1), false},
        {"-1.5", FMT_G, val<i8>(-1), false},
        {"xyz", FMT_I, val<i8>(0), true},
    });
    check_cases<u8>({
        {"-1", FMT_I, val<u8>(UINT64_MAX), false},
        {nines20, FMT_I, val<u8>(UINT64_MAX), false},
        {"1ffffffffffffffff", FMT_Z, val<u8>(UINT64_MAX), false},
        {"-1.5", FMT_E, val<u8>(UINT64_MAX), false},
        {"1e19", FMT_D, val<u8>(10000000000000000000ull), false},
        {"7abc", FMT_A, val<u8>(7), false},
        {"abc", FMT_A, val<u8>(0), false},
    });
}

TEST(ReadField, IntoNarrowIntegers) {
    check_cases<i2>({
        {"3.7", FMT_F, val<i2>(3), false},
        {"70000", FMT_I, val<i2>(4464), false},
        {"40000", FMT_I, val<i2>(-25536), false},
        {"32767", FMT_I, val<i2>(32767), false},
        {"-32768", FMT_I, val<i2>(-32768), false},
        {"32768", FMT_I, val<i2>(-32768), false},
        {nines20, FMT_I, val<i2>(-1), true},
        {"70000", FMT_O, val<i2>(28672), false},
    });
    check_cases<u1>({
        {"300.9", FMT_F, val<u1>(44), false},
        {"300", FMT_I, val<u1>(44), false},
        {"255", FMT_I, val<u1>(255), false},
        {"256", FMT_I, val<u1>(0), false},
        {"-128", FMT_I, val<u1>(128), false},
        {"-129", FMT_I, val<u1>(127), false},
        {"1ff", FMT_Z, val<u1>(255), false},
        {"-1", FMT_I, val<u1>(255), false},
        {"-1", FMT_A, val<u1>(255), false},
        {nines20, FMT_I, val<u1>(255), true},
    });
    check_cases<i1>({
        {"200", FMT_A, val<i1>(-56), false},
        {"-3", FMT_I, val<i1>(-3), false},
        {"200", FMT_I, val<i1>(-56), false},
        {"-129", FMT_I, val<i1>(127), false},
    });
    check_cases<u2>({{"-1", FMT_I, val<u2>(65535), false}, {"65536", FMT_I, val<u2>(0), false}});
    check_cases<u4>({
        {"-1", FMT_I, val<u4>(UINT32_MAX), false},
        {"3e9", FMT_F, val<u4>(3000000000u), false},
        {"4294967295", FMT_I, val<u4>(UINT32_MAX), false},
        {"4294967296", FMT_I, val<u4>(0), false},
        {"-2147483649", FMT_I, val<u4>(2147483647u), false},
        {"18446744073709551615", FMT_I, val<u4>(UINT32_MAX), false},
        {nines20, FMT_I, val<u4>(UINT32_MAX), true},
    });
}

TEST(ReadField, IntoReals) {
    check_cases<f8>({
        // I: the low 32 bits read as a signed LONG; above 2^64 - 1, 2^31 - 1 and no error.
        {"5000000000", FMT_I, val<f8>(705032704.0), false},
        {"-5000000000", FMT_I, val<f8>(-705032704.0), false},
        {"4294967295", FMT_I, val<f8>(-1.0), false},
        {"2147483648", FMT_I, val<f8>(-2147483648.0), false},
        {"18446744073709551615", FMT_I, val<f8>(-1.0), false},
        {nines20, FMT_I, val<f8>(2147483647.0), false},
        {"-" + nines20, FMT_I, val<f8>(2147483647.0), false},
        {"ffffffff", FMT_Z, val<f8>(-1.0), false},
        {"1.5D2", FMT_D, val<f8>(150.0), false},
        {"1e400", FMT_D, val<f8>(std::numeric_limits<double>::infinity()), false},
        {"xyz", FMT_D, val<f8>(0.0), true},
        {"0.1", FMT_F, val<f8>(double(0.1f)), false},
        {"2.5x", FMT_A, val<f8>(2.5), false},
    });
    check_cases<f4>({
        {nines20, FMT_I, val<f4>(2147483648.0f), false},
        {"-" + nines20, FMT_I, val<f4>(2147483648.0f), false},
        {"4294967296", FMT_I, val<f4>(0.0f), false},
        {"5000000000", FMT_I, val<f4>(705032704.0f), false},
        {"4294967295", FMT_I, val<f4>(-1.0f), false},
        {"-7", FMT_I, val<f4>(-7.0f), false},
        {"0.1", FMT_E, val<f4>(0.1f), false},
        {"1e39", FMT_G, val<f4>(std::numeric_limits<float>::infinity()), false},
        {"bad", FMT_F, val<f4>(0.0f), true},
    });
    // B, O and Z have no overflow value for reals: the wrapped value and an error.
    const s_outcome r = read_as<f8>("1ffffffffffffffff", item_of(FMT_Z));
    EXPECT_EQ(r.error, IO_INVCONV);
    double v;
    std::memcpy(&v, r.bytes, 8);
    EXPECT_EQ(v, -1.0);
}

std::string read_string(const std::string& field, const s_format_item& item, int32_t* error = nullptr) {
    c_string<32> s{};
    s.assign_cstr("old");
    const std::string terminated = field + '\0';
    uint32_t consumed = 0;
    if (error) *error = 0;
    try {
        read_field<str>(terminated.data(), uint32_t(field.size()), &s, item, &consumed);
    } catch (const c_error& e) {
        if (error) *error = e.code;
    }
    std::string out(s.text(), s.length());
    s.release();
    return out;
}

TEST(ReadField, IntoString) {
    EXPECT_EQ(read_string("abc", item_of(FMT_A, 10)), "abc       ");
    EXPECT_EQ(read_string("abcdef", item_of(FMT_A, 3)), "abcdef");
    EXPECT_EQ(read_string("", item_of(FMT_A)), "");
    EXPECT_EQ(read_string(" x ", item_of(FMT_A)), " x ");
    EXPECT_EQ(read_string("42", item_of(FMT_I)), std::string(20, ' ') + "42");
    EXPECT_EQ(read_string("-1", item_of(FMT_I)), std::string(20, ' ') + "-1");
    EXPECT_EQ(read_string("-1", item_of(FMT_Z)), "  18446744073709551615");
    EXPECT_EQ(read_string("1.5", item_of(FMT_F)), "      1.50000");
    EXPECT_EQ(read_string("0.1", item_of(FMT_D)), "      0.10000000");
    int32_t error = 0;
    EXPECT_EQ(read_string("zz", item_of(FMT_I), &error), std::string(21, ' ') + "0");
    EXPECT_EQ(error, IO_INVCONV);
}

TEST(ReadField, ConsumedCount) {
    struct {
        std::string field;
        int code;
        int width;
        uint32_t consumed;
    } cases[] = {
        {"12   ", FMT_I, 5, 5},
        {"12   ", FMT_I, -1, 2},
        {"  2.5xx", FMT_F, -1, 5},
        {"  2.5xx", FMT_F, 7, 7},
        {"12x", FMT_A, -1, 3},
        {"12x", FMT_A, 0, 3},
        {"", FMT_I, -1, 0},
    };
    for (const auto& c : cases) {
        const s_outcome r = read_as<i4>(c.field, item_of(c.code, c.width));
        EXPECT_EQ(r.consumed, c.consumed) << "'" << c.field << "' width " << c.width;
    }
}

TEST(ReadField, NonDataCodeIsAnInternalError) {
    for (int code : {9, int(FMT_NONE), -1}) {
        const s_outcome r = read_as<i4>("12", item_of(code));
        EXPECT_EQ(r.error, E_INTERN) << code;
    }
}

TEST(ReadField, LongFieldErrorTextIsCut) {
    const std::string field(300, 'x');
    const s_outcome r = read_as<i4>(field, item_of(FMT_I));
    EXPECT_EQ(r.error, IO_INVCONV);
    EXPECT_EQ(r.text.size(), 255u);
    EXPECT_EQ(r.text, ("'" + field).substr(0, 255));
}

}  // namespace
}  // namespace tl::test
