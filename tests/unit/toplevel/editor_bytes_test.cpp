#include "toplevel/editor_bytes.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <vector>

namespace tl {
namespace {

// The editor's character set for the test: UTF-8.
struct EditorBytes : ::testing::Test {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    locale_t previous = locale_t(0);
    void SetUp() override {
        ASSERT_NE(utf8, locale_t(0));
        previous = uselocale(utf8);
    }
    void TearDown() override {
        uselocale(previous);
        freelocale(utf8);
    }
};

constexpr wchar_t B(int byte) { return wchar_t(0x10FF00 + byte - 0x80); }

// Typed bytes, the characters the editor receives. A byte that starts no character goes alone;
// the bytes after it are read afresh.
TEST_F(EditorBytes, TypedBytesBecomeCharacters) {
    struct typed_case {
        std::string bytes;
        std::vector<wchar_t> characters;
    };
    const typed_case cases[] = {
        {"caf\xc3\xa9", {L'c', L'a', L'f', 0xE9}},
        {"caf\xe9'", {L'c', L'a', L'f', B(0xE9), L'\''}},
        {"a\xff" "b", {L'a', B(0xFF), L'b'}},
        {"a\xc3'", {L'a', B(0xC3), L'\''}},
        {"\xe4\xb8\xad\xe4\xb8'", {0x4E2D, B(0xE4), B(0xB8), L'\''}},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\n", {0x1F600, B(0xF0), B(0x9F), B(0x98), L'\n'}},
        {"\x80\xbf", {B(0x80), B(0xBF)}},
        // A character that is itself one that stands for a byte goes as its bytes.
        {"\xf4\x8f\xbc\x80!", {B(0xF4), B(0x8F), B(0xBC), B(0x80), L'!'}},
        // Codes past U+10FFFF, which the C library decodes from 4-, 5- and 6-byte forms, are no
        // characters: their bytes go alone.
        {"\xf4\x90\x80\x80!", {B(0xF4), B(0x90), B(0x80), B(0x80), L'!'}},
        {"\xf8\x88\x80\x80\x80", {B(0xF8), B(0x88), B(0x80), B(0x80), B(0x80)}},
        {"\xfc\x84\x80\x80\x80\x80", {B(0xFC), B(0x84), B(0x80), B(0x80), B(0x80), B(0x80)}},
        {"\xf4\x8f\xbf\xbf", {0x10FFFF}},
    };
    for (const auto& k : cases) {
        c_typed_characters typed;
        std::vector<wchar_t> got;
        for (char byte : k.bytes) {
            typed.push(static_cast<unsigned char>(byte));
            for (wchar_t c; typed.pop(c);) got.push_back(c);
        }
        EXPECT_EQ(got, k.characters) << k.bytes;
        EXPECT_TRUE(typed.empty()) << k.bytes;
    }
    // A cut sequence at the end of the input goes byte by byte.
    c_typed_characters typed;
    typed.push(0xE4);
    typed.push(0xB8);
    wchar_t c = 0;
    EXPECT_FALSE(typed.pop(c));
    ASSERT_TRUE(typed.pop(c, true));
    EXPECT_EQ(c, B(0xE4));
    ASSERT_TRUE(typed.pop(c, true));
    EXPECT_EQ(c, B(0xB8));
    EXPECT_FALSE(typed.pop(c, true));
}

// Lines go into the editor and come back with the same bytes.
TEST_F(EditorBytes, LinesComeBackByteForByte) {
    const std::string lines[] = {
        "print, 'plain'",
        "s = 'caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80'",
        "s = 'caf\xe9' & t = 'a\xff" "b' & u = 'a\xc3'",
        "s = '\xe4\xb8' + '\xf0\x9f\x98'",
        "s = '\xf4\x8f\xbc\x80\xf4\x8f\xbd\xbf'",
        "s = '\xf4\x90\x80\x80' + '\xf8\x88\x80\x80\x80'",
        std::string("nul \0 inside", 12),
    };
    for (const auto& line : lines) {
        const std::string held = editor_text(line);
        EXPECT_EQ(typed_bytes(held), line);
        // What the editor holds is all characters.
        std::mbstate_t state{};
        const char* from = held.data();
        EXPECT_NE(std::mbsrtowcs(nullptr, &from, 0, &state), size_t(-1)) << line;
    }
    EXPECT_EQ(editor_text("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(editor_text("caf\xe9"), "caf\xf4\x8f\xbd\xa9");
    EXPECT_EQ(editor_text("\xf4\x90\x80\x80"), "\xf4\x8f\xbd\xb4\xf4\x8f\xbc\x90\xf4\x8f\xbc\x80\xf4\x8f\xbc\x80");
}

}  // namespace
}  // namespace tl
