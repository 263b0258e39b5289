// Records kept in the files: read in place from the opened file, written to the work file, and
// the file replaced only at close.
#include "formats/cdf/cdf_file.h"
#include "formats/cdf/cdf_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tl::cdf {
namespace {

// A directory of its own per test, so leftover work files can be counted.
class CdfStorage : public ::testing::Test {
protected:
    // The directory name joins the process id and the test name, so test processes running side by
    // side do not share one. The result of mkdir is not checked, because the directory may already
    // exist; whatever files() finds in it is then unlinked, so each test starts from an empty
    // listing.
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = ::testing::TempDir() + "cdf_storage_" + std::to_string(getpid()) + "_" + info->name();
        // Names of parameterised tests contain a slash, as in "ChangingAnOpenedFile/0", which
        // mkdir would take for a missing parent directory. The scan starts after the TempDir()
        // prefix so that the real separators stay.
        for (size_t i = ::testing::TempDir().size(); i < dir_.size(); ++i)
            if (dir_[i] == '/') dir_[i] = '_';
        mkdir(dir_.c_str(), 0755);
        for (const std::string& name : files()) unlink((dir_ + "/" + name).c_str());
    }
    // rmdir removes only an empty directory, so the files go first. unlink does not take away a
    // subdirectory, so a test that makes one has to remove it itself.
    void TearDown() override {
        for (const std::string& name : files()) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // Returns bare names without the directory, skipping "." and ".." along with any other name
    // starting with a dot. readdir gives no fixed order, so a test expecting more than one name
    // sorts the result before comparing. A directory that cannot be opened gives an empty list.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir_.c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    std::string dir_;
};

// A file that cannot be examined counts as 0 bytes, the same as an empty one.
uint64_t file_size(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// One combination to run: version 2 makes the test create its file in backward mode, and version
// is also what the file must report after being changed and reopened.
struct s_update_case {
    int32_t encoding, version;
};

class CdfUpdate : public CdfStorage, public ::testing::WithParamInterface<s_update_case> {};

// An opened file is changed in part: written records, untouched ones and appended ones read
// back right before and after close, and the file itself changes only at close.
TEST_P(CdfUpdate, ChangingAnOpenedFile) {
    const s_update_case c = GetParam();
    const std::string p = path("u.cdf");
    const std::vector<int32_t> dims{4};
    {
        // The backward setting is not tied to a file object, so it is set just before create and
        // turned off again right after. Left on, it would carry over to files created later in the
        // same process.
        set_file_backward(c.version == 2);
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
        set_file_backward(false);
        ASSERT_EQ(f->set_encoding(c.encoding), CDF_OK);
        int32_t n;
        ASSERT_EQ(f->create_var(true, "a", CDF_INT4, 1, 1, dims.data(), true, nullptr, n), CDF_OK);
        // Three records of four values, each value being record * 10 + index, so a misplaced value
        // shows where it came from.
        const std::vector<int32_t> v{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
        ASSERT_EQ(f->put_hyper(true, 0, whole(dims, 0, 3), v.data()), CDF_OK);
        ASSERT_EQ(f->close(), CDF_OK);
    }
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
    // Starts as all of record 1 and is narrowed to two values from index 1. Of 10, 11, 12, 13 only
    // 11 and 12 are replaced; 10 and 13 must survive from the opened file.
    s_hyper part = whole(dims, 1, 1);
    part.indices = {1};
    part.counts = {2};
    const std::vector<int32_t> middle{-11, -12};
    ASSERT_EQ(f->put_hyper(true, 0, part, middle.data()), CDF_OK);
    const std::vector<int32_t> appended{30, 31, 32, 33};
    // Record 3 is one past the last stored record, so this write extends the variable instead of
    // replacing anything.
    ASSERT_EQ(f->put_hyper(true, 0, whole(dims, 3, 1), appended.data()), CDF_OK);
    const std::vector<int32_t> expected{0, 1, 2, 3, 10, -11, -12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    std::vector<int32_t> got(16);
    // One read spans all three kinds of record: 0 and 2 untouched, 1 partly rewritten, 3 appended.
    ASSERT_EQ(f->get_hyper(true, 0, whole(dims, 0, 4), got.data()), CDF_OK);
    EXPECT_EQ(got, expected);
    // The file on disk is still the one opened.
    {
        // A second object opens the same path while f still holds its changes. It must see three
        // records (max_rec 2) and the old values of record 1.
        std::unique_ptr<c_cdf_file> old;
        ASSERT_EQ(c_cdf_file::open(p, old), CDF_OK);
        EXPECT_EQ(old->variable(true, 0)->max_rec, 2);
        std::vector<int32_t> before(4);
        ASSERT_EQ(old->get_hyper(true, 0, whole(dims, 1, 1), before.data()), CDF_OK);
        EXPECT_EQ(before, (std::vector<int32_t>{10, 11, 12, 13}));
        ASSERT_EQ(old->close(), CDF_OK);
    }
    ASSERT_EQ(f->close(), CDF_OK);
    // The listing holds the one name only, so the work file must be gone once close returns.
    EXPECT_EQ(files(), std::vector<std::string>{"u.cdf"});
    ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
    EXPECT_EQ(f->version(), c.version);
    // Cleared so that values left from the read before close cannot satisfy the comparison below.
    std::fill(got.begin(), got.end(), 0);
    ASSERT_EQ(f->get_hyper(true, 0, whole(dims, 0, 4), got.data()), CDF_OK);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(f->close(), CDF_OK);
}

INSTANTIATE_TEST_SUITE_P(Encodings, CdfUpdate,
                         ::testing::Values(s_update_case{HOST_ENCODING, 3}, s_update_case{NETWORK_ENCODING, 3},
                                           s_update_case{HOST_ENCODING, 2}, s_update_case{NETWORK_ENCODING, 2}));

// Records added one at a time to two variables in turn do not each make a block.
TEST_F(CdfStorage, InterleavedAppendsStayCompact) {
    const std::string p = path("i.cdf");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
    int32_t a, b;
    ASSERT_EQ(f->create_var(true, "a", CDF_REAL8, 1, 0, nullptr, true, nullptr, a), CDF_OK);
    ASSERT_EQ(f->create_var(true, "b", CDF_INT4, 1, 0, nullptr, true, nullptr, b), CDF_OK);
    const int32_t n = 5000;
    // With no dimensions a record is a single value, so each pass appends 8 bytes to one variable
    // and 4 to the other. Taking turns means that neither variable's next record directly follows
    // its previous one in time, which is the hard case for keeping blocks large.
    for (int32_t r = 0; r < n; ++r) {
        const double x = r * 0.5;
        const int32_t y = -r;
        ASSERT_EQ(f->put_hyper(true, a, whole({}, r, 1), &x), CDF_OK);
        ASSERT_EQ(f->put_hyper(true, b, whole({}, r, 1), &y), CDF_OK);
    }
    // One block for each record would need about 5000 index entries; 16 at most shows that the
    // space given to a variable covers many records at a time.
    int32_t index_records, entries;
    f->index_counts(*f->variable(true, a), index_records, entries);
    EXPECT_LE(entries, 16);
    // The size is taken after close, when the file is complete. With 5000 records the bound below
    // is 5000 * 12 * 2 + 4096 = 124096 bytes.
    ASSERT_EQ(f->close(), CDF_OK);
    // The data (12 bytes a record) and at most as much again for blocks not yet full.
    EXPECT_LT(file_size(p), uint64_t(n) * 12 * 2 + 4096);
    ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
    std::vector<double> xs(n);
    std::vector<int32_t> ys(n);
    ASSERT_EQ(f->get_hyper(true, a, whole({}, 0, n), xs.data()), CDF_OK);
    ASSERT_EQ(f->get_hyper(true, b, whole({}, 0, n), ys.data()), CDF_OK);
    for (int32_t r = 0; r < n; ++r) {
        ASSERT_EQ(xs[size_t(r)], r * 0.5) << r;
        ASSERT_EQ(ys[size_t(r)], -r) << r;
    }
    ASSERT_EQ(f->close(), CDF_OK);
}

// A blocking factor allocates records ahead; they stay virtual until written.
TEST_F(CdfStorage, BlockingFactorAllocatesAheadButRecordsStayVirtual) {
    const std::string p = path("k.cdf");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
    int32_t v;
    ASSERT_EQ(f->create_var(true, "v", CDF_INT2, 1, 0, nullptr, true, nullptr, v), CDF_OK);
    // The pad is a value that is never written, so in the results it can only stand for a record
    // that was skipped.
    const int16_t pad = -7;
    ASSERT_EQ(f->set_pad(true, v, &pad), CDF_OK);
    ASSERT_EQ(f->set_blocking(true, v, 8), CDF_OK);
    const int16_t first = 1, sixth = 6;
    ASSERT_EQ(f->put_hyper(true, v, whole({}, 0, 1), &first), CDF_OK);
    // Records 1 to 4 are skipped. With a blocking factor of 8 the first write already made room
    // for records 0 to 7, so record 5 lands in the same block and the count below stays at 1.
    ASSERT_EQ(f->put_hyper(true, v, whole({}, 5, 1), &sixth), CDF_OK);
    EXPECT_EQ(f->variable(true, v)->blocks.size(), 1u);
    int16_t got[6];
    // VIRTUAL_RECORD_DATA is a status to be told apart from failure: the buffer is still filled
    // completely, with the pad in the places of records 1 to 4.
    EXPECT_EQ(f->get_hyper(true, v, whole({}, 0, 6), got), VIRTUAL_RECORD_DATA);
    EXPECT_EQ(std::vector<int16_t>(got, got + 6), (std::vector<int16_t>{1, -7, -7, -7, -7, 6}));
    ASSERT_EQ(f->close(), CDF_OK);
    ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
    // The last record is 5, the highest one written, and not 7, the end of the allocated block.
    EXPECT_EQ(f->variable(true, v)->max_rec, 5);
    EXPECT_EQ(f->variable(true, v)->blocking, 8);
    // After close and reopening, the same read gives plain CDF_OK: the skipped records are no
    // longer reported as virtual, though they still read as the pad.
    EXPECT_EQ(f->get_hyper(true, v, whole({}, 0, 6), got), CDF_OK);
    EXPECT_EQ(std::vector<int16_t>(got, got + 6), (std::vector<int16_t>{1, -7, -7, -7, -7, 6}));
    ASSERT_EQ(f->close(), CDF_OK);
}

struct s_stride_case {
    int32_t encoding, majority;
};

class CdfStride : public CdfStorage, public ::testing::WithParamInterface<s_stride_case> {};

// Strided and column reads of records read in place, in both byte orders: the short runs come
// from a window, runs far apart are read one by one.
TEST_P(CdfStride, StridedReadsOfRecordsInPlace) {
    const s_stride_case c = GetParam();
    const std::string p = path("s.cdf");
    const int32_t rows = 1100, cols = 1100;
    const std::vector<int32_t> dims{rows, cols};
    // Since j stays below 10000, every cell has its own value and a wrong row or column cannot go
    // unnoticed. The largest, 10991099, fits in an int32_t.
    const auto value = [&](int32_t i, int32_t j) { return i * 10000 + j; };
    {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
        ASSERT_EQ(f->set_encoding(c.encoding), CDF_OK);
        ASSERT_EQ(f->set_majority(c.majority), CDF_OK);
        int32_t n;
        ASSERT_EQ(f->create_var(true, "m", CDF_INT4, 1, 2, dims.data(), true, nullptr, n), CDF_OK);
        // The buffer's fastest index is the last dimension in row major, the first otherwise.
        std::vector<int32_t> all(size_t(rows) * cols);
        // For i = 2, j = 3 the value goes to position 2 * 1100 + 3 = 2203 in row major and to 3 *
        // 1100 + 2 = 3302 in column major.
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                all[c.majority == ROW_MAJOR ? size_t(i) * cols + j : size_t(j) * rows + i] = value(i, j);
        ASSERT_EQ(f->put_hyper(true, 0, whole(dims, 0, 1), all.data()), CDF_OK);
        ASSERT_EQ(f->close(), CDF_OK);
    }
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
    struct s_box {
        int32_t index[2], count[2], interval[2];
    };
    // Each box must stay inside 1100 by 1100, which means index + (count - 1) * interval is at
    // most 1099. The first reaches 549 * 2 = 1098 both ways; the last reaches row 10 + 6 * 150 =
    // 910 and column 20 + 299 * 3 = 917.
    const s_box boxes[] = {
        {{0, 0}, {550, 550}, {2, 2}},     // every other value both ways
        {{3, 7}, {100, 1}, {11, 1}},      // one column: runs far apart
        {{0, 1099}, {1100, 1}, {1, 1}},   // the last column
        {{5, 0}, {1, 1100}, {1, 1}},      // one whole row
        {{10, 20}, {7, 300}, {150, 3}},   // rows far apart, values strided
    };
    for (const s_box& b : boxes) {
        // whole() supplies the record range, record 0 alone; the three per-dimension lists are
        // then replaced by those of the box.
        s_hyper h = whole(dims, 0, 1);
        h.indices.assign(b.index, b.index + 2);
        h.counts.assign(b.count, b.count + 2);
        h.intervals.assign(b.interval, b.interval + 2);
        std::vector<int32_t> got(size_t(b.count[0]) * b.count[1]);
        ASSERT_EQ(f->get_hyper(true, 0, h, got.data()), CDF_OK);
        size_t k = 0;
        bool same = true;
        // The result is packed, with x over the slow dimension and y over the fast one, so k runs
        // straight through it. In column major the second box has x over its 1 column and y over
        // its 100 rows: got[5] is row 3 + 5 * 11 = 58, column 7, hence 580007. The matches are
        // gathered in one flag, as a box can hold 302500 values.
        for (int32_t x = 0; x < b.count[c.majority == ROW_MAJOR ? 0 : 1]; ++x)
            for (int32_t y = 0; y < b.count[c.majority == ROW_MAJOR ? 1 : 0]; ++y) {
                const int32_t i = b.index[0] + (c.majority == ROW_MAJOR ? x : y) * b.interval[0];
                const int32_t j = b.index[1] + (c.majority == ROW_MAJOR ? y : x) * b.interval[1];
                same = same && got[k++] == value(i, j);
            }
        EXPECT_TRUE(same) << "box at " << b.index[0] << "," << b.index[1];
    }
    ASSERT_EQ(f->close(), CDF_OK);
}

INSTANTIATE_TEST_SUITE_P(Orders, CdfStride,
                         ::testing::Values(s_stride_case{HOST_ENCODING, ROW_MAJOR},
                                           s_stride_case{NETWORK_ENCODING, ROW_MAJOR},
                                           s_stride_case{NETWORK_ENCODING, COLUMN_MAJOR}));

// Deleting records and compressing a variable after its records were written bring it into
// memory; what it holds does not change.
TEST_F(CdfStorage, DeletingRecordsAndCompressingAfterWrites) {
    const std::string p = path("d.cdf");
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
    int32_t a, b;
    ASSERT_EQ(f->create_var(true, "a", CDF_INT4, 1, 0, nullptr, true, nullptr, a), CDF_OK);
    ASSERT_EQ(f->create_var(true, "b", CDF_INT4, 1, 0, nullptr, true, nullptr, b), CDF_OK);
    const std::vector<int32_t> v{0, 1, 2, 3, 4};
    ASSERT_EQ(f->put_hyper(true, a, whole({}, 0, 5), v.data()), CDF_OK);
    ASSERT_EQ(f->put_hyper(true, b, whole({}, 0, 5), v.data()), CDF_OK);
    // Takes out records 1 and 2 and closes the gap: the old records 3 and 4 become 1 and 2, so the
    // last record number drops from 4 to 2.
    ASSERT_EQ(f->delete_records(true, a, 1, 2), CDF_OK);
    // Set when b already holds its records, so these have to be carried over into the compressed
    // form and still read back as written.
    ASSERT_EQ(f->set_var_compression(true, b, GZIP_COMPRESSION, 6), CDF_OK);
    std::vector<int32_t> got(3);
    ASSERT_EQ(f->get_hyper(true, a, whole({}, 0, 3), got.data()), CDF_OK);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 3, 4}));
    ASSERT_EQ(f->close(), CDF_OK);
    ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
    EXPECT_EQ(f->variable(true, a)->max_rec, 2);
    ASSERT_EQ(f->get_hyper(true, a, whole({}, 0, 3), got.data()), CDF_OK);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 3, 4}));
    EXPECT_EQ(f->variable(true, b)->compression, GZIP_COMPRESSION);
    got.resize(5);
    ASSERT_EQ(f->get_hyper(true, b, whole({}, 0, 5), got.data()), CDF_OK);
    EXPECT_EQ(got, v);
    ASSERT_EQ(f->close(), CDF_OK);
}

