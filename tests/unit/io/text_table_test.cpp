// READ_ASCII's number texts, the block line reader, the text test of QUERY_ASCII, the path
// splitting of FILE_DIRNAME and FILE_SEARCH's case-folding pattern.
#include "core/engine_string.h"
#include "core/type_table.h"
#include "io/ascii_reader.h"
#include "io/block_line_reader.h"
#include "io/file_search_routines.h"
#include "io/path_routines.h"
#include "io/read_ascii_routines.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_scratch_dir;

// Every real text gives exactly the bits of the C library's conversion of that precision.
TEST(AsciiNumbers, RealsMatchTheCLibraryBitForBit) {
    // 1e400 overflows in both precisions, 3.4028236e38 overflows only as FLOAT, and 1e-320 is a
    // subnormal double but zero as FLOAT. "7junk" must convert its leading 7.
    const char* texts[] = {"0",      "-0",     "1.5",    " +2.25e3", "0x1p-3",  "0X1A",   "inf",   "-Infinity",
                           "nan",    "1e-320", "3.4028236e38", "1e400", ".5",     "5.",     "1.0000001",
                           "0.1",    "123456789012345678901234567890", "2.2250738585072011e-308", "7junk"};
    for (const char* t : texts) {
        char buffer[64];
        // The converter is handed a writable array, so the text is copied afresh before each call
        // and the C library reads the untouched original.
        std::strcpy(buffer, t);
        float f = 0;
        ASSERT_TRUE(ascii_to_element(FLOAT, buffer, &f)) << t;
        // strtof rounds the decimal once. Narrowing the result of strtod would round twice and
        // could differ in the last bit.
        const float cf = std::strtof(t, nullptr);
        // Bytes are compared because == would accept 0 for -0 and would reject nan against itself.
        EXPECT_EQ(std::memcmp(&f, &cf, sizeof f), 0) << t;
        std::strcpy(buffer, t);
        double d = 0;
        ASSERT_TRUE(ascii_to_element(DOUBLE, buffer, &d)) << t;
        const double cd = std::strtod(t, nullptr);
        EXPECT_EQ(std::memcmp(&d, &cd, sizeof d), 0) << t;
    }
}

// Random decimal texts of the shapes tables hold, also near FLOAT rounding midpoints.
TEST(AsciiNumbers, RandomDecimalsMatchTheCLibraryBitForBit) {
    // A fixed nonzero seed makes each run test the same texts. Zero would stay zero through the
    // shifts and xors.
    uint64_t state = 88172645463325252ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    char text[64], copy[64];
    for (int i = 0; i < 300000; ++i) {
        const uint64_t r = next();
        // One to 19 digits, with the point position running from 0 to the digit count. Both ends
        // of that range leave the text without a point; 3 digits with position 1 give the shape
        // "1.23".
        const int digits = 1 + int(r % 19), point = int((r >> 8) % uint64_t(digits + 1));
        int n = 0;
        if ((r >> 16) & 1) text[n++] = '-';
        for (int k = 0; k < digits; ++k) {
            if (k == point && k > 0) text[n++] = '.';
            text[n++] = char('0' + (next() % 10));
        }
        // About a quarter of the texts get an exponent from -30 to 29. The longest text is then 1
        // + 19 + 1 + 4 characters, well within the 64 of the buffer.
        if ((r >> 17) % 4 == 0) n += std::snprintf(text + n, 16, "e%d", int((r >> 20) % 60) - 30);
        text[n] = '\0';
        std::strcpy(copy, text);
        float f = 0;
        ASSERT_TRUE(ascii_to_element(FLOAT, copy, &f)) << text;
        const float cf = std::strtof(text, nullptr);
        ASSERT_EQ(std::memcmp(&f, &cf, sizeof f), 0) << text;
        std::strcpy(copy, text);
        double d = 0;
        ASSERT_TRUE(ascii_to_element(DOUBLE, copy, &d)) << text;
        const double cd = std::strtod(text, nullptr);
        ASSERT_EQ(std::memcmp(&d, &cd, sizeof d), 0) << text;
    }
    // Halfway between two FLOAT values: 1 + 2^-24 and its neighbours in decimal.
    for (const char* t : {"1.000000059604644775390625", "1.0000000596046448", "1.0000000596046447",
                          "16777217", "16777217.0", "33554434", "8388608.5", "0.00000000000000000000000000000000000001"}) {
        // 1.0000000596046448 is just above the midpoint and must round up. The nearest double is
        // the midpoint itself, so going through double would tie to even and give 1. 16777217 is
        // 2^24 + 1, a tie that goes to 16777216.
        std::strcpy(copy, t);
        float f = 0;
        ASSERT_TRUE(ascii_to_element(FLOAT, copy, &f));
        const float cf = std::strtof(t, nullptr);
        EXPECT_EQ(std::memcmp(&f, &cf, sizeof f), 0) << t;
    }
}

