/*
 * Checks the text buffer that output is written to, directly and through its base class. A pending
 * field of width and alignment pads the next write and is then used up, while the fill character
 * stays until it is changed. Numbers, addresses and texts all pass through that padding, so every
 * test compares the whole collected text.
 */
#include "core/out_dest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tl {
namespace {

// Built from the length, so zero bytes inside the output are compared too.
std::string text_of(const c_out_buff& out) { return std::string(out.text(), out.length()); }

TEST(OutBuff, StartsEmptyWithBlankFill) {
    c_out_buff out;
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.alignment, 0);
    EXPECT_EQ(out.fill, ' ');
    EXPECT_EQ(out.length(), 0u);
    EXPECT_STREQ(out.text(), "");
}

TEST(OutBuff, FieldAppliesToTheNextWriteOnly) {
    struct s_case {
        int32_t width;
        int32_t alignment;
        char fill;
        const char* first;
        const char* second;
        const char* expected;
    };
    // Alignment 0 pads on the left: 42 in width 5 gives 00042, and the 7 after it is not padded.
    // Alignment 1 pads on the right, and 2 does not pad at all. A text longer than the width is
    // not cut, and an empty one still fills the field.
    const s_case cases[] = {
        {5, 0, '0', "42", "7", "000427"},
        {5, 1, ' ', "42", "7", "42   7"},
        {2, 0, ' ', "abc", "d", "abcd"},
        {2, 1, ' ', "abc", "d", "abcd"},
        {10, 2, '*', "xy", "z", "xyz"},
        {3, 0, ' ', "abc", "", "abc"},
        {4, 0, '-', "", "q", "----q"},
        {0, 0, ' ', "a", "b", "ab"},
    };
    for (const s_case& k : cases) {
        c_out_buff out;
        out.fill = k.fill;
        out.set_field(k.width, k.alignment);
        out.write_cstr(k.first);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.alignment, 0);
        out.write_cstr(k.second);
        EXPECT_EQ(text_of(out), k.expected) << k.first << " width " << k.width;
    }
}

TEST(OutBuff, NumbersAndAddresses) {
    c_out_buff out;
    out.write_int(INT32_MAX);
    out.write_newline();
    out.write_int(INT32_MIN);
    out.write_newline();
    out.write_uint(UINT32_MAX);
    out.write_newline();
    out.write_int64(INT64_MAX);
    out.write_newline();
    out.write_int64(INT64_MIN);
    out.write_newline();
    out.write_uint64(UINT64_MAX);
    out.write_newline();
    out.write_double(0.1);
    out.write_newline();
    out.write_float(2.5f);
    out.write_newline();
    out.write_double(1e20);
    out.write_newline();
    out.write_address(reinterpret_cast<const void*>(uintptr_t(0xABCDEF12u)));
    EXPECT_EQ(text_of(out),
              "2147483647\n-2147483648\n4294967295\n9223372036854775807\n-9223372036854775808\n"
              "18446744073709551615\n0.1\n2.5\n1e+20\n0xABCDEF12");
}

TEST(OutBuff, NumbersHonourThePendingField) {
    c_out_buff out;
    out.fill = '0';
    // The zeros go in front of the sign, giving 000-42, because the number is padded as finished
    // text.
    out.set_field(6, OUT_ALIGN_RIGHT);
    out.write_int(-42);
    out.write_int(3);
    out.fill = ' ';
    out.set_field(6, OUT_ALIGN_LEFT);
    out.write_uint64(9);
    out.write_cstr("|");
    EXPECT_EQ(text_of(out), "000-4239     |");
}

TEST(OutBuff, EngineTextsAndLongOutput) {
    c_string<32> s;
    s.init("a\0b", 3);
    c_out_buff out;
    out.write_text(s.text());
    EXPECT_EQ(text_of(out), std::string("a\0b", 3));
    // The buffer has its own copy, since the text is compared again after this release.
    s.release();
    std::string expected(std::string("a\0b", 3));
    for (int i = 0; i < 500; ++i) {
        // Set again in each round, as the write before used the field up.
        out.set_field(8, OUT_ALIGN_LEFT);
        out.write_int(i);
        std::string n = std::to_string(i);
        expected += n + std::string(8 - n.size(), ' ');
    }
    EXPECT_EQ(text_of(out), expected);
}

TEST(OutBuff, WritingItsOwnTextWithPadding) {
    c_out_buff out;
    out.write_cstr("abc");
    // The source lies inside the buffer that is being extended. Each round turns a length L into
    // 2L + 40, so 3 becomes 46 and then 132; if growth moves the storage, the old text must still
    // be read correctly.
    for (int i = 0; i < 6; ++i) {
        std::string before = text_of(out);
        out.set_field(int32_t(before.size()) + 40, OUT_ALIGN_RIGHT);
        out.write(out.text(), out.length());
        EXPECT_EQ(text_of(out), before + std::string(40, ' ') + before);
    }
}

TEST(OutBuff, WorksThroughTheBase) {
    c_out_buff buff;
    c_out& out = buff;
    out.set_field(4, OUT_ALIGN_RIGHT);
    out.write("ab", 2);
    EXPECT_EQ(text_of(buff), "  ab");
}

}  // namespace
}  // namespace tl