// The digest of a file written in place covers it all (several read chunks), and the whole-file
// compressed form of a new file replaces it without leaving anything beside it.
TEST_F(CdfStorage, DigestAndFileCompressionOfAFileWrittenInPlace) {
    // The values take 3000 * 1000 * 4 = 12000000 bytes, enough that the byte changed further down
    // lies well inside the data.
    const std::vector<int32_t> dims{3000, 1000};
    std::vector<int32_t> data(size_t(3000) * 1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int32_t(i % 977);
    for (const bool compress : {false, true}) {
        const std::string p = path(compress ? "z.cdf" : "c.cdf");
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
        int32_t n;
        ASSERT_EQ(f->create_var(true, "m", CDF_INT4, 1, 2, dims.data(), false, nullptr, n), CDF_OK);
        ASSERT_EQ(f->put_hyper(true, n, whole(dims, 0, 1), data.data()), CDF_OK);
        ASSERT_EQ(f->set_checksum(1), CDF_OK);
        if (compress) {
            ASSERT_EQ(f->set_compression(GZIP_COMPRESSION, 1), CDF_OK);
        }
        ASSERT_EQ(f->close(), CDF_OK);
        // Opening is itself the check of the digest, as the BAD_CHECKSUM further down shows, so
        // CDF_OK here means that the stored digest matches the file.
        ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
        EXPECT_EQ(f->checksum(), 1);
        std::vector<int32_t> got(data.size());
        ASSERT_EQ(f->get_hyper(true, n, whole(dims, 0, 1), got.data()), CDF_OK);
        EXPECT_TRUE(got == data);
        ASSERT_EQ(f->close(), CDF_OK);
        if (!compress) {
            // One byte changed past the first read chunk.
            FILE* fp = fopen(p.c_str(), "r+b");
            ASSERT_TRUE(fp);
            // Offset 6 << 20 is 6291456. The byte is flipped in its lowest bit, so it is sure to
            // differ. The second seek is needed because fgetc moved the position on, and because C
            // requires a seek between reading and writing on the same stream.
            fseek(fp, 6 << 20, SEEK_SET);
            const int ch = fgetc(fp);
            fseek(fp, 6 << 20, SEEK_SET);
            fputc(ch ^ 1, fp);
            fclose(fp);
            EXPECT_EQ(c_cdf_file::open(p, f), BAD_CHECKSUM);
        }
    }
    std::vector<std::string> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"c.cdf", "z.cdf"}));
}

