#include "formats/cdf/cdf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tl::cdf {
namespace {

std::vector<uint8_t> fixture(const std::string& name) {
#define TL_CDF_FIXTURE(file, ...)                                   \
    if (name == file) {                                             \
        static const uint8_t bytes[] = {__VA_ARGS__};               \
        return std::vector<uint8_t>(bytes, bytes + sizeof bytes);   \
    }
#include "formats/cdf/cdf_fixtures.inc"
#undef TL_CDF_FIXTURE
    return {};
}

s_hyper record(int32_t r, const std::vector<int32_t>& dims) {
    s_hyper h;
    h.rec_start = r;
    h.indices.assign(dims.size(), 0);
    h.counts = dims;
    h.intervals.assign(dims.size(), 1);
    return h;
}

// Files packed field by field by the fixture script, in both byte orders and majorities.
TEST(CdfFixtures, ThreeXFilesInBothEncodingsAndMajorities) {
    struct s_case {
        const char* name;
        int32_t encoding, majority;
    };
    for (const s_case& c : {s_case{"network_column.cdf", NETWORK_ENCODING, COLUMN_MAJOR},
                            s_case{"ibmpc_row.cdf", IBMPC_ENCODING, ROW_MAJOR}}) {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::parse_image(fixture(c.name), f), CDF_OK) << c.name;
        EXPECT_EQ(f->encoding(), c.encoding);
        EXPECT_EQ(f->majority(), c.majority);
        const s_variable* v = f->variable(true, 0);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->name, "m");
        EXPECT_EQ(v->max_rec, 2);
        const std::vector<int32_t> dims{2, 3};
        int16_t values[6];
        ASSERT_EQ(f->get_hyper(true, 0, record(2, dims), values), CDF_OK);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], 20 + i) << c.name;
        // Record 1 is in no index entry: virtual, the pad value.
        ASSERT_EQ(f->get_hyper(true, 0, record(1, dims), values), VIRTUAL_RECORD_DATA);
        for (int16_t x : values) EXPECT_EQ(x, -9);
        const s_entry* e = f->entry(0, false, 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(std::string(e->value.begin(), e->value.end()), "hello");
    }
}

TEST(CdfFixtures, TwoSevenFile) {
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::parse_image(fixture("v27.cdf"), f), CDF_OK);
    EXPECT_EQ(f->version(), 2);
    EXPECT_EQ(f->release(), 7);
    double d = 0;
    ASSERT_EQ(f->get_hyper(true, 0, record(0, {}), &d), CDF_OK);
    EXPECT_EQ(d, 2.5);
    const s_attribute* a = f->attribute(0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "units");
    EXPECT_EQ(a->scope, VARIABLE_SCOPE);
}

}  // namespace
}  // namespace tl::cdf
