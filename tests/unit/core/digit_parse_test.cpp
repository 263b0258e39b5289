/*
 * Checks the digit-run parsers and parse_ulong() with tables of text, expected value and expected
 * status. The digit-run tables call the parsers through a function pointer, so one loop covers
 * several bases. A result is written even when the status is an error, and the rows fix that value
 * too: some parsers wrap on overflow, others stop at the largest value.
 */
#include "core/digit_parse.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tl {
namespace {

template <typename U>
struct s_digit_case {
    // The parser takes a zero-terminated text and no length, and returns the status while it
    // stores the number through the pointer.
    int32_t (*parser)(const char*, U*);
    const char* digits;
    U value;
    int32_t status;
};

TEST(DigitRuns, ThirtyTwoBit) {
    // These results are taken modulo 2^32: 4294967300 - 4294967296 leaves 4, and ten times
    // 4294967295 leaves 2^32 - 10 = 4294967286.
    const s_digit_case<uint32_t> cases[] = {
        {digits_to_u32_dec, "", 0, 0},
        {digits_to_u32_dec, "0", 0, 0},
        {digits_to_u32_dec, "4294967295", 4294967295u, 0},
        {digits_to_u32_dec, "4294967296", 0, E_TOOBIG},      // wraps
        {digits_to_u32_dec, "4294967300", 4, E_TOOBIG},
        {digits_to_u32_dec, "42949672950", 4294967286u, E_TOOBIG},  // keeps going after the overflow
        {digits_to_u32_hex, "ffffffff", 0xFFFFFFFFu, 0},
        {digits_to_u32_hex, "100000000", 0, E_TOOBIG},
        {digits_to_u32_hex, "1234abcd", 0x1234ABCDu, 0},
        {digits_to_u32_hex, "12AB", 0x12u, 0},  // upper case is not a digit here
    };
    for (const auto& k : cases) {
        // 77 is no row's expected value, so a parser that left its result unwritten would fail,
        // even where 0 is expected.
        uint32_t v = 77;
        EXPECT_EQ(k.parser(k.digits, &v), k.status) << k.digits;
        EXPECT_EQ(v, k.value) << k.digits;
    }
}

TEST(DigitRuns, SixtyFourBit) {
    const uint64_t ones = ~uint64_t(0);
    // On overflow the decimal, octal and hex rows give all ones, but the binary row wraps: the
    // leading 1 of its 65 digits is shifted out and the final 1 remains.
    const s_digit_case<uint64_t> cases[] = {
        {digits_to_u64_dec, "", 0, 0},
        {digits_to_u64_dec, "18446744073709551615", ones, 0},
        {digits_to_u64_dec, "18446744073709551616", ones, E_TOOBIG},
        {digits_to_u64_dec, "184467440737095516150", ones, E_TOOBIG},
        {digits_to_u64_dec, "9223372036854775808", uint64_t(1) << 63, 0},
        {digits_to_u64_bin, "101", 5, 0},
        {digits_to_u64_bin, "1111111111111111111111111111111111111111111111111111111111111111", ones, 0},
        {digits_to_u64_bin, "10000000000000000000000000000000000000000000000000000000000000001", 1, E_TOOBIG},
        {digits_to_u64_oct, "1777777777777777777777", ones, 0},
        {digits_to_u64_oct, "2000000000000000000000", ones, E_TOOBIG},
        {digits_to_u64_oct, "777", 511, 0},
        {digits_to_u64_hex, "ffffffffffffffff", ones, 0},
        {digits_to_u64_hex, "10000000000000000", ones, E_TOOBIG},
        {digits_to_u64_hex, "deadbeef", 0xDEADBEEFull, 0},
    };
    for (const auto& k : cases) {
        uint64_t v = 77;
        EXPECT_EQ(k.parser(k.digits, &v), k.status) << k.digits;
        EXPECT_EQ(v, k.value) << k.digits;
    }
}

TEST(ParseUlong, ThirtyTwoBitUnsignedReading) {
    struct s_case {
        const char* text;
        int base;
        uint32_t value;
        int32_t end;
        int32_t status;
    };
    // A minus sign negates modulo 2^32, so -4294967295 gives 1; if the digits alone are too big,
    // the result is the largest value whatever the sign. The end position counts leading blanks
    // and sign, so "  42xyz" ends at 4, and on overflow it still lies after the last digit.
    const s_case cases[] = {
        {"123", 10, 123, 3, 0},
        {"  42xyz", 10, 42, 4, 0},
        {"4294967295", 10, 4294967295u, 10, 0},
        {"4294967296", 10, 4294967295u, 10, E_TOOBIG},
        {"99999999999999999999999", 10, 4294967295u, 23, E_TOOBIG},
        {"-1", 10, 4294967295u, 2, 0},
        {"-4294967295", 10, 1, 11, 0},
        {"-4294967296", 10, 4294967295u, 11, E_TOOBIG},
        {"0x1F", 0, 31, 4, 0},
        {"017", 0, 15, 3, 0},
        {"ff", 16, 255, 2, 0},
        {"   ", 10, 0, 0, E_EMPTY},
        {"", 10, 0, 0, E_EMPTY},
        {"x12", 10, 0, 0, E_INVCONV},
    };
    for (const s_case& k : cases) {
        uint32_t v = 77;
        // Neither start value is expected by a row, so failed conversions must store 0 in both
        // places.
        int32_t end = -5;
        EXPECT_EQ(parse_ulong(k.text, uint32_t(std::strlen(k.text)), &v, &end, k.base), k.status) << k.text;
        EXPECT_EQ(v, k.value) << k.text;
        EXPECT_EQ(end, k.end) << k.text;
    }
    uint32_t v = 0;
    // The length bounds the text, not a zero byte: two characters of "12345" give 12. The end
    // pointer may be null.
    EXPECT_EQ(parse_ulong("12345", 2, &v, nullptr, 10), 0);  // only the given length is read
    EXPECT_EQ(v, 12u);
}

}  // namespace
}  // namespace tl
