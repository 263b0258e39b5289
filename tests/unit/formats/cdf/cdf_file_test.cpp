/*
 * Checks that the CDF class gives back what was stored in it, mostly by writing a small file,
 * closing it, reopening it and comparing values, metadata and status codes. Each test works on its
 * own scratch path and clears it at the end, by close and unlink or by remove, because create
 * refuses an existing file. Buffers passed in and out are in host byte order and in the file's
 * majority, whatever encoding is on disk. Two tests at the end cover the status texts and the
 * compression routines without a file.
 */
#include "formats/cdf/cdf_compress.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf/cdf_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace tl::cdf {
namespace {

// Writes, closes and reopens; the reopened file holds what was written.
std::unique_ptr<c_cdf_file> reopen(std::unique_ptr<c_cdf_file>& f) {
    // The path is taken first because f is destroyed before the file is opened again. The checks
    // here are EXPECT, as ASSERT can't be used in a function that returns a value; after a failed
    // open the caller may get a null pointer.
    const std::string path = f->path();
    EXPECT_EQ(f->close(), CDF_OK);
    f.reset();
    std::unique_ptr<c_cdf_file> g;
    EXPECT_EQ(c_cdf_file::open(path, g), CDF_OK);
    return g;
}

struct s_round_case {
    // The version is 2 or 3; 2 is obtained through the backward switch at creation.
    int32_t type, encoding, majority, version;
};

class RoundTrip : public ::testing::TestWithParam<s_round_case> {};

TEST_P(RoundTrip, ValuesComeBackInHostForm) {
    const s_round_case c = GetParam();
    // The switch acts on files created after it and is not a setting of one file. It is cleared
    // again right after create, and the reopened file must still report version 2, so the version
    // is fixed at creation.
    set_file_backward(c.version == 2);
    const std::string path = scratch("round");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    set_file_backward(false);
    ASSERT_EQ(f->set_encoding(c.encoding), CDF_OK);
    ASSERT_EQ(f->set_majority(c.majority), CDF_OK);
    const std::vector<int32_t> dims{3, 2};
    const int32_t size = type_size(c.type);
    int32_t num = -1;
    ASSERT_EQ(f->create_var(true, "v", c.type, 1, 2, dims.data(), true, nullptr, num), CDF_OK);
    // Two records of 3 by 2 values, so 12 values of the type's size.
    std::vector<uint8_t> data(size_t(6 * 2 * size));
    // The bytes run 1, 8, 15 and so on, so neighbours differ and swapped or shifted bytes can't go
    // unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(f->put_hyper(true, num, whole(dims, 0, 2), data.data()), CDF_OK);
    // Two values whose first byte alone differs from the rest, which makes a wrong byte order
    // visible in the entry as well.
    std::vector<uint8_t> entry(size_t(size) * 2, 0x5a);
    entry[0] = 1;
    int32_t attr;
    ASSERT_EQ(f->create_attr("a", GLOBAL_SCOPE, attr), CDF_OK);
    ASSERT_EQ(f->put_entry(attr, false, 0, c.type, 2, entry.data()), CDF_OK);
    std::unique_ptr<c_cdf_file> g = reopen(f);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->majority(), c.majority);
    // HOST_ENCODING is a request and is not stored as such: the file names a concrete encoding.
    // Expecting IBMPC_ENCODING ties this row to a little-endian host.
    EXPECT_EQ(g->encoding(), c.encoding == HOST_ENCODING ? IBMPC_ENCODING : c.encoding);
    EXPECT_EQ(g->version(), c.version);
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(g->get_hyper(true, 0, whole(dims, 0, 2), back.data()), CDF_OK);
    EXPECT_EQ(back, data);
    const s_entry* e = g->entry(0, false, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->value, entry);
    g->close();
    unlink(path.c_str());
}

