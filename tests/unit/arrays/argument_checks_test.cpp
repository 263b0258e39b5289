// The argument checks and type queries every array routine starts with.
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"
#include "routine_frame_util.h"

#include <gtest/gtest.h>

namespace tl::test {
namespace {

TEST(ArgumentChecks, RequireDefinedRefusesUndefinedAndNull) {
    EXPECT_NO_THROW(require_defined(c_data::SCALAR, 1));
    EXPECT_NO_THROW(require_defined(c_data::ARRAY | BYTE, 1));
    // The casts give both flags one type, which the braced list needs.
    for (uint32_t flags : {uint32_t(c_data::FLAGS_UNDEF), uint32_t(c_data::FLAGS_NULL)}) {
        const c_error e = raised([&] { require_defined(flags, -1); });
        EXPECT_EQ(e.code, E_UNDEF);
        EXPECT_EQ(e.arg_index, -1);  // keyword slot 0
    }
}

TEST(ArgumentChecks, TypeQueries) {
    // Both tables are indexed by type code and hold 17 entries, so UNDEFINED, where the loop ends,
    // must not be above 16. Size 0 marks codes 13 and 16.
    const int64_t sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8, 8, 16, 32, 0, 8, 8, 0};
    const bool integer[] = {true,  true, true, true,  true,  true,  false, false, true,
                            true,  false, false, false, false, false, false, false};
    for (int32_t t = 0; t <= UNDEFINED; ++t) {
        EXPECT_EQ(type_size(t), sizes[t]) << t;
        EXPECT_EQ(type_is_integer(t), integer[t]) << t;
    }
}

TEST(ArgumentChecks, NamedVariablesByStorageKind) {
    // The storage kind is a four-bit number inside the flags, shifted by SEGM_SHIFT. Kinds 1 to 5
    // and 10 are not variables.
    const bool named[16] = {true, false, false, false, false, false, true, true,
                            true, true,  false, true,  true,  true,  true,  true};
    for (uint32_t kind = 0; kind < 16; ++kind)
        EXPECT_EQ(storage_is_var(c_data::FLAGS_UNDEF | (kind << c_data::SEGM_SHIFT)), named[kind]) << kind;
}

TEST(ArgumentChecks, DimensionCountAndExtent) {
    c_dims d;
    const int64_t extents[] = {2, 3, 4};
    // The element count is passed along with the extents: 2 * 3 * 4 = 24.
    d.set_extents(3, extents, 24);
    d.set_strides();
    EXPECT_NO_THROW(d.require_ndims(3, 1));
    // The count must match exactly: three dimensions are too many for 2 and too few for 4.
    EXPECT_EQ(raised([&] { d.require_ndims(2, 1); }).code, E_DIMMANY);
    EXPECT_EQ(raised([&] { d.require_ndims(4, 1); }).code, E_DIMFEW);
    // Dimensions count from 0, so dimension 2 has extent 4. Dimension 1 has 3, and the error below
    // carries the argument position given last.
    EXPECT_NO_THROW(d.require_extent(2, 4, 1));
    const c_error e = raised([&] { d.require_extent(1, 4, 2); });
    EXPECT_EQ(e.code, E_INVDIM);
    EXPECT_EQ(e.arg_index, 2);
}

}  // namespace
}  // namespace tl::test
