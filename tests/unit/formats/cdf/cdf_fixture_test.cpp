#include "formats/cdf/cdf_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// The first value of each of `count` records of the variable, read at once.
std::vector<int16_t> first_of_each(c_cdf_file& f, int32_t var, int32_t count, int32_t expected_status) {
    s_hyper h = record(0, {2});
    h.rec_count = count;
    std::vector<int16_t> values(size_t(2 * count));
    EXPECT_EQ(f.get_hyper(true, var, h, values.data()), expected_status) << var;
    std::vector<int16_t> first;
    for (int32_t r = 0; r < count; ++r) first.push_back(values[size_t(2 * r)]);
    return first;
}

// Records never written of a file with sparse records: those of the previous kind read as the
// last record written before them (the pad value when there is none), those of the pad kind as
// the pad value; records past the last read as the last.
TEST(CdfFixtures, SparseRecords) {
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::parse_image(fixture("sparse.cdf"), f), CDF_OK);
    using v16 = std::vector<int16_t>;
    EXPECT_EQ(first_of_each(*f, 0, 10, VIRTUAL_RECORD_DATA), (v16{0, 10, 10, 10, 10, 50, 60, 60, 60, 90}));
    EXPECT_EQ(first_of_each(*f, 1, 10, VIRTUAL_RECORD_DATA), (v16{0, 10, -9, -9, -9, 50, 60, -9, -9, 90}));
    EXPECT_EQ(first_of_each(*f, 2, 5, VIRTUAL_RECORD_DATA), (v16{-1, -1, 20, 20, 40}));
    EXPECT_EQ(first_of_each(*f, 0, 2, CDF_OK), (v16{0, 10}));
    // One record at a time, falling; and past the last.
    for (const auto& [rec, value] : {std::pair{8, 60}, std::pair{4, 10}, std::pair{12, 90}}) {
        int16_t pair[2];
        EXPECT_EQ(f->get_hyper(true, 0, record(rec, {2}), pair), VIRTUAL_RECORD_DATA);
        EXPECT_EQ(pair[0], value) << rec;
        EXPECT_EQ(pair[1], value + 1) << rec;
    }
}

// A file with previous sparse records that is changed is written without sparse records: the
// records never written hold what they read as, and read the same afterwards.
TEST(CdfFixtures, SparseRecordsWrittenBack) {
    const std::string path = ::testing::TempDir() + "cdf_sparse_" + std::to_string(getpid()) + ".cdf";
    const std::vector<uint8_t> bytes = fixture("sparse.cdf");
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::open(path, f), CDF_OK);
    const int16_t added[2] = {120, 121};
    ASSERT_EQ(f->put_hyper(true, 0, record(12, {2}), added), CDF_OK);
    using v16 = std::vector<int16_t>;
    const v16 seen{0, 10, 10, 10, 10, 50, 60, 60, 60, 90, 90, 90, 120};
    EXPECT_EQ(first_of_each(*f, 0, 13, VIRTUAL_RECORD_DATA), seen);
    ASSERT_EQ(f->close(), CDF_OK);
    ASSERT_EQ(c_cdf_file::open(path, f), CDF_OK);
    EXPECT_EQ(f->variable(true, 0)->sparse_records, NO_SPARSERECORDS);
    EXPECT_EQ(first_of_each(*f, 0, 13, CDF_OK), seen);
    EXPECT_EQ(first_of_each(*f, 1, 10, CDF_OK), (v16{0, 10, -9, -9, -9, 50, 60, -9, -9, 90}));
    EXPECT_EQ(first_of_each(*f, 2, 5, CDF_OK), (v16{-1, -1, 20, 20, 40}));
    ASSERT_EQ(f->close(), CDF_OK);
    unlink(path.c_str());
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

// The file's own copyright text, after the nine numbers of its header.
TEST(CdfFixtures, CopyrightOfTheFile) {
    for (const char* name : {"network_column.cdf", "v27.cdf"}) {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::parse_image(fixture(name), f), CDF_OK);
        EXPECT_EQ(f->copyright(), "fixture") << name;
    }
}

// VAX and Alpha G files packed from the forms' description: reals converted, integers
// little-endian, the reserved operand read as NaN, the pad value and an EPOCH16 entry.
TEST(CdfFixtures, VaxEncodings) {
    for (const auto& [name, encoding] : {std::pair{"vax.cdf", 3}, std::pair{"alphavmsg.cdf", 15}}) {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::parse_image(fixture(name), f), CDF_OK) << name;
        EXPECT_EQ(f->encoding(), encoding);
        float fv[3];
        ASSERT_EQ(f->get_hyper(true, 0, record(0, {3}), fv), CDF_OK);
        EXPECT_EQ(fv[0], 1.0f);
        EXPECT_EQ(fv[1], -2.5f);
        EXPECT_EQ(fv[2], 0.15625f);
        double dv[3];
        s_hyper h = record(0, {});
        h.rec_count = 3;
        ASSERT_EQ(f->get_hyper(true, 1, h, dv), CDF_OK);
        EXPECT_EQ(dv[0], 0.1) << name;
        EXPECT_EQ(dv[1], -1e30);
        EXPECT_TRUE(std::isnan(dv[2]));
        double pad;
        ASSERT_EQ(f->get_pad(true, 1, &pad), CDF_OK);
        EXPECT_EQ(pad, -7.5);
        int32_t iv[2];
        ASSERT_EQ(f->get_hyper(true, 2, record(0, {2}), iv), CDF_OK);
        EXPECT_EQ(iv[0], 70000);
        EXPECT_EQ(iv[1], -2);
        const s_entry* e = f->entry(0, false, 0);
        ASSERT_TRUE(e);
        double epoch16[2];
        std::memcpy(epoch16, e->value.data(), 16);
        EXPECT_EQ(epoch16[0], 63e9);
        EXPECT_EQ(epoch16[1], 5e5);
    }
}

// A multi-file CDF packed by the script: the header and one file of records per zVariable.
TEST(CdfFixtures, MultiFile) {
    const std::string dir = ::testing::TempDir() + "cdf_fixture_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    for (const char* name : {"multi.cdf", "multi.z0", "multi.z1"}) {
        const std::vector<uint8_t> bytes = fixture(name);
        FILE* out = fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_TRUE(out);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::open(dir + "/multi.cdf", f), CDF_OK);
    EXPECT_EQ(f->format(), MULTI_FILE);
    int16_t a[3];
    ASSERT_EQ(f->get_hyper(true, 0, record(1, {3}), a), CDF_OK);
    EXPECT_EQ(a[0], 4);
    EXPECT_EQ(a[2], 6);
    double b;
    ASSERT_EQ(f->get_hyper(true, 1, record(2, {}), &b), CDF_OK);
    EXPECT_EQ(b, 2.5);
    const s_entry* e = f->entry(0, false, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::string(e->value.begin(), e->value.end()), "multi");
    ASSERT_EQ(f->remove(), CDF_OK);
    EXPECT_EQ(rmdir(dir.c_str()), 0);  // every file of it went
}

}  // namespace
}  // namespace tl::cdf
