/*
 * Checks the helpers between HDF4 number types and engine types, the choice of a number type from
 * keywords, the list of open ids and the making of result cells. Errors are caught by raised,
 * which hands back the c_error so that its code and text can be compared; a code of 0 means that
 * nothing was raised. The list of open ids outlives a single test, so the tests that add ids
 * forget them again before they end.
 */
#include "formats/hdf_frame.h"

#include "../arrays/routine_frame_util.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tl {
namespace {

using test::raised;
using test::s_test_frame;

TEST(HdfFrame, NumberTypeTable) {
    struct {
        int32_t number_type;
        int32_t engine;
        const char* name;
        // The text leaves out the sign that the engine type keeps: 23 is UINT but reads INT, and
        // 25 is ULONG but reads LONG.
        const char* text;
    } const rows[] = {
        {3, STRING, "DFNT_UCHAR8", "STRING"}, {4, STRING, "DFNT_CHAR8", "STRING"},
        {5, FLOAT, "DFNT_FLOAT32", "FLOAT"},  {6, DOUBLE, "DFNT_FLOAT64", "DOUBLE"},
        {20, BYTE, "DFNT_INT8", "BYTE"},      {21, BYTE, "DFNT_UINT8", "BYTE"},
        {22, INT, "DFNT_INT16", "INT"},       {23, UINT, "DFNT_UINT16", "INT"},
        {24, LONG, "DFNT_INT32", "LONG"},     {25, ULONG, "DFNT_UINT32", "LONG"},
        {26, LONG64, "DFNT_INT64", "LONG64"}, {27, ULONG64, "DFNT_UINT64", "LONG64"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(hdf_type_to_engine(r.number_type), r.engine) << r.number_type;
        EXPECT_STREQ(hdf_type_name(r.number_type), r.name);
        EXPECT_STREQ(hdf_type_text(r.number_type), r.text);
    }
    // 7 and 19 border the gap between the two runs of known codes, and 28 is the first past the
    // last. The name and text lookups answer UNKNOWN for such a code, while the conversion raises.
    for (int32_t unknown : {0, 1, 2, 7, 19, 28, -1}) {
        EXPECT_STREQ(hdf_type_name(unknown), "UNKNOWN");
        EXPECT_STREQ(hdf_type_text(unknown), "UNKNOWN");
        const c_error e = raised([&] { hdf_type_to_engine(unknown); });
        EXPECT_EQ(e.code, E_HDF4) << unknown;
        EXPECT_EQ(std::string(e.text), "unknown type");
    }
}

// Engine types with no HDF4 counterpart give 0 and raise nothing. Where two codes share an engine
// type the way back picks one: STRING gives 4, not 3, and BYTE gives 21, since 20 is kept for
// SBYTE.
TEST(HdfFrame, EngineTypesToNumberTypes) {
    const int32_t expected[][2] = {{BYTE, 21},  {SBYTE, 20},  {UINT, 23},   {INT, 22},    {ULONG, 25},
                                   {LONG, 24},  {FLOAT, 5},   {DOUBLE, 6},  {ULONG64, 27}, {LONG64, 26},
                                   {COMPLEX, 0}, {DCOMPLEX, 0}, {STRING, 4}, {STRUCT, 0},  {UNDEFINED, 0}};
    for (const auto& e : expected) EXPECT_EQ(engine_type_to_hdf(e[0]), e[1]) << e[0];
}

// Keyword slots in the sorted list; each case sets some of them to 1 (HDF_TYPE to its value).
TEST(HdfFrame, TypeKeywordResolution) {
    struct s_case {
        std::vector<int32_t> set;
        int32_t hdf_type;  // -1: absent
        // The value's own number type, which is the result when no keyword selects another.
        int32_t start;
        int32_t expected;  // -1: E_KEYCOMB
    };
    // A clash needs two selections that differ. With start 5, BYTE changes the type to 21 and
    // DFNT_FLOAT32 then asks for 5, so E_KEYCOMB is raised even though 5 was the start. The 64-bit
    // DFNT keywords select nothing: DFNT_INT64 alone leaves 5, and DFNT_UINT64 beside LONG gives
    // 24 without a clash. HDF_TYPE=26 does select the 64-bit type.
    const s_case cases[] = {
        {{KW_TYPE_FLOAT, KW_TYPE_DFNT_FLOAT32}, -1, 5, 5},
        {{KW_TYPE_BYTE, KW_TYPE_DFNT_FLOAT32}, -1, 5, -1},
        {{KW_TYPE_BYTE}, 21, 5, 21},
        {{KW_TYPE_BYTE}, 5, 5, -1},
        {{KW_TYPE_DFNT_INT64}, -1, 5, 5},
        {{KW_TYPE_DFNT_UINT64, KW_TYPE_LONG}, -1, 5, 24},
        {{}, 26, 5, 26},
        {{KW_TYPE_INT, KW_TYPE_SHORT, KW_TYPE_DFNT_INT16}, -1, 5, 22},
        {{KW_TYPE_STRING, KW_TYPE_DFNT_CHAR8}, -1, 24, 4},
        {{}, -1, 24, 24},
        // The running type starts as the value's own: one other keyword is a change, not a clash.
        {{KW_TYPE_DOUBLE}, -1, 5, 6},
    };
    for (const s_case& c : cases) {
        s_test_frame f(KW_TYPE_COUNT);
        for (int32_t slot : c.set) f.keyword_long(slot, 1);
        if (c.hdf_type >= 0) f.keyword_long(KW_TYPE_HDF_TYPE, c.hdf_type);
        int32_t got = 0;
        const c_error e = raised([&] { got = hdf_type_from_keywords(f.frame(), c.start); });
        if (c.expected < 0) {
            EXPECT_EQ(e.code, E_KEYCOMB);
        } else {
            EXPECT_EQ(e.code, 0);
            EXPECT_EQ(got, c.expected);
        }
    }
    // Any defined value selects: BYTE=0 is BYTE.
    s_test_frame f(KW_TYPE_COUNT);
    f.keyword_long(KW_TYPE_BYTE, 0);
    EXPECT_EQ(hdf_type_from_keywords(f.frame(), 5), 21);
    // An undefined value selects nothing.
    s_test_frame g(KW_TYPE_COUNT);
    g.set_keyword(KW_TYPE_BYTE, g.cell());
    EXPECT_EQ(hdf_type_from_keywords(g.frame(), 5), 5);
}

// An index is a place in the list, so 77 is at 0 only if the list was empty before. Adding 77
// again keeps its first place, and forgetting it moves 78 down from 1 to 0.
TEST(HdfFrame, OpenListKeepsEachIdOnce) {
    EXPECT_EQ(hdf_sd_id_index(77), -1);
    hdf_remember_sd(77);
    hdf_remember_sd(78);
    hdf_remember_sd(77);
    EXPECT_EQ(hdf_sd_id_index(77), 0);
    EXPECT_EQ(hdf_sd_id_index(78), 1);
    EXPECT_EQ(hdf_sd_id_arg(78), 78);
    hdf_forget_sd(77);
    EXPECT_EQ(hdf_sd_id_index(78), 0);
    const c_error e = raised([] { hdf_sd_id_arg(77); });
    EXPECT_EQ(e.code, E_HDF4);
    EXPECT_EQ(std::string(e.text), "invalid HDF4 id");
    hdf_forget_sd(78);
}

// A path given with the id is what marks a file as netCDF. hdf_netcdf_sd_of takes the id of a file
// or of a data set, and a negative answer means that it belongs to no netCDF file.
TEST(HdfFrame, NetcdfDataSetsAreKeptWithTheirFile) {
    hdf_remember_sd(80, "/no/such/dir/f.nc");
    EXPECT_STREQ(hdf_netcdf_path(80), "/no/such/dir/f.nc");
    EXPECT_EQ(hdf_netcdf_path(81), nullptr);
    hdf_remember_sd(81);
    hdf_remember_member(80, 5);
    hdf_remember_member(81, 6);  // a data set of an HDF4 file
    EXPECT_EQ(hdf_netcdf_sd_of(5), 80);
    EXPECT_EQ(hdf_netcdf_sd_of(80), 80);
    EXPECT_LT(hdf_netcdf_sd_of(81), 0);
    EXPECT_LT(hdf_netcdf_sd_of(6), 0);
    // Forgetting the file also drops its data sets, so 5 no longer leads to 80.
    hdf_forget_sd(80);
    EXPECT_LT(hdf_netcdf_sd_of(5), 0);
    // The same id given again to an HDF4 file.
    hdf_remember_sd(80);
    hdf_remember_member(80, 5);
    // The path once kept for 80 must not survive its reuse, or data set 5 would be taken for a
    // netCDF one.
    EXPECT_LT(hdf_netcdf_sd_of(5), 0);
    hdf_forget_sd(80);
    hdf_forget_sd(81);
}

TEST(HdfFrame, ResultCells) {
    c_data cell;
    const int64_t extents[] = {4, 1, 1};
    hdf_make_result(cell, 24, 3, extents, 0);
    ASSERT_TRUE(cell.is_array());
    EXPECT_EQ(cell.type(), LONG);
    EXPECT_EQ(cell.dims->n_dims, 1u);  // trailing extents of 1 dropped
    EXPECT_EQ(cell.n_elements(), 4);
    hdf_make_result(cell, 5, 0, nullptr, 0);
    EXPECT_TRUE(cell.is_scalar());
    EXPECT_EQ(cell.type(), FLOAT);
    // With no dimensions, the last argument is the length of the string to make.
    hdf_make_result(cell, 4, 0, nullptr, 3);
    EXPECT_EQ(cell.type(), STRING);
    EXPECT_EQ(cell.string_object()->length(), 3u);
    // A string result with dimensions is refused as an internal error.
    const c_error e = raised([&] { hdf_make_result(cell, 4, 1, extents, 0); });
    EXPECT_EQ(e.code, E_INTERN);
    cell.undef();
}

}  // namespace
}  // namespace tl