// A whole-file compressed CDF is built and expanded in scratch files of CDF_TMP, gone from it at
// once; where none can be made there, in memory.
TEST_F(CdfStorage, CompressedFilesUseScratchFilesOfCdfTmp) {
    const std::string tmp = path("tmp");
    mkdir(tmp.c_str(), 0755);
    const char* before = getenv("CDF_TMP");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = before ? before : "";
    const std::vector<int32_t> dims{500, 400};
    std::vector<int32_t> data(size_t(500) * 400);
    // Two of every three values are zero, which gives both compressions runs to shorten, while the
    // others still vary.
    for (size_t i = 0; i < data.size(); ++i) data[i] = int32_t(i % 1009) * (i % 3 == 0);
    // The first directory exists and can hold scratch files; the second is expected not to exist,
    // which forces the work into memory. The results must be the same either way.
    for (const char* scratch_dir : {tmp.c_str(), "/nonexistent/cdf/tmp"}) {
        setenv("CDF_TMP", scratch_dir, 1);
        for (const int32_t kind : {GZIP_COMPRESSION, RLE_COMPRESSION}) {
            const std::string p = path("whole.cdf");
            // All four rounds use the same name, so the file of the round before is removed first.
            unlink(p.c_str());
            std::unique_ptr<c_cdf_file> f;
            ASSERT_EQ(c_cdf_file::create(p, 0, nullptr, f), CDF_OK);
            int32_t n;
            ASSERT_EQ(f->create_var(true, "m", CDF_INT4, 1, 2, dims.data(), true, nullptr, n), CDF_OK);
            // Fills both records with 5. The temporary vector lives until the end of the full
            // statement, so its data stays valid during the call. Record 1 is then overwritten,
            // leaving record 0 as the one that holds 5.
            ASSERT_EQ(f->put_hyper(true, n, whole(dims, 0, 2), std::vector<int32_t>(data.size() * 2, 5).data()),
                      CDF_OK);
            ASSERT_EQ(f->put_hyper(true, n, whole(dims, 1, 1), data.data()), CDF_OK);
            ASSERT_EQ(f->set_compression(kind, 6), CDF_OK);
            ASSERT_EQ(f->set_checksum(1), CDF_OK);
            ASSERT_EQ(f->close(), CDF_OK);
            // Changed once opened: read from the expanded scratch file, written back compressed.
            ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
            EXPECT_EQ(f->compression(), kind);
            const int32_t seven = 7;
            // Narrowed to the first value of record 0. After the rewrite got[0] must be 7 while
            // its neighbour got[1] is still 5, and record 1 must equal data.
            s_hyper one = whole(dims, 0, 1);
            one.counts = {1, 1};
            ASSERT_EQ(f->put_hyper(true, n, one, &seven), CDF_OK);
            ASSERT_EQ(f->close(), CDF_OK);
            ASSERT_EQ(c_cdf_file::open(p, f), CDF_OK);
            std::vector<int32_t> got(data.size());
            ASSERT_EQ(f->get_hyper(true, n, whole(dims, 1, 1), got.data()), CDF_OK);
            EXPECT_TRUE(got == data);
            ASSERT_EQ(f->get_hyper(true, n, whole(dims, 0, 1), got.data()), CDF_OK);
            EXPECT_EQ(got[0], 7);
            EXPECT_EQ(got[1], 5);
            ASSERT_EQ(f->close(), CDF_OK);
        }
    }
    // An unset variable is told apart from an empty one, so later tests in this process find the
    // environment as it was.
    if (before) setenv("CDF_TMP", saved.c_str(), 1);
    else unsetenv("CDF_TMP");
    std::vector<std::string> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"tmp", "whole.cdf"}));
    // The subdirectory has to go here, since TearDown only unlinks names and could not remove the
    // test's directory with this one still in it.
    rmdir(tmp.c_str());
}

