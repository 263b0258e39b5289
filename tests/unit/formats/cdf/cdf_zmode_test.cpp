/*
 * Checks how a CDF file looks under the zMode views, in which rVariables are presented as
 * zVariables. The fixture creates one small file with two rVariables, one zVariable and an
 * attribute holding one entry of each kind. The tests then switch the mode with set_zmode and look
 * at variable numbers, entries, shapes and data through the view. Two of them write through the
 * view, go back to mode 0 and reopen the file, to show that the writes reached the stored
 * rVariables and zVariables while the mode did not persist.
 */
#include "formats/cdf/cdf_file.h"
#include "formats/cdf/cdf_test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace tl::cdf {
namespace {

// Selects whole runs: the interval is 1 in each dimension. By default it covers record 0 only.
s_hyper box(std::vector<int32_t> indices, std::vector<int32_t> counts, int32_t rec = 0, int32_t rec_count = 1) {
    s_hyper h;
    h.rec_start = rec;
    h.rec_count = rec_count;
    // Must come before counts is moved from, since it takes the number of dimensions from it.
    h.intervals.assign(counts.size(), 1);
    h.indices = std::move(indices);
    h.counts = std::move(counts);
    return h;
}

// Gives 0 for a missing entry, so the tests store only nonzero values. The entry must hold at
// least four bytes, as a CDF_INT4 does.
int32_t entry_value(const s_entry* e) {
    int32_t v = 0;
    if (e) std::memcpy(&v, e->value.data(), sizeof v);
    return v;
}

// Row-major file of extents [3, 2]: rVariable 'ra' (both dimensions varying), rVariable 'rb'
// (second dimension NOVARY), zVariable 'zc' of one NOVARY extent 4. The variable attribute
// 'units' has an rEntry for 'rb' (value 11) and a zEntry for 'zc' (value 22), none for 'ra'.
class CdfZMode : public ::testing::Test {
protected:
    void SetUp() override {
        path = scratch("zmode_view");
        const int32_t rdims[2] = {3, 2};
        ASSERT_EQ(c_cdf_file::create(path, 2, rdims, f), CDF_OK);
        // -1 marks a varying dimension and 0 a NOVARY one; seen_shape later reports them as 1 and
        // 0.
        const int32_t all_vary[2] = {-1, -1}, second_fixed[2] = {-1, 0}, fixed[1] = {0};
        const int32_t zdims[1] = {4};
        int32_t n;
        // The order of creation fixes the numbers the tests rely on: 'ra' is rVariable 0 and 'rb'
        // rVariable 1, while 'zc' is zVariable 0. The rVariables pass no extents, as they share
        // those given to create().
        ASSERT_EQ(f->create_var(false, "ra", CDF_INT4, 1, 0, nullptr, true, all_vary, n), CDF_OK);
        ASSERT_EQ(f->create_var(false, "rb", CDF_INT4, 1, 0, nullptr, true, second_fixed, n), CDF_OK);
        ASSERT_EQ(f->create_var(true, "zc", CDF_INT4, 1, 1, zdims, true, fixed, n), CDF_OK);
        ASSERT_EQ(f->create_attr("units", VARIABLE_SCOPE, attr), CDF_OK);
        const int32_t eleven = 11, twenty_two = 22;
        ASSERT_EQ(f->put_entry(attr, false, 1, CDF_INT4, 1, &eleven), CDF_OK);
        ASSERT_EQ(f->put_entry(attr, true, 0, CDF_INT4, 1, &twenty_two), CDF_OK);
    }
    void TearDown() override {
        // f is null when create() or open() failed. The result of unlink is ignored, so it doesn't
        // matter if the file is already gone.
        if (f) f->remove();
        unlink(path.c_str());
    }
    // Drops the old object entirely, so whatever a test reads afterwards comes from the file and
    // not from state kept in memory.
    void reopen() {
        ASSERT_EQ(f->close(), CDF_OK);
        f.reset();
        ASSERT_EQ(c_cdf_file::open(path, f), CDF_OK);
    }