// Each row gives type, encoding, majority and version. The last three rows write version 2.
INSTANTIATE_TEST_SUITE_P(
    TypesEncodingsMajorities, RoundTrip,
    ::testing::Values(s_round_case{CDF_INT1, 1, ROW_MAJOR, 3}, s_round_case{CDF_INT2, 1, COLUMN_MAJOR, 3},
                      s_round_case{CDF_INT4, 6, ROW_MAJOR, 3}, s_round_case{CDF_INT8, 2, ROW_MAJOR, 3},
                      s_round_case{CDF_UINT2, 4, COLUMN_MAJOR, 3}, s_round_case{CDF_UINT4, 5, ROW_MAJOR, 3},
                      s_round_case{CDF_REAL4, 7, ROW_MAJOR, 3}, s_round_case{CDF_REAL8, 9, COLUMN_MAJOR, 3},
                      s_round_case{CDF_EPOCH, 11, ROW_MAJOR, 3}, s_round_case{CDF_EPOCH16, 1, ROW_MAJOR, 3},
                      s_round_case{CDF_TIME_TT2000, 12, ROW_MAJOR, 3}, s_round_case{CDF_FLOAT, 13, ROW_MAJOR, 3},
                      s_round_case{CDF_DOUBLE, 16, ROW_MAJOR, 3}, s_round_case{CDF_CHAR, HOST_ENCODING, ROW_MAJOR, 3},
                      s_round_case{CDF_UINT1, 1, ROW_MAJOR, 2}, s_round_case{CDF_REAL8, 1, COLUMN_MAJOR, 2},
                      s_round_case{CDF_INT4, 6, ROW_MAJOR, 2}));

TEST(CdfFile, NovaryDimensionAndPaddingPastMaxrec) {
    const std::string path = scratch("novary");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    const std::vector<int32_t> dims{2, 3};
    // -1 marks a dimension that varies and 0 one that does not, so only the first index selects a
    // stored value.
    const int32_t varys[2] = {-1, 0};
    int32_t num;
    ASSERT_EQ(f->create_var(true, "v", CDF_INT2, 1, 2, dims.data(), true, varys, num), CDF_OK);
    const int16_t pad = -5;
    ASSERT_EQ(f->set_pad(true, num, &pad), CDF_OK);
    // A NOVARY dimension holds one value per position of the others: the last write wins.
    const int16_t data[6] = {1, 2, 3, 4, 5, 6};
    // Only record 2 is written, which leaves records 0 and 1 as a gap.
    ASSERT_EQ(f->put_hyper(true, num, whole(dims, 2), data), CDF_OK);
    std::unique_ptr<c_cdf_file> g = reopen(f);
    int16_t back[6];
    ASSERT_EQ(g->get_hyper(true, 0, whole(dims, 2), back), CDF_OK);
    // The row 1, 2, 3 falls on one stored value and leaves 3, the row 4, 5, 6 leaves 6. Reading
    // repeats each of them along the second dimension.
    const int16_t want[6] = {3, 3, 3, 6, 6, 6};
    EXPECT_EQ(std::vector<int16_t>(back, back + 6), std::vector<int16_t>(want, want + 6));
    // Records 0, 1 were never written (the file holds them padded) and record 5 lies past
    // MAXREC: pad values.
    ASSERT_EQ(g->get_hyper(true, 0, whole(dims, 0), back), CDF_OK);
    for (int16_t v : back) EXPECT_EQ(v, -5);
    // The status differs from CDF_OK to say that the record does not exist, but the buffer is
    // filled all the same.
    ASSERT_EQ(g->get_hyper(true, 0, whole(dims, 5), back), VIRTUAL_RECORD_DATA);
    for (int16_t v : back) EXPECT_EQ(v, -5);
    // Reading record 5 must not extend the variable: its last record is still 2.
    EXPECT_EQ(g->variable(true, 0)->max_rec, 2);
    g->close();
    unlink(path.c_str());
}

