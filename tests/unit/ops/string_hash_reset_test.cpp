// An engine string that keeps its block for new text forgets the old text's cached hash, so a
// hash lookup never sees the hash of a text the block no longer holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/engine_string.h"

namespace tl::test {
namespace {

// Checks that each way of changing a string in place drops the hash cached in its block header.
// Each row pairs an edit with the text it must leave; the loop starts from 100 characters, plants
// a made-up hash, runs the edit and then compares block, text and hash. The hash has to be planted
// after init and before the edit, or there would be nothing stale to drop.
struct edit_case {
    const char* name;
    std::function<void(c_string<32>&)> edit;
    std::string text;
};

TEST(EngineStringHash, EditsInPlaceResetTheCachedHash) {
    const std::string hundred(100, 'x');
    const edit_case cases[] = {
        {"assign", [](c_string<32>& s) { s.assign("abc", 3); }, "abc"},
        {"assign_cstr", [](c_string<32>& s) { s.assign_cstr("defg"); }, "defg"},
        {"assign_fill", [](c_string<32>& s) { s.assign_fill('z', 5); }, "zzzzz"},
        {"append", [](c_string<32>& s) { s.append("!", 1); }, hundred + "!"},
        {"overwrite", [](c_string<32>& s) { s.overwrite(0, "y", 1); }, "y" + hundred.substr(1)},
        {"to_upper", [](c_string<32>& s) { s.to_upper(); }, std::string(100, 'X')},
        {"clear", [](c_string<32>& s) { s.clear(); }, ""},
    };
    for (const edit_case& c : cases) {
        c_string<32> s;
        s.init(hundred.data(), uint32_t(hundred.size()));
        const char* block = s.text();
        text_header(s.text())->hash = 0xABCDu;
        c.edit(s);
        EXPECT_EQ(s.text(), block) << c.name << ": the block is reused";
        EXPECT_EQ(std::string(s.text(), s.length()), c.text) << c.name;
        // Zero stands for no cached hash, so symbol_hash has to work from the new text.
        EXPECT_EQ(text_cached_hash(s.text()), 0u) << c.name;
        EXPECT_EQ(symbol_hash(s.text()), hash_words(s.text(), s.length())) << c.name;
        s.release();
    }
}

TEST(EngineStringHash, SelfAssignmentKeepsTextAndBlock) {
    c_string<32> s;
    s.init_cstr("same text here");
    const char* block = s.text();
    // Source and destination share one block, so releasing or clearing it before the copy would
    // lose the text.
    s.assign_string(s);
    EXPECT_EQ(s.text(), block);
    EXPECT_EQ(std::string(s.text(), s.length()), "same text here");
    s.release();
}

}  // namespace
}  // namespace tl::test