TEST(AsciiNumbers, FortranExponentsAndFailures) {
    // D and d serve as exponent letters, which strtod does not know: it would stop at the D and
    // give 1.5 for the first text. Letters or blanks without a number make the conversion return
    // false.
    char a[] = "1.5D2", b[] = "2d-1", c[] = "abc", e[] = "   ";
    double d = 0;
    EXPECT_TRUE(ascii_to_element(DOUBLE, a, &d));
    EXPECT_EQ(d, 150.0);
    EXPECT_TRUE(ascii_to_element(DOUBLE, b, &d));
    EXPECT_EQ(d, 0.2);
    EXPECT_FALSE(ascii_to_element(DOUBLE, c, &d));
    EXPECT_FALSE(ascii_to_element(DOUBLE, e, &d));
}

TEST(AsciiNumbers, IntegerRangesWrapOrSaturateAsDescribed) {
    struct s_case {
        int32_t type;
        const char* text;
        uint64_t bits;  // the element's bytes, zero-extended
    };
    // Narrow types keep the low bits: 300 - 256 is 44 and 70000 - 65536 is 4464. LONG stops at its
    // limits. The unsigned wide types stop at their maximum, but a minus sign negates modulo the
    // width, so -4294967295 becomes 1 as ULONG.
    const s_case cases[] = {
        {BYTE, "-1", 0xFF},          {BYTE, "300", 44},          {BYTE, "99999999999", 0xFF},
        {UINT, "-2", 0xFFFE},        {ULONG, "4294967296", 0xFFFFFFFF}, {ULONG, "-4294967295", 1},
        {LONG, "3000000000", 0x7FFFFFFF}, {LONG, "-3000000000", 0x80000000}, {LONG, " +12xyz", 12},
        {INT, "70000", 4464},        {SBYTE, "-129", 0x7F},      {LONG64, "-1", UINT64_MAX},
        {ULONG64, "18446744073709551616", UINT64_MAX}, {ULONG64, "-18446744073709551615", 1},
    };
    for (const s_case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.text);
        uint64_t element = 0;
        ASSERT_TRUE(ascii_to_element(c.type, buffer, &element)) << c.text;
        // Eight-byte types need their own branch because shifting a 64-bit value by 64 is
        // undefined. A two-byte type gives 0xFFFF. Taking the low bits as the element presumes a
        // little-endian host.
        const uint64_t mask = type_size(c.type) == 8 ? UINT64_MAX : (uint64_t(1) << (8 * type_size(c.type))) - 1;
        EXPECT_EQ(element & mask, c.bits) << c.type << " " << c.text;
    }
    // A sign without a digit and a leading letter both fail, whereas letters after the digits, as
    // in " +12xyz" above, are ignored.
    char none[] = "-", letters[] = "x1";
    int32_t v = 0;
    EXPECT_FALSE(ascii_to_element(LONG, none, &v));
    EXPECT_FALSE(ascii_to_element(LONG, letters, &v));
}

TEST(AsciiNumbers, ComplexPairs) {
    struct s_case {
        const char* text;
        bool ok;
        double re, im;
    };
    // A blank or a comma may separate the parts, and a missing imaginary part becomes 0. An
    // opening parenthesis needs its closing one and at least one number between them.
    const s_case cases[] = {{"(1,2)", true, 1, 2},    {" ( 3 , 4 ) ", true, 3, 4}, {"(5 6)", true, 5, 6},
                            {"(7,)", true, 7, 0},     {"(8)", true, 8, 0},         {"9", true, 9, 0},
                            {"(1,2", false, 0, 0},    {"()", false, 0, 0},         {"x", false, 0, 0}};
    for (const s_case& c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.text);
        // Starting from -1 shows that the 0 of "(7,)" and "9" was really stored. After a failure
        // the contents are not checked.
        double pair[2] = {-1, -1};
        EXPECT_EQ(ascii_to_element(DCOMPLEX, buffer, pair), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pair[0], c.re) << c.text;
            EXPECT_EQ(pair[1], c.im) << c.text;
        }
    }
}