// Sub-boxes read back against positions computed here, in both majorities: the reads copy runs
// of the fastest dimension, so starts, counts and intervals there matter most.
TEST(CdfFile, HyperReadsOfSubBoxes) {
    struct s_box {
        int32_t index[2], count[2], interval[2];
    };
    // Each box lists start, count and interval per dimension. The third starts at (0, 1) and takes
    // two steps of 2 both ways, so it covers rows 0 and 2 and columns 1 and 3: the values 1, 3, 21
    // and 23.
    const s_box boxes[] = {{{0, 0}, {4, 5}, {1, 1}}, {{1, 2}, {2, 3}, {1, 1}}, {{0, 1}, {2, 2}, {2, 2}},
                           {{3, 0}, {1, 5}, {1, 1}}, {{0, 4}, {4, 1}, {1, 1}}, {{1, 0}, {3, 3}, {1, 2}}};
    for (int32_t majority : {ROW_MAJOR, COLUMN_MAJOR}) {
        const std::string path = scratch("boxes");
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
        ASSERT_EQ(f->set_majority(majority), CDF_OK);
        const std::vector<int32_t> dims{4, 5};
        int32_t num;
        ASSERT_EQ(f->create_var(true, "v", CDF_INT4, 1, 2, dims.data(), true, nullptr, num), CDF_OK);
        // Value at (i, j) is 10 i + j, laid out in the file's majority.
        std::vector<int32_t> all(20);
        // Position (1, 2) holds 12 and lies at 1 * 5 + 2 = 7 in row order, or at 2 * 4 + 1 = 9 in
        // column order.
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 5; ++j) all[size_t(majority == ROW_MAJOR ? i * 5 + j : j * 4 + i)] = 10 * i + j;
        ASSERT_EQ(f->put_hyper(true, num, whole(dims, 0, 1), all.data()), CDF_OK);
        for (const s_box& b : boxes) {
            s_hyper h;
            h.indices.assign(b.index, b.index + 2);
            h.counts.assign(b.count, b.count + 2);
            h.intervals.assign(b.interval, b.interval + 2);
            std::vector<int32_t> got(size_t(b.count[0] * b.count[1]));
            ASSERT_EQ(f->get_hyper(true, num, h, got.data()), CDF_OK);
            size_t k = 0;
            // The result is packed in the file's majority, so the expected values are walked with
            // the last index fastest here and with the first index fastest in the other branch.
            if (majority == ROW_MAJOR) {
                for (int32_t i = 0; i < b.count[0]; ++i)
                    for (int32_t j = 0; j < b.count[1]; ++j)
                        EXPECT_EQ(got[k++], 10 * (b.index[0] + i * b.interval[0]) + b.index[1] + j * b.interval[1]);
            } else {
                for (int32_t j = 0; j < b.count[1]; ++j)
                    for (int32_t i = 0; i < b.count[0]; ++i)
                        EXPECT_EQ(got[k++], 10 * (b.index[0] + i * b.interval[0]) + b.index[1] + j * b.interval[1]);
            }
        }
        // Removing the file lets the pass for the other majority create it again under the same
        // name.
        f->remove();
    }
}

TEST(CdfFile, InitialRecordsAndNegativeZeroMode) {
    const std::string path = scratch("modes");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    int32_t num;
    ASSERT_EQ(f->create_var(true, "v", CDF_REAL8, 1, 0, nullptr, true, nullptr, num), CDF_OK);
    // Allocating three records makes 0 to 2 exist without data, hence a last record of 2.
    ASSERT_EQ(f->allocate_records(true, num, 3), CDF_OK);
    EXPECT_EQ(f->variable(true, num)->max_rec, 2);
    const double minus_zero = -0.0;
    ASSERT_EQ(f->put_hyper(true, num, whole({}, 3), &minus_zero), CDF_OK);
    // The mode is turned on between two writes of the same value: record 3 keeps its sign and
    // record 4 loses it.
    ASSERT_EQ(f->set_neg_to_pos(true), CDF_OK);
    ASSERT_EQ(f->put_hyper(true, num, whole({}, 4), &minus_zero), CDF_OK);
    std::unique_ptr<c_cdf_file> g = reopen(f);
    double back[5];
    ASSERT_EQ(g->get_hyper(true, 0, whole({}, 0, 5), back), CDF_OK);
    EXPECT_EQ(back[0], -1.0e30);  // the pad value of the allocated records
    // The sign bit has to be tested, because -0.0 and 0.0 compare equal.
    EXPECT_TRUE(std::signbit(back[3]));
    EXPECT_FALSE(std::signbit(back[4]));
    g->close();
    unlink(path.c_str());
}

