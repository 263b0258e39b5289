// The profiler's text table and DATA result.
#include "exec/profiler_report.h"

#include "machine_test_util.h"

#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "io/file_unit.h"
#include "io/unit_stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The output unit writes to a string, so a test can read back the table. The same call can fill a
// DATA cell instead, and the tests use one cell for that.
struct ProfilerReport : ::testing::Test {
    file_unit out{};
    c_data data;
    c_symbol_table* saved_symbols = nullptr;
    void SetUp() override {
        saved_symbols = global_symbols;
        install_global_symbols(process_symbols());
        install_struct_desc_hooks();
        unit_init(out);
        unit_open_string(out, nullptr, UK_STRING_WRITE);
    }
    void TearDown() override {
        // The cell is released while the symbol table its structure was built under is still
        // installed; the saved table comes back last.
        data.release();
        unit_destroy(out);
        install_global_symbols(saved_symbols);
    }
    // Prints one table and splits it into rows, header first. The entries are taken by value, so
    // sorting inside the call can't reorder the caller's list. The scale of 1e-3 turns 1000 ticks
    // into one second, and the unit is cleared so that the next call starts empty.
    std::vector<std::string> lines(std::vector<s_profile_entry> entries, char sort, int64_t top) {
        profiler_table(entries, out, sort, top, nullptr, 1e-3);
        std::vector<std::string> result;
        std::istringstream in(unit_string_text(out));
        for (std::string l; std::getline(in, l);) result.push_back(l);
        unit_string_clear(out);
        return result;
    }
};

// Total time comes before self time here, the reverse of their order in the DATA structure.
s_profile_entry entry(const char* name, uint64_t count, uint64_t time, uint64_t self, int32_t system = 0) {
    s_profile_entry e;
    e.name = name;
    e.count = count;
    e.time_ticks = time;
    e.self_ticks = self;
    e.system = system;
    return e;
}

const char* const header_6 = "self % count   time (s)     s/call   self (s)     s/call  name";

TEST_F(ProfilerReport, NothingCountedPrintsNothing) {
    EXPECT_TRUE(lines({}, PROFILE_SORT_SELF, 100).empty());
    std::vector<s_profile_entry> none;
    // Starts at 7 so that the zero found afterwards must come from the call. With no entries the
    // result is a scalar integer 0, not an empty array.
    data.set_long(7);
    profiler_table(none, out, PROFILE_SORT_SELF, 100, &data, 1.0);
    EXPECT_EQ(data.type(), INT);
    EXPECT_TRUE(data.is_scalar());
    EXPECT_EQ(data.value.i2, 0);
    EXPECT_EQ(std::string(unit_string_text(out)), "");
}

TEST_F(ProfilerReport, HeaderAndRow) {
    const auto l = lines({entry("FOO", 10, 2000, 1000)}, PROFILE_SORT_SELF, 100);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], header_6);
    // 2000 ticks are 2.00 s, or 0.200 s for each of 10 calls; 1000 self ticks give 1.00 and 0.100.
    // The only entry holds the whole share.
    EXPECT_EQ(l[1], "100.00    10       2.00      0.200       1.00      0.100  FOO");
    // Sorting by time changes the first heading, because the percentage is then taken from total
    // time.
    EXPECT_EQ(lines({entry("FOO", 10, 2000, 1000)}, PROFILE_SORT_TIME, 100)[0],
              "time % count   time (s)     s/call   self (s)     s/call  name");
}

TEST_F(ProfilerReport, CountColumnWidthFollowsTotalCalls) {
    // The column widens just past a power of ten: 1000 calls still fit in 6, while 1001 need 7.
    // Six is the smallest width, which is why 150 gets it too.
    struct s_case {
        uint64_t calls;
        int width;
    } cases[] = {{150, 6}, {1000, 6}, {1001, 7}, {10000, 7}, {20000, 8}, {100000, 8}, {100001, 9}};
    for (const s_case& c : cases) {
        const auto l = lines({entry("A", c.calls, 10, 10)}, PROFILE_SORT_SELF, 0);
        // The word "count" fills five places of the column, so a width of 7 leaves two blanks
        // before it.
        EXPECT_EQ(l[0], std::string("self %") + std::string(size_t(c.width) - 5, ' ') + "count   time (s)" +
                            "     s/call   self (s)     s/call  name")
            << c.calls;
    }
}

