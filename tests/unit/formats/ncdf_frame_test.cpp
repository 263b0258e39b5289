/*
 * Checks the helpers between netCDF types and engine types, the type keyword table, the error
 * texts and the making of result cells. Refused types and library failures arrive as a c_error
 * with code E_NETCDF, and most of those checks go through text_of_error, which returns the message
 * for comparison.
 */
#include "formats/ncdf_frame.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl {
namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The text is
// copied into a string before the caught error goes away; if nothing is raised the test is marked
// failed and an empty string comes back.
std::string text_of_error(void (*raise)()) {
    try {
        raise();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NETCDF);
        EXPECT_TRUE(e.has(ERROR_ARG_TEXT));
        return e.text;
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

TEST(NcdfFrame, TypeTable) {
    struct {
        int32_t nc_type;
        int32_t engine;
        const char* name;
        // Differs from the name in two rows: type 0 reads UNDEFINED instead of NAT, and type 7
        // reads BYTE instead of UBYTE.
        const char* varinq;
    } const rows[] = {
        {0, UNDEFINED, "NAT", "UNDEFINED"}, {1, BYTE, "BYTE", "BYTE"},       {2, BYTE, "CHAR", "CHAR"},
        {3, INT, "INT", "INT"},             {4, LONG, "LONG", "LONG"},       {5, FLOAT, "FLOAT", "FLOAT"},
        {6, DOUBLE, "DOUBLE", "DOUBLE"},    {7, BYTE, "UBYTE", "BYTE"},      {8, UINT, "UINT", "UINT"},
        {9, ULONG, "ULONG", "ULONG"},       {10, LONG64, "LONG64", "LONG64"}, {11, ULONG64, "ULONG64", "ULONG64"},
        {12, STRING, "STRING", "STRING"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ncdf_type_to_engine(r.nc_type), r.engine) << r.nc_type;
        EXPECT_STREQ(ncdf_type_name(r.nc_type), r.name);
        EXPECT_STREQ(ncdf_varinq_type_text(r.nc_type), r.varinq);
    }
}

// 12 is the last code in the table, so 13 is the first one past it, and -1 checks the lower bound.
TEST(NcdfFrame, CodesPastTheTableAreUnknownTypes) {
    EXPECT_EQ(text_of_error([] { ncdf_type_to_engine(13); }), "unknown type");
    EXPECT_EQ(text_of_error([] { ncdf_type_name(13); }), "unknown type");
    EXPECT_EQ(text_of_error([] { ncdf_type_to_engine(-1); }), "unknown type");
}

// The way back is not a plain inverse: codes 1, 2 and 7 all become BYTE, but BYTE and SBYTE both
// return to 1. Types with no counterpart raise an error here instead of giving 0.
TEST(NcdfFrame, EngineTypesForAttributeValues) {
    const int32_t expected[][2] = {{BYTE, 1},  {SBYTE, 1}, {UINT, 8},     {INT, 3},     {ULONG, 9},  {LONG, 4},
                                   {FLOAT, 5}, {DOUBLE, 6}, {ULONG64, 11}, {LONG64, 10}, {STRING, 12}};
    for (const auto& e : expected) EXPECT_EQ(engine_type_to_nc(e[0]), e[1]) << e[0];
    for (int32_t refused : {COMPLEX, DCOMPLEX, STRUCT, POINTER, OBJREF}) {
        try {
            engine_type_to_nc(refused);
            ADD_FAILURE() << refused;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_NETCDF);
            EXPECT_STREQ(e.text, "type not supported");
        }
    }
}

TEST(NcdfFrame, TypeKeywordsKeepTheirFixedOrder) {
    const char* names[] = {"byte", "char", "short", "long", "float", "double",
                           "ubyte", "ushort", "ulong", "uint64", "int64", "string"};
    // The codes do not simply rise with the position: uint64 (11) stands before int64 (10). A type
    // must therefore be read from the entry, not worked out from its index.
    const int32_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12};
    // The bound is the table's own count, so a keyword added there needs an entry in both lists
    // above.
    for (int32_t k = 0; k < ncdf_type_keyword_count; ++k) {
        EXPECT_STREQ(ncdf_type_keywords[k].name, names[k]);
        EXPECT_EQ(ncdf_type_keywords[k].nc_type, codes[k]);
    }
}

TEST(NcdfFrame, LibraryTextsAreCutTo255Characters) {
    const std::string long_text(300, 'x');
    c_error error;
    ncdf_error(error, long_text.c_str());
    EXPECT_EQ(error.code, E_NETCDF);
    EXPECT_EQ(std::strlen(error.text), 255u);
    // Negative codes are the netCDF library's own errors, while positive ones are system error
    // numbers, so 2 gives the system's text.
    EXPECT_EQ(text_of_error([] { throw_ncdf_error(-33); }), "NetCDF: Not a valid ID");
    EXPECT_EQ(text_of_error([] { throw_ncdf_error(2); }), "No such file or directory");
}

TEST(NcdfFrame, ResultCells) {
    s_scoped_cell cell;
    ncdf_make_var_result(cell.cell, 3, 1, 0, nullptr);
    EXPECT_TRUE(cell.cell.is_scalar());
    EXPECT_EQ(cell.cell.type(), INT);
    const int64_t extents[] = {4, 1, 3, 1};
    // The element count is passed beside the extents and must agree with them: 4 * 1 * 3 * 1 = 12.
    ncdf_make_var_result(cell.cell, 5, 12, 4, extents);
    ASSERT_TRUE(cell.cell.is_array());
    EXPECT_EQ(cell.cell.type(), FLOAT);
    EXPECT_EQ(cell.cell.dims->n_dims, 3u);  // the trailing 1 dropped, the inner one kept
    EXPECT_EQ(cell.cell.n_elements(), 12);
    ncdf_make_att_result(cell.cell, 2, 5);
    EXPECT_EQ(cell.cell.type(), BYTE);
    EXPECT_EQ(cell.cell.n_elements(), 5);
    // An attribute of length 0 gives a scalar, since an array needs at least one element.
    ncdf_make_att_result(cell.cell, 2, 0);
    EXPECT_TRUE(cell.cell.is_scalar());
}

// An empty list becomes the scalar -1 and leaves no storage to fill. Otherwise storage points to
// room for the ids, so a caller has to test the count or the pointer before writing.
TEST(NcdfFrame, IdentifierListsOfNothingAreMinusOne) {
    s_scoped_cell cell;
    int32_t* storage = nullptr;
    ncdf_id_list_result(cell.cell, 0, &storage);
    EXPECT_EQ(storage, nullptr);
    EXPECT_TRUE(cell.cell.is_scalar());
    EXPECT_EQ(cell.cell.value.i4, -1);
    ncdf_id_list_result(cell.cell, 3, &storage);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(cell.cell.n_elements(), 3);
}

}  // namespace
}  // namespace tl