TEST(CdfFile, ZModeShowsEveryVariableAsAZVariable) {
    const std::string path = scratch("zmode");
    std::unique_ptr<c_cdf_file> f;
    const int32_t rdims[1] = {2};
    ASSERT_EQ(c_cdf_file::create(path, 1, rdims, f), CDF_OK);
    int32_t r, z;
    ASSERT_EQ(f->create_var(false, "r", CDF_INT4, 1, 0, nullptr, true, nullptr, r), CDF_OK);
    ASSERT_EQ(f->create_var(true, "z", CDF_INT4, 1, 0, nullptr, true, nullptr, z), CDF_OK);
    // In this mode the rVariables are numbered first and the zVariables follow, so r becomes 0 and
    // z becomes 1.
    ASSERT_EQ(f->set_zmode(1), CDF_OK);
    EXPECT_EQ(f->num_vars(false), 0);
    EXPECT_EQ(f->num_vars(true), 2);
    int32_t n;
    // The lookup as an rVariable fails while the mode is on, although the file still has one.
    EXPECT_EQ(f->var_number("r", false, n), NO_SUCH_VAR);
    ASSERT_EQ(f->var_number("r", true, n), CDF_OK);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(f->var_number("z", true, n), CDF_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(f->variable(true, 0)->name, "r");
    EXPECT_EQ(f->variable(false, 0), nullptr);
    // Number 0 is r under the numbering of the mode. Back in normal mode no rVariable is left and
    // z remains, so the deletion reached the right kind.
    ASSERT_EQ(f->delete_var(true, 0), CDF_OK);
    ASSERT_EQ(f->set_zmode(0), CDF_OK);
    EXPECT_EQ(f->num_vars(false), 0);
    EXPECT_EQ(f->num_vars(true), 1);
    f->remove();
}

TEST(CdfFile, DeletingAVariableRenumbersItsEntries) {
    const std::string path = scratch("renumber");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    int32_t a, b, c, attr;
    ASSERT_EQ(f->create_var(true, "a", CDF_INT4, 1, 0, nullptr, true, nullptr, a), CDF_OK);
    ASSERT_EQ(f->create_var(true, "b", CDF_INT4, 1, 0, nullptr, true, nullptr, b), CDF_OK);
    ASSERT_EQ(f->create_var(true, "c", CDF_INT4, 1, 0, nullptr, true, nullptr, c), CDF_OK);
    ASSERT_EQ(f->create_attr("units", VARIABLE_SCOPE, attr), CDF_OK);
    const char text_b[] = "bb", text_c[] = "cc";
    // The length 2 leaves out the terminator, so the stored value is exactly the two letters.
    ASSERT_EQ(f->put_entry(attr, true, b, CDF_CHAR, 2, text_b), CDF_OK);
    ASSERT_EQ(f->put_entry(attr, true, c, CDF_CHAR, 2, text_c), CDF_OK);
    // With a gone, b moves from 1 to 0 and c from 2 to 1, and their entries have to move along.
    ASSERT_EQ(f->delete_var(true, a), CDF_OK);
    std::unique_ptr<c_cdf_file> g = reopen(f);
    int32_t n;
    ASSERT_EQ(g->var_number("c", true, n), CDF_OK);
    EXPECT_EQ(n, 1);
    // Had the entries kept their old numbers, this place would hold "bb", the text of the other
    // variable.
    ASSERT_TRUE(g->entry(0, true, 1));
    EXPECT_EQ(std::string(g->entry(0, true, 1)->value.begin(), g->entry(0, true, 1)->value.end()), "cc");
    EXPECT_EQ(g->entry(0, true, 2), nullptr);
    g->close();
    unlink(path.c_str());
}

TEST(CdfFile, CompressedVariablesAndFilesAndTheChecksum) {
    for (int32_t kind : {RLE_COMPRESSION, GZIP_COMPRESSION}) {
        for (bool whole_file : {false, true}) {
            const std::string path = scratch("compress");
            std::unique_ptr<c_cdf_file> f;
            ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
            const std::vector<int32_t> dims{100};
            int32_t num;
            ASSERT_EQ(f->create_var(true, "v", CDF_REAL8, 1, 1, dims.data(), true, nullptr, num), CDF_OK);
            if (whole_file) ASSERT_EQ(f->set_compression(kind, 6), CDF_OK);
            else ASSERT_EQ(f->set_var_compression(true, num, kind, 6), CDF_OK);
            // The checksum is switched on before the file is closed, and the reopened file must
            // report it.
            ASSERT_EQ(f->set_checksum(1), CDF_OK);
            // Three records of 100 values, zero except at most of the multiples of 7, so there is
            // much to compress and still something to compare.
            std::vector<double> data(300, 0.0);
            for (size_t i = 0; i < data.size(); i += 7) data[i] = double(i);
            ASSERT_EQ(f->put_hyper(true, num, whole(dims, 0, 3), data.data()), CDF_OK);
            std::unique_ptr<c_cdf_file> g = reopen(f);
            ASSERT_TRUE(g);
            std::vector<double> back(300);
            ASSERT_EQ(g->get_hyper(true, 0, whole(dims, 0, 3), back.data()), CDF_OK);
            EXPECT_EQ(back, data);
            // The kind shows where it was set: on the file when it is packed as a whole, otherwise
            // on the variable.
            EXPECT_EQ(whole_file ? g->compression() : g->variable(true, 0)->compression, kind);
            EXPECT_EQ(g->checksum(), 1);
            g->close();
            // One byte changed (in the header, or in the digest of a compressed file, whose body
            // would fail to inflate first): the digest no longer matches.
            FILE* io = fopen(path.c_str(), "r+b");
            fseek(io, whole_file ? -1 : 40, whole_file ? SEEK_END : SEEK_SET);
            const int byte = fgetc(io);
            // Reading moved the position on by one, and a stream open for update also needs a seek
            // between a read and a write.
            fseek(io, whole_file ? -1 : 40, whole_file ? SEEK_END : SEEK_SET);
            // Flipping the lowest bit is sure to give a different byte, which a fixed value would
            // not be.
            fputc(byte ^ 1, io);
            fclose(io);
            std::unique_ptr<c_cdf_file> h;
            EXPECT_EQ(c_cdf_file::open(path, h), BAD_CHECKSUM);
            unlink(path.c_str());
        }
    }
}

TEST(CdfFile, CreateRefusesAnExistingFileAndBadShapes) {
    const std::string path = scratch("exists");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(path, 0, nullptr, f), CDF_OK);
    // Closing leaves the file on disk, where the second create meets it.
    ASSERT_EQ(f->close(), CDF_OK);
    std::unique_ptr<c_cdf_file> g;
    EXPECT_EQ(c_cdf_file::create(path, 0, nullptr, g), CDF_EXISTS);
    // Each extent is valid by itself, so only their number can be the reason for the refusal. The
    // added suffix gives a fresh path, which keeps CDF_EXISTS from hiding the shape error.
    const int32_t eleven[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(c_cdf_file::create(path + "x", 11, eleven, g), BAD_NUM_DIMS);
    const int32_t zero[1] = {0};
    EXPECT_EQ(c_cdf_file::create(path + "y", 1, zero, g), BAD_DIM_SIZE);
    EXPECT_EQ(c_cdf_file::open(path + "nothere", g), NO_SUCH_CDF);
    unlink(path.c_str());
}

TEST(CdfStatus, TextsCarryTheirNames) {
    struct s_case {
        status s;
        const char* text;
    };
    // The last row is a code without an entry of its own; it gets a general text instead of a null
    // pointer or an empty string.
    const s_case cases[] = {
        {CDF_OK, "CDF_OK: Function completed successfully."},
        {CDF_EXISTS, "CDF_EXISTS: The CDF named already exists."},
        {NO_SUCH_VAR, "NO_SUCH_VAR: Named variable not found in this CDF."},
        {NO_SUCH_ENTRY, "NO_SUCH_ENTRY: No such entry for specified attribute."},
        {NO_SUCH_CDF, "NO_SUCH_CDF: The specified CDF does not exist."},
        {-12345, "BAD_CDFSTATUS: Unknown CDF status code received."},
    };
    for (const s_case& c : cases) EXPECT_STREQ(status_text(c.s), c.text) << c.s;
}

TEST(CdfCompress, RleAndGzipStopAtTheDeclaredSize) {
    std::vector<uint8_t> data(1000, 0);
    // The data has a run of 10 zeros, one of 988, and non-zero bytes after each, the second being
    // the very last byte.
    data[10] = 3;
    data[999] = 9;
    std::vector<uint8_t> packed, back;
    ASSERT_TRUE(rle_encode(data.data(), data.size(), packed));
    ASSERT_TRUE(rle_decode(packed.data(), packed.size(), data.size(), back));
    EXPECT_EQ(back, data);
    // The declared size must match exactly. One byte less means the data would overrun it, one
    // byte more that the data ends too early, and both are refused.
    EXPECT_FALSE(rle_decode(packed.data(), packed.size(), data.size() - 1, back));
    EXPECT_FALSE(rle_decode(packed.data(), packed.size(), data.size() + 1, back));
    // The vector still holds the run-length data; the first byte checked next shows that it was
    // replaced and not appended to.
    ASSERT_TRUE(gzip_deflate(data.data(), data.size(), 6, packed));
    EXPECT_EQ(packed[0], 0x1f);  // the gzip wrapper
    ASSERT_TRUE(gzip_inflate(packed.data(), packed.size(), data.size(), back));
    EXPECT_EQ(back, data);
    EXPECT_FALSE(gzip_inflate(packed.data(), packed.size(), data.size() - 1, back));
    EXPECT_FALSE(gzip_inflate(packed.data(), packed.size(), data.size() + 1, back));
    // Half of the stream can't be inflated to its end, so a cut input is an error and not a
    // shorter result.
    EXPECT_FALSE(gzip_inflate(packed.data(), packed.size() / 2, data.size(), back));
}

}  // namespace
}  // namespace tl::cdf
