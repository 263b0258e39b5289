/*
 * Checks a table that keeps one stored copy of each distinct text, so equal texts come back as
 * equal pointers. The fixture supplies an empty table and destroys it afterwards, while init is
 * left to the test body, often with a small hint so that growth is reached quickly. Text goes in
 * with a length, as a C string, or as an engine text owned by a string list, and results are
 * compared by address, content, cached hash and count. Internal fields are read directly, so a
 * change of sizing or layout shows up here.
 */
#include "core/engine_string.h"
#include "core/memory.h"
#include "core/string_list.h"
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

int64_t current_bytes() { return mem_stats_read().current_bytes; }

struct SymbolTable : ::testing::Test {
    c_symbol_table table{};
    // Runs even when a failed ASSERT leaves the test body early. InitialSizes never inits this
    // table, so destroy also has to accept a zero-initialised one.
    void TearDown() override { table.destroy(); }
};

TEST_F(SymbolTable, InitialSizes) {
    // Buckets are the hint rounded down to a power of two, the threshold is seven tenths of the
    // buckets rounded down, and the chunk is 16 bytes per hinted name, taken before rounding: 100
    // gives 64, 44 and 1600.
    const struct { uint32_t hint; uint32_t buckets, threshold, chunk; } cases[] = {
        {65536, 65536, 45875, 1048576}, {1024, 1024, 716, 16384}, {128, 128, 89, 2048},
        {100, 64, 44, 1600}, {1, 1, 0, 16},
    };
    for (const auto& c : cases) {
        const int64_t before = current_bytes();
        c_symbol_table t{};
        t.init(c.hint);
        EXPECT_EQ(t.bucket_count(), c.buckets) << c.hint;
        EXPECT_EQ(t.threshold, c.threshold) << c.hint;
        EXPECT_EQ(t.count, 0u);
        EXPECT_EQ(t.arena.default_chunk_size, c.chunk);
        ASSERT_NE(t.arena.head, nullptr);
        EXPECT_EQ(t.arena.head->capacity, c.chunk);
        // One block of 2B entries (24 bytes each) plus one arena chunk.
        EXPECT_EQ(current_bytes() - before, int64_t(2 * c.buckets * 24 + 16 + c.chunk + 16));
        EXPECT_EQ(t.entries.first_block_chunks, t.entries.chunk_count);
        for (uint32_t b = 0; b < 2 * c.buckets; ++b) ASSERT_EQ(t.entries.at(b).head, nullptr);
        t.destroy();
        EXPECT_EQ(current_bytes(), before);
    }
}

TEST_F(SymbolTable, SameTextGivesSamePointerAndDropsTheCopy) {
    table.init(128);
    const char* a = table.intern("COUNT", 5);
    const uint64_t used = table.arena.head->used;
    // Five characters take 16 bytes of the arena. The repeated call below must leave this figure
    // unchanged.
    EXPECT_EQ(used, 16u);
    const char* b = table.intern("COUNT", 5);
    EXPECT_EQ(a, b);
    EXPECT_EQ(table.arena.head->used, used);
    EXPECT_EQ(table.count, 1u);
    EXPECT_NE(table.intern("COUNTS", 6), a);
    EXPECT_EQ(table.count, 2u);
}

TEST_F(SymbolTable, SymbolsAreEngineTextsWithCachedHash) {
    table.init(128);
    const std::string texts[] = {"", "abc", "A", "EXACTLY8", "A_RATHER_LONG_IDENTIFIER_NAME",
                                 std::string(70, 'Z'), std::string(500, 'k')};
    for (const auto& t : texts) {
        const char* s = table.intern(t.data(), uint32_t(t.size()));
        ASSERT_EQ(text_length(s), t.size());
        EXPECT_EQ(std::string(s, t.size()), t);
        EXPECT_EQ(text_cached_hash(s), hash_words(s, uint32_t(t.size())));
        for (uint32_t i = uint32_t(t.size()); i < text_padded(uint32_t(t.size())); ++i) ASSERT_EQ(s[i], 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 8, 0u);
    }
    // The loop compares two results of the same hash code, so this constant is what catches a
    // changed hash function.
    EXPECT_EQ(text_cached_hash(table.intern("abc", 3)), 0x623669a5u);
}

TEST_F(SymbolTable, UpcaseTouchesOnlyAsciiLetters) {
    table.init(128);
    const char* upper = table.intern("ABC", 3);
    EXPECT_EQ(table.intern("abc", 3, true), upper);
    EXPECT_EQ(table.intern("aBc", 3, true), upper);
    EXPECT_NE(table.intern("abc", 3, false), upper);
    // The characters { ` and @ sit directly beside the letter ranges, and 0xE9 without its top bit
    // would be a lower-case letter, so a sloppy range test would alter one of them.
    const char mixed[] = "a{z\xe9`@_9";
    const char* s = table.intern(mixed, 8, true);
    EXPECT_STREQ(s, "A{Z\xe9`@_9");
}

TEST(SymbolUpcase, WordMatchesTheByteRule) {
    for (int b = 0; b < 256; ++b) {
        // The tested byte sits in bytes 0 and 2, with a zero between and letters above, so a carry
        // into a neighbour is caught. For b 0x61 the low half 0x00610061 must become 0x00410041.
        const uint64_t word = 0x4142434400000000ull | uint64_t(b) | (uint64_t(b) << 16);
        const uint64_t got = ascii_upcase_word(word);
        const uint8_t expect = (b >= 0x61 && b <= 0x7A) ? uint8_t(b & ~0x20) : uint8_t(b);
        ASSERT_EQ(got & 0xFF, expect) << b;
        ASSERT_EQ((got >> 16) & 0xFF, expect) << b;
        ASSERT_EQ(got >> 32, 0x41424344u);
        ASSERT_EQ((got >> 8) & 0xFF, 0u);
    }
}

