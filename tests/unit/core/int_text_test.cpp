/*
 * Checks the conversions between integers and text in both directions. The formatting tests write
 * into a c_string, compare characters, capacity and padding through check_text, then release the
 * result by hand. One test swaps the global text block allocator to make an allocation fail and
 * must reset it for the tests after it. The parsing tests run tables of input and compare the
 * status, the value and the end offset, on failures as well as on success.
 */
#include "core/int_text.h"
#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace tl {
namespace {

// Builds from pointer and length, not up to the first zero byte, so a wrong stored length shows up
// in the comparison.
std::string str(const c_string<96>& s) { return std::string(s.text(), s.length()); }

void check_text(const c_string<96>& s, const char* expected) {
    EXPECT_EQ(str(s), expected);
    uint32_t len = uint32_t(std::strlen(expected));
    EXPECT_TRUE(s.is_heap());
    EXPECT_EQ(s.capacity(), text_padded(len)) << expected;
    // The bytes from the end of the text to the padded length must all be zero, so leftover bytes
    // in the block fail the check.
    for (uint32_t i = len; i < text_padded(len); ++i) EXPECT_EQ(s.text()[i], 0);
}

TEST(IntText, SignedThirtyTwoBit) {
    const std::pair<int32_t, const char*> cases[] = {
        {INT32_MIN, "-2147483648"}, {0, "0"}, {-7, "-7"}, {7, "7"}, {INT32_MAX, "2147483647"}, {-10, "-10"},
        {1000000, "1000000"},
    };
    for (auto& c : cases) {
        c_string<96> a, b;
        int_to_text(a, c.first);
        int_to_string(b, c.first);
        check_text(a, c.second);
        // Both functions must give the same text and the same heap layout for a value.
        check_text(b, c.second);
        a.release();
        b.release();
    }
}

TEST(IntText, SignedSixtyFourBit) {
    // -2147483649 is one below the 32-bit minimum, so a conversion that narrows to 32 bits would
    // print a different number.
    const std::pair<int64_t, const char*> cases[] = {
        {INT64_MIN, "-9223372036854775808"}, {INT64_MAX, "9223372036854775807"}, {-1, "-1"},
        {0, "0"}, {-2147483649LL, "-2147483649"},
    };
    for (auto& c : cases) {
        c_string<96> s;
        int64_to_text(s, c.first);
        check_text(s, c.second);
        s.release();
    }
}

TEST(IntText, Unsigned) {
    const std::pair<uint32_t, const char*> narrow[] = {{4294967295u, "4294967295"}, {0, "0"}, {42, "42"}};
    for (auto& c : narrow) {
        c_string<96> s;
        uint_to_string(s, c.first);
        check_text(s, c.second);
        s.release();
    }
    // 4294967296 is 2^32, which would come out as "0" if only the low 32 bits were used.
    const std::pair<uint64_t, const char*> wide[] = {{UINT64_MAX, "18446744073709551615"}, {0, "0"},
                                                     {4294967296ull, "4294967296"}};
    for (auto& c : wide) {
        c_string<96> s;
        uint64_to_string(s, c.first);
        check_text(s, c.second);
        s.release();
    }
}

void* failing_allocator(size_t) { return nullptr; }

TEST(IntText, OutOfMemoryLeavesTheResultReleased) {
    int64_t before = mem_stats_read().current_bytes;
    set_text_block_allocator(failing_allocator);
    c_string<96> s;
    // The junk bytes show that the function does not rely on what the result held before: even
    // after a failed allocation the string must read as empty and not on the heap.
    std::memset(static_cast<void*>(&s), 0x5A, sizeof s);  // raw storage
    bool raised = false;
    try {
        int64_to_text(s, INT64_MIN);
    } catch (const c_error& e) {
        raised = true;
        EXPECT_EQ(e.code, E_OOM);
        // The error's number is the byte count of the failed request, which the E_OOM message
        // prints.
        EXPECT_EQ(e.number, 24 + 16);
    }
    // Null ends the override. The allocator is global, so later tests would otherwise still get
    // failing_allocator.
    set_text_block_allocator(nullptr);
    EXPECT_TRUE(raised);
    EXPECT_FALSE(s.is_heap());
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(mem_stats_read().current_bytes, before);
}

// ---- parsing -------------------------------------------------------------------------------------------

struct long_case {
    std::string text;
    int base;
    int32_t status;
    int32_t value;
    int32_t end;
};

TEST(IntText, ParseLongKeepsThirtyTwoBitLimits) {
    // Blank input gives E_EMPTY, and input without a usable digit gives E_INVCONV with end 0.
    // Overflow clamps to the nearer limit, yet end still passes all the digits: 11 for
    // "99999999999". Parsing stops at the first character that is no digit in the base, so "0xg"
    // in base 16 yields just the "0" and end 1. Base 0 takes the base from the prefix: "010" is 8,
    // and "089" stops before the 8.
    const long_case cases[] = {
        {"   ", 10, E_EMPTY, 0, 0},
        {"", 10, E_EMPTY, 0, 0},
        {"\t\n", 10, E_EMPTY, 0, 0},
        {"x12", 10, E_INVCONV, 0, 0},
        {"-", 10, E_INVCONV, 0, 0},
        {" + 1", 10, E_INVCONV, 0, 0},
        {"99999999999", 10, E_TOOBIG, INT32_MAX, 11},
        {"-99999999999", 10, E_TOOBIG, INT32_MIN, 12},
        {"99999999999999999999999", 10, E_TOOBIG, INT32_MAX, 23},
        {"2147483647", 10, 0, INT32_MAX, 10},
        {"2147483648", 10, E_TOOBIG, INT32_MAX, 10},
        {"-2147483648", 10, 0, INT32_MIN, 11},
        {"-2147483649", 10, E_TOOBIG, INT32_MIN, 11},
        {"12abc", 10, 0, 12, 2},
        {"  +7 ", 10, 0, 7, 4},
        {"-0", 10, 0, 0, 2},
        {"0x1A", 0, 0, 26, 4},
        {"0x1A", 16, 0, 26, 4},
        {"0x1A", 10, 0, 0, 1},
        {"0xg", 16, 0, 0, 1},
        {"010", 0, 0, 8, 3},
        {"089", 0, 0, 0, 1},
        {"ff", 16, 0, 255, 2},
        {"-ff", 16, 0, -255, 3},
        {"z", 36, 0, 35, 1},
        {"101", 2, 0, 5, 3},
        {"12", 1, E_INVCONV, 0, 0},
        {"12", 37, E_INVCONV, 0, 0},
    };
    for (auto& c : cases) {
        // The presets match no expected result, so the zeros on failure must have been written by
        // the call.
        int32_t value = -99, end = -99;
        int32_t status = parse_long(c.text.data(), uint32_t(c.text.size()), &value, &end, c.base);
        EXPECT_EQ(status, c.status) << "[" << c.text << "] base " << c.base;
        EXPECT_EQ(value, c.value) << "[" << c.text << "] base " << c.base;
        EXPECT_EQ(end, c.end) << "[" << c.text << "] base " << c.base;
    }
    int32_t value = 0;
    // A null end pointer is accepted when the caller does not need the offset.
    EXPECT_EQ(parse_long("5", 1, &value, nullptr, 10), 0);
    EXPECT_EQ(value, 5);
}

TEST(IntText, ParseLooksAtNoMoreThanTheLength) {
    int32_t value = 0, end = 0;
    EXPECT_EQ(parse_long("12345", 3, &value, &end, 10), 0);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(end, 3);
    // The 7 lies beyond the given length, so only blanks are seen.
    EXPECT_EQ(parse_long("  7", 2, &value, &end, 10), E_EMPTY);
}

struct byte_case {
    std::string text;
    int32_t status;
    uint8_t value;
};

TEST(IntText, ParseByteKeepsTheLowEightBits) {
    // The range check is that of a 32-bit number, not of a byte: 300 is accepted and keeps 300 -
    // 256 = 44, while 4294967296 is too big and gives 255. A minus sign wraps, so -4294967295
    // becomes 1.
    const byte_case cases[] = {
        {"300", 0, 44},        {"255", 0, 255},         {"-1", 0, 255},         {"4294967295", 0, 255},
        {"4294967296", E_TOOBIG, 255}, {"-4294967295", 0, 1}, {"  ", E_EMPTY, 0}, {"q", E_INVCONV, 0},
        {"256x", 0, 0},
    };
    for (auto& c : cases) {
        uint8_t value = 77;
        int32_t end = -1;
        EXPECT_EQ(parse_byte(c.text.data(), uint32_t(c.text.size()), &value, &end, 10), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

struct ulong64_case {
    std::string text;
    int32_t status;
    uint64_t value;
    uint32_t end;
};

TEST(IntText, ParseUlong64) {
    // "-1" wraps to UINT64_MAX with status 0, and overflow clamps to the same value, so only the
    // status tells the two apart.
    const ulong64_case cases[] = {
        {"18446744073709551615", 0, UINT64_MAX, 20},
        {"18446744073709551616", E_TOOBIG, UINT64_MAX, 20},
        {"99999999999999999999", E_TOOBIG, UINT64_MAX, 20},
        {"-1", 0, UINT64_MAX, 2},
        {"xyz", E_INVCONV, 0, 0},
        {"   ", E_EMPTY, 0, 0},
        {"", E_EMPTY, 0, 0},
        {"12abc", 0, 12, 2},
    };
    for (auto& c : cases) {
        uint64_t value = 5;
        uint32_t end = 99;
        EXPECT_EQ(parse_ulong64(c.text.c_str(), uint32_t(c.text.size()), &value, &end, 10), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

}  // namespace
}  // namespace tl