    std::string path;
    std::unique_ptr<c_cdf_file> f;
    int32_t attr = -1;
};

// One mode and what it must show: the counts of rVariables and zVariables, whether 'rb' is seen as
// a zVariable, the numbers of 'rb' and 'zc', and the entry counts of 'units'.
struct s_view_case {
    int32_t mode;
    int32_t n_r, n_z;
    bool rb_z;
    int32_t rb_number, zc_number;
    s_entry_counts counts;
};

class CdfZModeView : public CdfZMode, public ::testing::WithParamInterface<s_view_case> {};

TEST_P(CdfZModeView, NumbersAndEntriesFollowTheMode) {
    const s_view_case c = GetParam();
    ASSERT_EQ(f->set_zmode(c.mode), CDF_OK);
    EXPECT_EQ(f->num_vars(false), c.n_r);
    EXPECT_EQ(f->num_vars(true), c.n_z);
    int32_t n = -1;
    ASSERT_EQ(f->var_number("rb", c.rb_z, n), CDF_OK);
    EXPECT_EQ(n, c.rb_number);
    // A variable is found under one kind only; asking for 'rb' as the other kind must fail in each
    // mode.
    EXPECT_EQ(f->var_number("rb", !c.rb_z, n), NO_SUCH_VAR);
    ASSERT_EQ(f->var_number("zc", true, n), CDF_OK);
    EXPECT_EQ(n, c.zc_number);
    EXPECT_EQ(f->variable(c.rb_z, c.rb_number)->name, "rb");
    EXPECT_EQ(f->variable(true, c.zc_number)->name, "zc");

    // The rEntry of 'rb' and the zEntry of 'zc' under the numbers of the mode; nothing under the
    // other kind's number.
    EXPECT_EQ(entry_value(f->entry(attr, c.rb_z, c.rb_number)), 11);
    EXPECT_EQ(entry_value(f->entry(attr, true, c.zc_number)), 22);
    // In modes 1 and 2 this asks for rEntry 1, the very number under which the file stores the
    // entry, and must still get nothing.
    EXPECT_EQ(f->entry(attr, !c.rb_z, c.rb_number), nullptr);
    EXPECT_EQ(f->entry(attr, c.rb_z, c.rb_number - 1), nullptr);  // 'ra' has none

    // A maximum of -1 means that there are no entries of that kind.
    const s_entry_counts got = f->entry_counts(attr);
    EXPECT_EQ(got.num_g, c.counts.num_g);
    EXPECT_EQ(got.max_g, c.counts.max_g);
    EXPECT_EQ(got.num_r, c.counts.num_r);
    EXPECT_EQ(got.max_r, c.counts.max_r);
    EXPECT_EQ(got.num_z, c.counts.num_z);
    EXPECT_EQ(got.max_z, c.counts.max_z);
}

// With a mode set, the rVariables come first and the zVariables follow: 'ra' is 0, 'rb' stays 1
// and 'zc' becomes 0 + 2 = 2. The highest zEntry number therefore rises from 0 to 2. Modes 1 and 2
// number alike and differ only in the shapes tested below.
INSTANTIATE_TEST_SUITE_P(Modes, CdfZModeView,
                         ::testing::Values(s_view_case{0, 2, 1, false, 1, 0, {0, -1, 1, 1, 1, 0}},
                                           s_view_case{1, 0, 3, true, 1, 2, {0, -1, 0, -1, 2, 2}},
                                           s_view_case{2, 0, 3, true, 1, 2, {0, -1, 0, -1, 2, 2}}));

// A variable looked up under a mode, with the extents and variances it must show; dims and varys
// count only if found is true.
struct s_shape_case {
    int32_t mode;
    bool z;
    int32_t number;
    bool found;
    std::vector<int32_t> dims, varys;
};

class CdfZModeShape : public CdfZMode, public ::testing::WithParamInterface<s_shape_case> {};

TEST_P(CdfZModeShape, SeenShape) {
    const s_shape_case c = GetParam();
    ASSERT_EQ(f->set_zmode(c.mode), CDF_OK);
    s_shape s;
    ASSERT_EQ(f->seen_shape(c.z, c.number, s), c.found);
    if (!c.found) return;
    EXPECT_EQ(s.dims, c.dims);
    EXPECT_EQ(s.varys, c.varys);
}

// Mode 2 hides NOVARY dimensions of rVariables only: 'rb' shrinks from {3, 2} to {3}, but 'zc'
// keeps its one NOVARY dimension.
INSTANTIATE_TEST_SUITE_P(
    Modes, CdfZModeShape,
    ::testing::Values(s_shape_case{0, false, 1, true, {3, 2}, {1, 0}},  // rb as it is
                      s_shape_case{0, true, 0, true, {4}, {0}},         // zc
                      s_shape_case{0, true, 2, false, {}, {}},
                      s_shape_case{1, true, 1, true, {3, 2}, {1, 0}},   // rb with all its dimensions
                      s_shape_case{1, false, 1, false, {}, {}},         // no rVariables
                      s_shape_case{2, true, 0, true, {3, 2}, {1, 1}},   // ra: nothing to hide
                      s_shape_case{2, true, 1, true, {3}, {1}},         // rb: the NOVARY one hidden
                      s_shape_case{2, true, 2, true, {4}, {0}},         // zVariables unchanged
                      s_shape_case{2, true, 3, false, {}, {}}));

TEST_F(CdfZMode, EntriesWrittenThroughTheViewLandInTheFile) {
    ASSERT_EQ(f->set_zmode(1), CDF_OK);
    const int32_t one = 1, two = 2, three = 3;
    ASSERT_EQ(f->put_entry(attr, true, 0, CDF_INT4, 1, &one), CDF_OK);    // rEntry of 'ra'
    ASSERT_EQ(f->put_entry(attr, true, 2, CDF_INT4, 1, &two), CDF_OK);    // zEntry of 'zc'
    EXPECT_EQ(f->put_entry(attr, false, 0, CDF_INT4, 1, &three), BAD_ENTRY_NUM);  // no rEntries
    ASSERT_EQ(f->delete_entry(attr, true, 1), CDF_OK);                    // rEntry of 'rb'
    EXPECT_EQ(f->delete_entry(attr, true, 1), NO_SUCH_ENTRY);
    // The value written for 'ra' above is stored as rEntry 0, yet the view must not offer it under
    // that kind.
    EXPECT_EQ(f->delete_entry(attr, false, 0), NO_SUCH_ENTRY);
    // What the file must hold in mode 0, checked before and after reopening: 'ra' has 1, the entry
    // of 'rb' is gone and that of 'zc' changed from 22 to 2. The highest rEntry number drops from
    // 1 to 0 with the deletion.
    const auto file_as_it_is = [&] {
        EXPECT_EQ(f->zmode(), 0);
        EXPECT_EQ(entry_value(f->entry(attr, false, 0)), 1);
        EXPECT_EQ(f->entry(attr, false, 1), nullptr);
        EXPECT_EQ(entry_value(f->entry(attr, true, 0)), 2);
        EXPECT_EQ(f->entry(attr, true, 2), nullptr);
        const s_entry_counts c = f->entry_counts(attr);
        EXPECT_EQ(c.num_r, 1);
        EXPECT_EQ(c.max_r, 0);
        EXPECT_EQ(c.num_z, 1);
        EXPECT_EQ(c.max_z, 0);
    };
    ASSERT_EQ(f->set_zmode(0), CDF_OK);
    file_as_it_is();
    // A mode other than 0 is set before closing, so that the zmode() check after reopening would
    // catch a stored mode.
    ASSERT_EQ(f->set_zmode(2), CDF_OK);
    reopen();  // the mode is not kept in the file
    file_as_it_is();
}

// Entries of a global attribute belong to no variable, so the same put_entry call with false that
// a variable attribute refuses in mode 1 succeeds here.
TEST_F(CdfZMode, GlobalEntriesAreNotRenumbered) {
    int32_t g = -1;
    ASSERT_EQ(f->create_attr("title", GLOBAL_SCOPE, g), CDF_OK);
    const int32_t five = 5;
    ASSERT_EQ(f->put_entry(g, false, 0, CDF_INT4, 1, &five), CDF_OK);
    ASSERT_EQ(f->set_zmode(1), CDF_OK);
    EXPECT_EQ(entry_value(f->entry(g, false, 0)), 5);
    const s_entry_counts c = f->entry_counts(g);
    EXPECT_EQ(c.num_g, 1);
    EXPECT_EQ(c.max_g, 0);
    EXPECT_EQ(c.max_z, -1);
    ASSERT_EQ(f->put_entry(g, false, 2, CDF_INT4, 1, &five), CDF_OK);
    // Number 1 was skipped, and the list must name the entries that exist, not the range up to the
    // maximum.
    EXPECT_EQ(f->entry_numbers(g, false), (std::vector<int32_t>{0, 2}));
}

// zMode 2 reads and writes 'rb' as a one-dimensional variable of 3 values per record.
TEST_F(CdfZMode, HyperDataThroughTheHiddenDimension) {
    const int32_t first[3] = {1, 2, 3};
    // Record 0 is written in mode 0 with a count of 1 in the NOVARY dimension, which stores a
    // single value for it.
    ASSERT_EQ(f->put_hyper(false, 1, box({0, 0}, {3, 1}), first), CDF_OK);
    ASSERT_EQ(f->set_zmode(2), CDF_OK);
    const int32_t second[3] = {10, 20, 30};
    // Record 1 goes in through the view, where 'rb' takes one index and one count instead of two.
    ASSERT_EQ(f->put_hyper(true, 1, box({0}, {3}, 1), second), CDF_OK);

    struct s_read {
        s_hyper h;
        std::vector<int32_t> want;
    };
    const s_read reads[] = {
        {box({0}, {3}, 0, 2), {1, 2, 3, 10, 20, 30}},
        {box({1}, {2}, 1), {20, 30}},
        {box({2}, {1}, 0), {3}},
    };
    for (const s_read& r : reads) {
        // The -7 appears nowhere in the data, so an element that get_hyper leaves unset shows up
        // in the comparison.
        std::vector<int32_t> got(r.want.size(), -7);
        ASSERT_EQ(f->get_hyper(true, 1, r.h, got.data()), CDF_OK);
        EXPECT_EQ(got, r.want);
    }
    // The seen shape bounds the selection.
    int32_t spare[4] = {};
    // The extent is 3, so index 3 is the first one outside. A count of 4 from index 0 also runs
    // past it but has its own status.
    EXPECT_EQ(f->get_hyper(true, 1, box({3}, {1}), spare), BAD_DIM_INDEX);
    EXPECT_EQ(f->put_hyper(true, 1, box({0}, {4}), spare), BAD_DIM_COUNT);

    // The file as it is: the NOVARY dimension repeats its one value.
    ASSERT_EQ(f->set_zmode(0), CDF_OK);
    std::vector<int32_t> whole(6, -7);
    ASSERT_EQ(f->get_hyper(false, 1, box({0, 0}, {3, 2}, 1), whole.data()), CDF_OK);
    // The last dimension runs fastest in a row-major file, so each value is followed at once by
    // its repeat.
    EXPECT_EQ(whole, (std::vector<int32_t>{10, 10, 20, 20, 30, 30}));
    reopen();
    // Clears record 1 out of the buffer, so that old values can't stand in for a read of record 0.
    std::fill(whole.begin(), whole.end(), -7);
    ASSERT_EQ(f->get_hyper(false, 1, box({0, 0}, {3, 2}, 0), whole.data()), CDF_OK);
    EXPECT_EQ(whole, (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
}

}  // namespace
}  // namespace tl::cdf
