// The quick reader of plain numbers gives the full conversion's value and length, bit for bit, or
// leaves the text to it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "convert/text_to_number.h"
#include "io/plain_real_text.h"

namespace tl {
namespace {

// Whether the quick reader took the text.
template <class V>
bool expect_as_full_conversion(const std::string& text) {
    V quick{}, full{};
    uint32_t quick_used = 0, full_used = 0;
    if (!read_plain_real(text.c_str(), int64_t(text.size()), &quick, &quick_used)) return false;
    if constexpr (sizeof(V) == 4) text_to_float(text.c_str(), uint32_t(text.size()), &full, &full_used);
    else text_to_double(text.c_str(), uint32_t(text.size()), &full, &full_used);
    EXPECT_EQ(std::memcmp(&quick, &full, sizeof(V)), 0) << text;
    EXPECT_EQ(quick_used, full_used) << text;
    return true;
}

TEST(PlainRealText, AgreesWithTheFullConversionBitForBit) {
    const char* fixed[] = {"0", "-0", "+0", "1", "-1.5", "+2.25", "007", "1.", ".5", "-.5", "123456789012345678901234567890",
                           "0.1", "3.4028235e38", "3.4028236e38", "1.17549435e-38", "1e-45", "7e-46", "1.4e-45",
                           "2.2250738585072014e-308", "4.9e-324", "1.7976931348623157e308", "1e308", "1E+5",
                           "2.5e-3", "9999999999999999999e-19", "0.30000000000000004", "12.5 34", "1.5,2", "8\t9"};
    for (const char* t : fixed) {
        expect_as_full_conversion<float>(t);
        expect_as_full_conversion<double>(t);
    }
    std::mt19937_64 random(23);
    char buffer[64];
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = std::bit_cast<double>(random() & 0x7fefffffffffffffull) * ((i & 1) ? -1 : 1);
        const char* forms[] = {"%.17g", "%.9g", "%.3e", "%.12f", "%g"};
        std::snprintf(buffer, sizeof buffer, forms[i % 5], i % 3 ? x : double(float(x)));
        taken += expect_as_full_conversion<float>(buffer);
        taken += expect_as_full_conversion<double>(buffer);
    }
    EXPECT_GT(taken, 20000);  // the doubles all, and the floats in range
}

// Shapes it must leave alone: the full conversion reads them its own way.
TEST(PlainRealText, LeavesOtherShapesToTheFullConversion) {
    const char* others[] = {"1.5d3", "1.5D3", "0x1p3", "inf", "-Infinity", "nan", "1e", "1e+", ".", "-", "+",
                            "", " 1.5", "12abc", "1.5e3x", "1e400", "1e-400", "1.2.3"};
    for (const char* t : others) {
        float f = 7;
        double d = 7;
        uint32_t used = 99;
        EXPECT_FALSE(read_plain_real(t, int64_t(std::strlen(t)), &d, &used)) << t;
        EXPECT_FALSE(read_plain_real(t, int64_t(std::strlen(t)), &f, &used)) << t;
        EXPECT_EQ(used, 99u) << t;
        EXPECT_EQ(f, 7.0f) << t;
    }
    float f = 7;
    uint32_t f_used = 0;
    EXPECT_FALSE(read_plain_real("3.5e39", 6, &f, &f_used));  // past FLOAT's range
    // The field's length bounds the number: "1.25" of "1.25e7" is a whole field of four characters.
    double d = 0;
    uint32_t used = 0;
    ASSERT_TRUE(read_plain_real("1.25e7", 4, &d, &used));
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(used, 4u);
}

}  // namespace
}  // namespace tl
