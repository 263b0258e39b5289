#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convert/default_formats.h"
#include "convert/format_cache.h"
#include "core/engine_string.h"
#include "core/error.h"

namespace tl::test {
namespace {

std::map<std::string, int> compile_counts;

// A stand-in parser: one I item per character, an unclosed group is an error.
void fake_parser(s_format& f) {
    const std::string text(f.key.text(), f.key.length());
    ++compile_counts[text];
    if (text.find('(') != std::string::npos && text.find(')') == std::string::npos)
        raise_error_text(E_INVFMT, "missing closing )");
    for (size_t i = 0; i < text.size(); ++i) {
        s_format_item item;
        item.code = FMT_I;
        f.items.push_back(item);
    }
    f.has_data_codes = true;
}

class FormatCache : public ::testing::Test {
protected:
    std::vector<c_string<32>> texts_;
    void SetUp() override {
        compile_counts.clear();
        set_format_parser(&fake_parser);
        number_format_hook(0);
        texts_.reserve(64);
    }
    void TearDown() override {
        number_format_hook(1);
        default_format_items_build();  // other tests format numbers without a session
        set_format_parser(nullptr);
        for (auto& t : texts_) t.release();
    }
    s_format& lookup(const std::string& text) {
        texts_.emplace_back();
        texts_.back().init(text.data(), uint32_t(text.size()));
        return format_cache_lookup(texts_.back().text(), texts_.back().length());
    }
    std::string slot(int i) const { return std::string(format_cache[i]->key.text(), format_cache[i]->key.length()); }
};

TEST_F(FormatCache, StartsWithEightEmptyEntries) {
    for (int i = 0; i < format_cache_slots; ++i) {
        ASSERT_NE(format_cache[i], nullptr);
        EXPECT_EQ(format_cache[i]->key.length(), 0u);
        EXPECT_TRUE(format_cache[i]->items.empty());
        for (int j = 0; j < i; ++j) EXPECT_NE(format_cache[i], format_cache[j]);
    }
}

TEST_F(FormatCache, RepeatedTextCompilesOnce) {
    s_format& a = lookup("(I5)");
    s_format& b = lookup("(I5)");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(compile_counts["(I5)"], 1);
    EXPECT_EQ(a.items.size, 4u);
    EXPECT_EQ(&a, format_cache[7]);
}

TEST_F(FormatCache, LeastRecentlyUsedOrder) {
    lookup("(A)");
    lookup("(B)");
    lookup("(C)");
    lookup("(A)");
    EXPECT_EQ(slot(7), "(A)");
    EXPECT_EQ(slot(6), "(C)");
    EXPECT_EQ(slot(5), "(B)");
    EXPECT_EQ(slot(4), "");
    EXPECT_EQ(compile_counts["(A)"], 1);
}

TEST_F(FormatCache, NinthTextEvictsTheFirst) {
    for (int i = 1; i <= 9; ++i) lookup("(I" + std::to_string(i) + ")");
    lookup("(I1)");
    EXPECT_EQ(compile_counts["(I1)"], 2);
    EXPECT_EQ(compile_counts["(I9)"], 1);
    EXPECT_EQ(compile_counts["(I2)"], 1);
    EXPECT_EQ(slot(7), "(I1)");
    EXPECT_EQ(slot(0), "(I3)");  // (I2) went to make room for (I1)
}

TEST_F(FormatCache, KeysAreExactTexts) {
    // Same first word, different lengths; letter case; a trailing blank; long texts.
    const std::string long_a = "(A10, I5, F8.3, E12.4, G10.2, Z8, O6, B16, \"text\")";
    const std::string cases[] = {"(i5)", "(I5)", "(I5) ", "(I5)x", long_a, long_a + "1", long_a.substr(0, 48) + "])"};
    for (const auto& t : cases) lookup(t);
    for (const auto& t : cases) {
        EXPECT_EQ(compile_counts[t], 1) << t;
        EXPECT_EQ(std::string(lookup(t).key.text()), t);
    }
    for (const auto& t : cases) EXPECT_EQ(compile_counts[t], 1) << t;
}

TEST_F(FormatCache, CompileErrorCostsOnlyTheOldestEntry) {
    for (int i = 1; i <= 8; ++i) lookup("(F" + std::to_string(i) + ")");
    for (int round = 1; round <= 2; ++round) {
        try {
            lookup("(I5");
            ADD_FAILURE();
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INVFMT);
        }
        EXPECT_EQ(compile_counts["(I5"], round);
        EXPECT_EQ(slot(0), "");
        for (int i = 1; i < 8; ++i) EXPECT_EQ(slot(i), "(F" + std::to_string(i + 1) + ")");
    }
    // The other seven still hit.
    for (int i = 2; i <= 8; ++i) lookup("(F" + std::to_string(i) + ")");
    for (int i = 2; i <= 8; ++i) EXPECT_EQ(compile_counts["(F" + std::to_string(i) + ")"], 1);
}

TEST_F(FormatCache, PinnedEntryIsNeverRecompiled) {
    s_format& outer = lookup("(I1)");
    {
        c_format_pin pin(outer);
        // A nested user runs through more texts than the cache holds.
        for (int i = 2; i <= 12; ++i) lookup("(I" + std::to_string(i) + ")");
        EXPECT_EQ(std::string(outer.key.text()), "(I1)");
        EXPECT_EQ(outer.items.size, 4u);
        EXPECT_EQ(compile_counts["(I1)"], 1);
        EXPECT_EQ(&lookup("(I1)"), &outer);  // still a hit
        for (int i = 13; i <= 22; ++i) lookup("(I" + std::to_string(i) + ")");
        EXPECT_EQ(compile_counts["(I1)"], 1);
        EXPECT_EQ(slot(0), "(I1)");  // oldest, passed over
        // A compile error also passes over the pinned entry.
        EXPECT_THROW(lookup("(I5"), c_error);
        EXPECT_EQ(slot(0), "(I1)");
        EXPECT_EQ(slot(1), "");
    }
    // Unpinned, the oldest entry is reused again.
    lookup("(X)");
    EXPECT_EQ(compile_counts["(I1)"], 1);
    EXPECT_EQ(slot(7), "(X)");
    EXPECT_NE(slot(0), "(I1)");
}

TEST_F(FormatCache, AllEntriesPinnedIsAnInternalError) {
    std::vector<c_format_pin*> pins;
    for (int i = 1; i <= format_cache_slots; ++i) pins.push_back(new c_format_pin(lookup("(A" + std::to_string(i) + ")")));
    try {
        lookup("(Z)");
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
    }
    EXPECT_EQ(compile_counts["(Z)"], 0);
    EXPECT_EQ(slot(0), "(A1)");
    lookup("(A3)");  // hits still work
    EXPECT_EQ(compile_counts["(A3)"], 1);
    for (c_format_pin* p : pins) delete p;
    lookup("(Z)");
    EXPECT_EQ(compile_counts["(Z)"], 1);
}

TEST_F(FormatCache, HookRebuildsDefaultItems) {
    number_format_hook(1);
    EXPECT_EQ(format_cache[0], nullptr);
    EXPECT_EQ(default_format_items[LONG].code, int(FMT_NONE));
    EXPECT_EQ(default_format_items[LONG].width, -1);
    number_format_hook(0);
    struct {
        int type, code, width, digits;
    } expected[] = {
        {BYTE, FMT_I, 4, -1},     {SBYTE, FMT_I, 4, -1},   {UINT, FMT_I, 8, -1},      {INT, FMT_I, 8, -1},
        {ULONG, FMT_I, 12, -1},   {LONG, FMT_I, 12, -1},   {FLOAT, FMT_G, 13, 6},     {DOUBLE, FMT_G, 16, 8},
        {ULONG64, FMT_I, 22, -1}, {LONG64, FMT_I, 22, -1}, {COMPLEX, FMT_G, 13, 6},   {DCOMPLEX, FMT_G, 16, 8},
        {STRING, FMT_NONE, -1, -1},
    };
    for (const auto& e : expected) {
        const s_format_item& item = default_format_items[e.type];
        EXPECT_EQ(item.code, e.code) << e.type;
        EXPECT_EQ(item.width, e.width) << e.type;
        EXPECT_EQ(item.digits, e.digits) << e.type;
        EXPECT_EQ(item.base, 10);
        EXPECT_EQ(item.fill, ' ');
    }
    for (int i = 0; i < format_cache_slots; ++i) ASSERT_NE(format_cache[i], nullptr);
}

}  // namespace
}  // namespace tl::test