TEST_F(ProfilerReport, TinySharesShowAsZero) {
    const auto l = lines({entry("BIG", 1, 100000, 99996), entry("SMALL", 1, 4, 4)}, PROFILE_SORT_SELF, 0);
    ASSERT_EQ(l.size(), 3u);
    // 99996 of 100000 ticks is 99.996 percent and rounds up to 100.00, while 4 ticks are 0.004
    // percent and round down to 0.00. The small row is still listed.
    EXPECT_EQ(l[1].substr(0, 6), "100.00");
    EXPECT_EQ(l[2].substr(0, 6), "  0.00");
    EXPECT_EQ(l[2].substr(l[2].size() - 7), "  SMALL");
}

TEST_F(ProfilerReport, SortingAndTop) {
    std::vector<s_profile_entry> ten;
    static const char* names[] = {"J", "C", "H", "A", "E", "B", "G", "D", "I", "F"};
    // Total time falls from 100 to 91 along the list while self time rises from 10 to 19, and the
    // names follow neither. Each sort key therefore gives a different order.
    for (int i = 0; i < 10; ++i) ten.push_back(entry(names[i], 1, uint64_t(100 - i), uint64_t(10 + i)));
    // Takes the text after the last blank, which works because the name is the last column and
    // holds no blanks.
    auto name_of = [](const std::string& row) { return row.substr(row.rfind(' ') + 1); };

    auto l = lines(ten, PROFILE_SORT_SELF, 3);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(name_of(l[1]), "F");  // largest self time first
    EXPECT_EQ(name_of(l[3]), "D");
    // A limit of 0 means no limit, and one above the entry count does no harm: both give the
    // header and ten rows.
    EXPECT_EQ(lines(ten, PROFILE_SORT_SELF, 0).size(), 11u);
    EXPECT_EQ(lines(ten, PROFILE_SORT_SELF, 50).size(), 11u);

    l = lines(ten, PROFILE_SORT_TIME, 2);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(name_of(l[1]), "J");
    EXPECT_EQ(l[1].substr(0, 6), "100.00");  // share of the largest time

    l = lines(ten, PROFILE_SORT_NAME, 0);
    // Names sort upwards, unlike the two time keys, which put the largest first.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(name_of(l[size_t(i) + 1]), std::string(1, char('A' + i)));
}

TEST_F(ProfilerReport, DataHoldsTheRowsShown) {
    std::vector<s_profile_entry> entries = {entry("USER", 4, 3000, 2000), entry("SYS", 2, 1000, 1000, 1),
                                            entry("OTHER", 1, 10, 10)};
    // The limit applies to DATA as well: OTHER has the smallest self time and is cut, leaving two
    // elements.
    profiler_table(entries, out, PROFILE_SORT_SELF, 2, &data, 1e-3);
    EXPECT_EQ(std::string(unit_string_text(out)), "");  // nothing printed
    ASSERT_EQ(data.type(), STRUCT);
    ASSERT_TRUE(data.is_array());
    ASSERT_EQ(data.n_elements(), 2);
    c_struct_desc* d = data.desc();
    ASSERT_EQ(d->n_tags, 5u);
    // ONLY_TIME is the self time and stands before TIME. Both order and types are checked, since
    // the reads below rely on them.
    const char* tags[] = {"NAME", "COUNT", "ONLY_TIME", "TIME", "SYSTEM"};
    const int32_t types[] = {STRING, LONG, DOUBLE, DOUBLE, BYTE};
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_STREQ(d->tag_name(k), tags[k]);
        EXPECT_EQ(d->tag_view(k).type, types[k]);
    }
    const auto* base = static_cast<const uint8_t*>(data.address());
    // Address of field k in element i: whole structures are skipped first, then the tag's offset
    // is added.
    auto at = [&](int64_t i, uint32_t k) { return base + i * d->length() + d->tag_view(k).offset; };
    EXPECT_EQ(std::string(reinterpret_cast<const c_string<32>*>(at(0, 0))->text()), "USER");
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(at(0, 1)), 4);
    // The scale is applied here too: 2000 self ticks become 2.0 and 3000 total ticks become 3.0.
    EXPECT_DOUBLE_EQ(*reinterpret_cast<const double*>(at(0, 2)), 2.0);
    EXPECT_DOUBLE_EQ(*reinterpret_cast<const double*>(at(0, 3)), 3.0);
    EXPECT_EQ(*at(0, 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const c_string<32>*>(at(1, 0))->text()), "SYS");
    EXPECT_EQ(*at(1, 4), 1);
}

}  // namespace
}  // namespace tl::test