TEST_F(SymbolTable, GrowsOnTheInsertionThatFindsThresholdNames) {
    table.init(100);  // 64 buckets, threshold 44
    std::vector<const char*> names;
    // Each C string dies with its temporary at the end of the statement, so the table must hold
    // its own copy. These insertions find 0 to 43 names, which is why there are still 64 buckets
    // afterwards.
    for (int i = 0; i < 44; ++i) names.push_back(table.intern_cstr(("N" + std::to_string(i)).c_str()));
    EXPECT_EQ(table.bucket_count(), 64u);
    // A name already present still counts as an insertion that finds 44 names.
    EXPECT_EQ(table.intern_cstr("N0"), names[0]);
    EXPECT_EQ(table.bucket_count(), 128u);
    EXPECT_EQ(table.threshold, 89u);
    EXPECT_EQ(table.count, 44u);
    for (int i = 0; i < 44; ++i) EXPECT_EQ(table.intern_cstr(("N" + std::to_string(i)).c_str()), names[i]);
}

TEST_F(SymbolTable, ManyNamesStayFindableAndNeverMove) {
    table.init(16);
    std::vector<const char*> names;
    std::vector<s_symbol_entry*> entries;
    for (int i = 0; i < 20000; ++i) {
        names.push_back(table.intern_cstr(("name_" + std::to_string(i)).c_str(), true));
        // New names take entries in order, so element i belongs to the name just added. Its
        // address is kept to prove later that growth moves no entry.
        entries.push_back(&table.entries.at(uint32_t(i)));
    }
    EXPECT_EQ(table.count, 20000u);
    // 16384 buckets have a threshold of 11468 and 32768 have 22937, so 20000 names stop at 32768.
    EXPECT_EQ(table.bucket_count(), 32768u);
    for (int i = 0; i < 20000; ++i) {
        const std::string upper = "NAME_" + std::to_string(i);
        // The names went in as lower case with upcasing on, so the upper-case spelling must find
        // them without it.
        ASSERT_EQ(table.intern_cstr(upper.c_str()), names[i]);
        ASSERT_STREQ(names[i], upper.c_str());
        ASSERT_EQ(&table.entries.at(uint32_t(i)), entries[i]);
        ASSERT_EQ(entries[i]->symbol, names[i]);
    }
    EXPECT_EQ(table.count, 20000u);
}

TEST_F(SymbolTable, LongNamesGetDoubledChunks) {
    table.init(16);  // arena chunks of 256 bytes
    const std::string long_name(5000, 'L');
    const char* s = table.intern(long_name.data(), uint32_t(long_name.size()));
    EXPECT_EQ(text_length(s), 5000u);
    // The chunk size doubles from 256 until the text fits: 4096 is too small for 5000 characters,
    // 8192 is enough.
    EXPECT_EQ(table.arena.head->capacity, 8192u);
    EXPECT_EQ(table.intern(long_name.data(), uint32_t(long_name.size())), s);
}

TEST_F(SymbolTable, InternSymbolCopiesForeignTexts) {
    table.init(128);
    c_string_list src{};
    const char* foreign = src.push_cstr("FOREIGN");
    const char* s = table.intern_symbol(foreign);
    EXPECT_NE(s, foreign);
    EXPECT_STREQ(s, "FOREIGN");
    EXPECT_EQ(text_cached_hash(s), hash_words(foreign, 7));
    EXPECT_EQ(table.intern_symbol(foreign), s);
    EXPECT_EQ(table.intern_symbol(s), s);
    EXPECT_EQ(table.intern("FOREIGN", 7), s);
    EXPECT_EQ(table.find(foreign), s);
    const char* other = src.push_cstr("OTHER");
    EXPECT_EQ(table.find(other), nullptr);
    // No case conversion.
    EXPECT_NE(table.intern_symbol(src.push_cstr("foreign")), s);
    // The list owns the foreign texts, so it is released only after the last call that reads them.
    src.release();
}

TEST_F(SymbolTable, FindOrAddHandsOutASlot) {
    table.init(128);
    c_string_list src{};
    const char* key = src.push_cstr("SLOT");
    s_symbol_lookup r = table.find_or_add(key);
    EXPECT_EQ(r.found, nullptr);
    ASSERT_NE(r.slot, nullptr);
    EXPECT_EQ(r.hash, hash_words(key, 4));
    *r.slot = key;
    // The caller has to fill the slot before this lookup. Finding key itself shows that this path
    // stores the caller's pointer and makes no copy.
    r = table.find_or_add(key);
    EXPECT_EQ(r.found, key);
    EXPECT_EQ(r.slot, nullptr);
    EXPECT_EQ(table.count, 1u);
    // The filled slot still points at text owned by src, so no lookup may follow this release.
    src.release();
}

TEST(GlobalSymbols, InstallInternsTheEmptyNameFirst) {
    c_symbol_table t{};
    t.init(65536);
    install_global_symbols(&t);
    EXPECT_EQ(global_symbols, &t);
    ASSERT_NE(global_empty_name, nullptr);
    EXPECT_EQ(text_length(global_empty_name), 0u);
    // Nothing was interned by the test yet, so the one name counted was added by the install call.
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.intern("", 0), global_empty_name);
    // Clears the global pointer before t is destroyed, so it is not left pointing at a dead table.
    install_global_symbols(nullptr);
    EXPECT_EQ(global_symbols, nullptr);
    t.destroy();
}

}  // namespace
}  // namespace tl
