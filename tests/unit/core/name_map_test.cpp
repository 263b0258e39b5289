/*
 * Runs one set of checks over three maps from names to numbers, then tests what single map types
 * promise and the tables that pair a map with a vector of values. Keys compare by content, but an
 * entry keeps the caller's pointer, so the texts must outlive the map. New names get either a
 * given value or the next running number; in a named table that number is the index of the value,
 * so both sides must be filled in step.
 */
#include "core/engine_string.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/name_map.h"
#include "core/named_table.h"
#include "core/string_list.h"
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tl {
namespace {

int64_t current_bytes() { return mem_stats_read().current_bytes; }

// Names for the maps: engine texts that never move and live as long as the fixture. Each call
// makes a separate copy, so keys are equal by content only.
struct Names {
    // A deque leaves its elements in place when it grows at the end. A vector would move them, and
    // pointers returned earlier by text() could dangle.
    std::deque<c_string<32>> strings;
    const char* operator()(const std::string& s) {
        strings.emplace_back().init(s.data(), uint32_t(s.size()));
        return strings.back().text();
    }
    ~Names() {
        for (auto& s : strings) s.release();
    }
};

template <typename Map>
struct NameMaps : ::testing::Test {
    Map map{};
    Names name;
    // Runs before the fixture's members are destroyed, so the map goes while the texts its entries
    // point to still exist. A test that never calls init still passes here, so destroy must accept
    // a value-initialised map.
    void TearDown() override { map.destroy(); }
};

using MapTypes = ::testing::Types<c_name_index<uint32_t>, c_name_index<uint64_t>, c_name_map>;
TYPED_TEST_SUITE(NameMaps, MapTypes);

TYPED_TEST(NameMaps, InsertKeepsTheFirstValue) {
    auto& m = this->map;
    m.init(16);
    EXPECT_EQ(m.insert(this->name("ALPHA"), 10), 10u);
    EXPECT_EQ(m.added, 1u);
    EXPECT_EQ(m.insert(this->name("BETA"), 20), 20u);
    // A copy of the text is the same key: keys compare by content.
    const char* alpha_again = this->name("ALPHA");
    EXPECT_EQ(m.insert(alpha_again, 99), 10u);
    EXPECT_EQ(m.added, 0u);
    // last_key is the pointer passed in the latest call, even though the entry found was made with
    // another copy of the text.
    EXPECT_EQ(m.last_key, alpha_again);
    EXPECT_EQ(m.count, 2u);
    typename TypeParam::value_type v = 7;
    EXPECT_TRUE(m.find(this->name("BETA"), v));
    EXPECT_EQ(v, 20u);
    EXPECT_FALSE(m.find(this->name("GAMMA"), v));
    // A miss writes 0 to the output: v still held 20 from the hit before.
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(m.find(this->name("ALPH"), v));
    EXPECT_FALSE(m.find(this->name(""), v));
}

TYPED_TEST(NameMaps, AddNextNumbersNewNamesInOrder) {
    auto& m = this->map;
    m.init(8);
    m.set_base(5);
    const struct { const char* name; uint32_t slot; uint32_t next_after; } steps[] = {
        {"A", 5, 6}, {"B", 6, 7}, {"A", 5, 7}, {"C", 7, 8}, {"B", 6, 8},
    };
    // With base 5, A gets 5 and B gets 6. The second A finds its 5 and leaves next at 7, so C gets
    // 7 without a gap.
    for (const auto& s : steps) {
        EXPECT_EQ(m.add_next(this->name(s.name)), s.slot) << s.name;
        EXPECT_EQ(m.next, s.next_after) << s.name;
    }
    EXPECT_STREQ(m.name_of(6), "B");
    // A number that no name has gives an empty text, not a null pointer.
    EXPECT_EQ(text_length(m.name_of(42)), 0u);
    m.clear();
    EXPECT_EQ(m.count, 0u);
    EXPECT_FALSE(m.contains(this->name("A")));
    // clear also puts the running number back to the base, so numbering starts again at 5 and not
    // at 8.
    EXPECT_EQ(m.add_next(this->name("Z")), 5u);
    EXPECT_EQ(m.add_next(this->name("A")), 6u);
}

TYPED_TEST(NameMaps, BucketsAndGrowth) {
    auto& m = this->map;
    m.init(100);
    const bool segmented = std::is_same_v<TypeParam, c_name_map>;
    EXPECT_EQ(m.bucket_count(), 64u);  // both layouts: the largest power of two not above 100
    // The thresholds here fit seven tenths of the buckets, rounded down: 64 gives 44 and 128 gives
    // 89.
    EXPECT_EQ(m.threshold, 44u);
    for (int i = 0; i < 44; ++i) m.add_next(this->name("K" + std::to_string(i)));
    EXPECT_EQ(m.bucket_count(), 64u);
    m.add_next(this->name("K0"));  // finds 44 names: grows even though K0 is present
    EXPECT_EQ(m.bucket_count(), 128u);
    EXPECT_EQ(m.threshold, 89u);
    // Growing must place every name in the new buckets again without changing its number.
    for (int i = 0; i < 44; ++i) {
        typename TypeParam::value_type v;
        ASSERT_TRUE(m.find(this->name("K" + std::to_string(i)), v));
        ASSERT_EQ(v, uint32_t(i));
    }
    (void)segmented;
}

TYPED_TEST(NameMaps, ManyNamesKeepTheirValues) {
    auto& m = this->map;
    m.init(4);
    std::vector<const char*> keys;
    for (int i = 0; i < 5000; ++i) keys.push_back(this->name("name" + std::to_string(i * 7919)));
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(m.add_next(keys[i]), uint32_t(i));
    EXPECT_EQ(m.count, 5000u);
    // Growth doubles the four first buckets up to 8192. By the same seven tenths, 4096 buckets
    // would take only 2867 names, while 8192 take 5734.
    EXPECT_EQ(m.bucket_count(), 8192u);
    for (int i = 0; i < 5000; ++i) {
        typename TypeParam::value_type v;
        ASSERT_TRUE(m.find(this->name("name" + std::to_string(i * 7919)), v));
        ASSERT_EQ(v, uint32_t(i));
        // The entry holds the very pointer that was added, although the lookup above used a
        // separate copy.
        ASSERT_EQ(m.entry(uint32_t(i)).name, keys[i]);
    }
}

TYPED_TEST(NameMaps, WalksInInsertionOrNameOrder) {
    auto& m = this->map;
    m.init(16);
    for (const char* n : {"B", "a", "A", "\xe9", "AB"}) m.add_next(this->name(n));
    // Mode 0 walks in insertion order, mode 1 by name. Names compare as unsigned bytes, so \xe9
    // comes after "a"; with signed bytes it would come first. A prefix goes before the longer
    // name, and each value stays with its name.
    const struct { uint32_t mode; std::vector<std::string> names; std::vector<uint32_t> values; } walks[] = {
        {0, {"B", "a", "A", "\xe9", "AB"}, {0, 1, 2, 3, 4}},
        {1, {"A", "AB", "B", "a", "\xe9"}, {2, 4, 0, 1, 3}},
    };
    for (const auto& w : walks) {
        s_name_iter<TypeParam> it;
        it.init(m, w.mode);
        EXPECT_EQ(text_length(it.name), 0u);
        std::vector<std::string> names;
        std::vector<uint32_t> values;
        while (it.next()) {
            names.emplace_back(it.name);
            values.push_back(uint32_t(it.value));
        }
        EXPECT_EQ(names, w.names) << w.mode;
        EXPECT_EQ(values, w.values) << w.mode;
        EXPECT_FALSE(it.next());
        it.end();
    }
    m.clear();
    s_name_iter<TypeParam> it;
    it.init(m, 1);
    EXPECT_FALSE(it.next());
    it.end();
}

TYPED_TEST(NameMaps, DestroyGivesBackEveryBlock) {
    const int64_t before = current_bytes();
    {
        // The inner scope makes Names release its texts before the counter is read again; the walk
        // by name is ended too, so nothing it allocates stays counted.
        TypeParam m{};
        m.init(2);
        Names name;
        for (int i = 0; i < 300; ++i) m.add_next(name("X" + std::to_string(i)));
        s_name_iter<TypeParam> it;
        it.init(m, 1);
        it.end();
        m.destroy();
    }
    EXPECT_EQ(current_bytes(), before);
}

TEST(NameMap, EntriesNeverMove) {
    c_name_map m{};
    Names name;
    m.init(4);
    m.insert(name("FIRST"), 1);
    s_name_entry<uint32_t>* first = &m.entry(0);
    // From a hint of 4, a thousand more names force the map to grow many times while first points
    // into it.
    for (int i = 0; i < 1000; ++i) m.add_next(name("E" + std::to_string(i)));
    EXPECT_EQ(&m.entry(0), first);
    EXPECT_STREQ(first->name, "FIRST");
    m.destroy();
}

TEST(NameMap, HintZeroHasOneBucket) {
    c_name_map m{};
    Names name;
    m.init(0);
    EXPECT_EQ(m.bucket_count(), 1u);
    EXPECT_EQ(m.threshold, 0u);
    EXPECT_EQ(m.add_next(name("ONLY")), 0u);  // grows first
    EXPECT_EQ(m.bucket_count(), 2u);
    EXPECT_EQ(m.add_next(name("TWO")), 1u);
    EXPECT_EQ(m.add_next(name("ONLY")), 0u);
    m.destroy();
}

TEST(NameIndex, WorksWithInternedNames) {
    c_symbol_table symbols_table{};
    symbols_table.init(128);
    c_name_index<uint32_t> index{};
    index.init(8);
    // Both spellings intern to one pointer, so the index sees the same key twice.
    const char* a = symbols_table.intern_cstr("plot", true);
    EXPECT_EQ(index.add_next(a), 0u);
    EXPECT_EQ(index.add_next(symbols_table.intern_cstr("PLOT")), 0u);
    EXPECT_EQ(index.last_key, a);
    index.destroy();
    symbols_table.destroy();
}

TEST(NamedTable, AtFindsTheValueOrRaisesLookupFailed) {
    Names name;
    c_named_table<c_name_index<uint32_t>, c_vector<double>> table{};
    table.map.init(8);
    for (const char* n : {"X", "Y", "Z"}) {
        table.map.add_next(name(n));
        // The value goes in right after its name, so its position equals the number add_next gave:
        // Y is number 1 and gets 1.5.
        table.values.push_back(double(table.values.size) + 0.5);
    }
    EXPECT_EQ(table.at(name("Y")), 1.5);
    table.at(name("Z")) = 9.0;
    EXPECT_EQ(table.values[2], 9.0);
    try {
        table.at(name("MISSING"));
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_AALOOK);
        EXPECT_STREQ(e.text, "MISSING");
        EXPECT_STREQ(error_message_text(e, ""), "assoc array lookup failed: MISSING");
    }
    table.destroy();
    EXPECT_EQ(table.values.data, nullptr);
}

TEST(NamedTable, SegmentedValuesAreReleased) {
    const int64_t before = current_bytes();
    {
        Names name;
        c_named_table<c_name_map, c_seg_vector<c_string<32>>> table{};
        table.map.init(8);
        table.map.add_next(name("PATH"));
        // The string element owns its text, so the table has to release the elements and not just
        // the segments that hold them.
        table.values.push().init_cstr("/usr/lib/somewhere");
        EXPECT_TRUE(table.at(name("PATH")).equals_cstr("/usr/lib/somewhere"));
        table.clear();
        EXPECT_EQ(table.map.count, 0u);
        EXPECT_EQ(table.values.size, 0u);
        table.destroy();
    }
    EXPECT_EQ(current_bytes(), before);
}

}  // namespace
}  // namespace tl