// A new file dropped unclosed, or deleted, is gone; an opened file dropped with changes pending
// is left as it was, with no work file beside it.
TEST_F(CdfStorage, FilesNotClosedLeaveNothingBehind) {
    const std::string kept = path("kept.cdf");
    {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::create(kept, 0, nullptr, f), CDF_OK);
        int32_t n;
        ASSERT_EQ(f->create_var(true, "v", CDF_INT4, 1, 0, nullptr, true, nullptr, n), CDF_OK);
        const int32_t one = 1;
        ASSERT_EQ(f->put_hyper(true, n, whole({}, 0, 1), &one), CDF_OK);
        ASSERT_EQ(f->close(), CDF_OK);
    }
    {
        std::unique_ptr<c_cdf_file> f;
        ASSERT_EQ(c_cdf_file::open(kept, f), CDF_OK);
        const int32_t two = 2;
        // Record 1 is new, so if this pending write reached kept.cdf, its last record number would
        // become 1. The object then goes out of scope without close.
        ASSERT_EQ(f->put_hyper(true, 0, whole({}, 1, 1), &two), CDF_OK);
        EXPECT_EQ(files().size(), 2u);  // the work file beside it
    }
    {
        std::unique_ptr<c_cdf_file> dropped, deleted;
        ASSERT_EQ(c_cdf_file::create(path("dropped.cdf"), 0, nullptr, dropped), CDF_OK);
        ASSERT_EQ(c_cdf_file::create(path("deleted.cdf"), 0, nullptr, deleted), CDF_OK);
        // The names are kept.cdf and one for each new file, so a created file takes up a name on
        // disk even before it is closed.
        EXPECT_EQ(files().size(), 3u);
        // One file goes by an explicit remove(), the other when its object is destroyed at the end
        // of the block; the listing after it covers both ways.
        ASSERT_EQ(deleted->remove(), CDF_OK);
    }
    EXPECT_EQ(files(), std::vector<std::string>{"kept.cdf"});
    std::unique_ptr<c_cdf_file> f;
    ASSERT_EQ(c_cdf_file::open(kept, f), CDF_OK);
    // Still only record 0, so the dropped write never reached the file.
    EXPECT_EQ(f->variable(true, 0)->max_rec, 0);
    ASSERT_EQ(f->close(), CDF_OK);
}

}  // namespace
}  // namespace tl::cdf