TEST(BlockLineReader, LineEndsOfEveryKindAndLinesLongerThanABlock) {
    c_scratch_dir d;
    const std::string big(3 << 20, 'z');
    d.write_file("t", "a\nb\r\nc\rd\r\r\n" + big + "\nlast");
    c_block_line_reader in(d.at("t").c_str());
    std::vector<std::string> lines;
    char* text = nullptr;
    size_t n = 0;
    while (in.next(text, n)) lines.emplace_back(text, n);
    // In "d\r\r\n" the first CR ends the line d and the CR LF after it ends an empty line, hence
    // the "" entry. The last line counts although nothing terminates it.
    const std::vector<std::string> expected{"a", "b", "c", "d", "", big, "last"};
    EXPECT_EQ(lines, expected);
}

TEST(BlockLineReader, CrLfSplitAcrossBlocks) {
    c_scratch_dir d;
    // The CR lands at offset 2^20 - 1 and the LF at 2^20, so a 1 MiB block ends between them. A
    // reader that forgot the CR would return an empty line before "next".
    std::string first((1 << 20) - 1, 'x');
    d.write_file("t", first + "\r\nnext\n");
    c_block_line_reader in(d.at("t").c_str());
    char* text = nullptr;
    size_t n = 0;
    ASSERT_TRUE(in.next(text, n));
    EXPECT_EQ(n, first.size());
    ASSERT_TRUE(in.next(text, n));
    EXPECT_EQ(std::string(text, n), "next");
    // The final newline ends "next" and does not start another, empty line.
    EXPECT_FALSE(in.next(text, n));
}

TEST(QueryAscii, TextShareOfTheSample) {
    std::vector<uint8_t> bytes(100, 'a');
    EXPECT_TRUE(looks_like_text(bytes.data(), 100));
    std::fill(bytes.begin(), bytes.begin() + 20, 0);
    EXPECT_TRUE(looks_like_text(bytes.data(), 100));
    // Twenty zero bytes still leave 80 of 100 as text, which is enough. This byte also counts
    // against the sample and brings the share down to 79, which is not.
    bytes[20] = 200;
    EXPECT_FALSE(looks_like_text(bytes.data(), 100));
    // An empty sample is not text, so no share is taken of zero bytes.
    EXPECT_FALSE(looks_like_text(bytes.data(), 0));
}

TEST(PathSplitting, DirnameTable) {
    // Trailing slashes go before the last name is cut off, so "a/b/" gives "a". Without a
    // directory the answer is ".", the root stays "/", and a backslash is an ordinary character.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c.txt", "a/b"}, {"c.txt", "."}, {"/c.txt", "/"}, {"a/b/", "a"}, {"", "."},
        {"///", "/"},         {"a//b", "a"},  {"/a//", "/"},   {"a\\b", "."}, {"//a/b", "//a"},
    };
    for (const auto& [path, dir] : cases) EXPECT_EQ(dirname_of(path), dir) << path;
}

TEST(FoldCase, LettersBecomeSetsOfBothCases) {
    // A set in brackets is extended inside its own brackets rather than nested, so [a-c] becomes
    // [a-cA-C]. Variable and user names are copied unchanged, because folding them would name
    // something else.
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "[Aa].[Tt][Xx][Tt]"},
        {"[a-c]1", "[a-cA-C]1"},
        {"[xY]", "[xYXy]"},
        {"$HOME/x", "$HOME/[Xx]"},
        {"${Dir}b", "${Dir}[Bb]"},
        {"~user/a", "~user/[Aa]"},
        {"*?", "*?"},
    };
    for (const auto& [pattern, folded] : cases) EXPECT_EQ(fold_case_pattern(pattern), folded) << pattern;
}

}  // namespace
}  // namespace tl
