/*
 * Feeds damaged CDF images to the reader and checks that it refuses or at least survives them. One
 * helper writes a small valid file and returns its serialized bytes, the other puts an image on
 * disk, opens it and returns the status. The truncation test demands an error for every shorter
 * prefix. The overwrite test ignores the status, so it fails only through a crash or a sanitizer
 * report.
 */
#include "formats/cdf/cdf_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace tl::cdf {
namespace {

// A small file with an rVariable, a zVariable with two runs of records, and entries.
std::vector<uint8_t> sample_image(int32_t compression) {
    const std::string path = ::testing::TempDir() + "cdf_broken_" + std::to_string(getpid()) + ".cdf";
    // Creating a file refuses a path that exists, so a leftover has to go first.
    unlink(path.c_str());
    std::unique_ptr<c_cdf_file> f;
    const int32_t rdims[1] = {2};
    EXPECT_EQ(c_cdf_file::create(path, 1, rdims, f), CDF_OK);
    int32_t r, z, a;
    EXPECT_EQ(f->create_var(false, "r", CDF_INT4, 1, 0, nullptr, true, nullptr, r), CDF_OK);
    const int32_t zdims[2] = {2, 2};
    EXPECT_EQ(f->create_var(true, "z", CDF_REAL8, 1, 2, zdims, true, nullptr, z), CDF_OK);
    if (compression) {
        EXPECT_EQ(f->set_var_compression(true, z, compression, 6), CDF_OK);
    }
    s_hyper h;
    h.indices = {0, 0};
    h.counts = {2, 2};
    h.intervals = {1, 1};
    const double values[4] = {1, 2, 3, 4};
    // Records 0 and 1 adjoin and 4 stands alone, which gives the two runs.
    for (int32_t rec : {0, 1, 4}) {
        h.rec_start = rec;
        EXPECT_EQ(f->put_hyper(true, z, h, values), CDF_OK);
    }
    EXPECT_EQ(f->create_attr("title", GLOBAL_SCOPE, a), CDF_OK);
    EXPECT_EQ(f->put_entry(a, false, 0, CDF_CHAR, 5, "hello"), CDF_OK);
    EXPECT_EQ(f->create_attr("units", VARIABLE_SCOPE, a), CDF_OK);
    EXPECT_EQ(f->put_entry(a, true, z, CDF_CHAR, 1, "m"), CDF_OK);
    std::vector<uint8_t> image;
    EXPECT_EQ(f->serialize(image), CDF_OK);
    f->remove();
    return image;
}

status parse_image(const std::vector<uint8_t>& image) {
    std::unique_ptr<c_cdf_file> f;
    const std::string path = ::testing::TempDir() + "cdf_broken_in_" + std::to_string(getpid()) + ".cdf";
    FILE* out = fopen(path.c_str(), "wb");
    if (!image.empty()) fwrite(image.data(), 1, image.size(), out);
    fclose(out);
    const status s = c_cdf_file::open(path, f);
    if (f) {
        f->set_readonly(true);
        f->close();
    }
    unlink(path.c_str());
    return s;
}

TEST(CdfBrokenFiles, EveryTruncationIsRefused) {
    for (int32_t compression : {0, 2, 3, 5}) {
        const std::vector<uint8_t> image = sample_image(compression);
        ASSERT_EQ(parse_image(image), CDF_OK);
        for (size_t n = 0; n < image.size(); ++n) {
            const std::vector<uint8_t> cut(image.begin(), image.begin() + long(n));
            // Statuses below CDF_WARN are errors, so opening a cut file with a mere warning fails
            // the test.
            EXPECT_LT(parse_image(cut), CDF_WARN) << "cut at " << n;
        }
    }
}

// Offsets and counts replaced with values past the end, pointing at themselves, or 2^31:
// never a crash, never a read outside the image (ASan watches).
TEST(CdfBrokenFiles, LyingFieldsNeverReadOutside) {
    for (int32_t compression : {1, 2, 3}) {
        const std::vector<uint8_t> image = sample_image(compression);
        // The last two values are the offset just past the final byte and the one after it, where
        // an off-by-one bounds check would show.
        const uint32_t words[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0, 8, uint32_t(image.size()),
                                  uint32_t(image.size() + 1)};
        for (size_t at = 8; at + 4 <= image.size(); at += 4) {
            for (uint32_t w : words) {
                std::vector<uint8_t> bad = image;
                // The word is stored with its highest byte first.
                for (int i = 0; i < 4; ++i) bad[at + size_t(i)] = uint8_t(w >> (24 - 8 * i));
                parse_image(bad);
            }
            // A field pointing at the record that holds it: a cycle in a list or a tree.
            std::vector<uint8_t> loop = image;
            // Rounds down to a multiple of 8: for the field at 20 the value written is 16.
            const uint64_t self = at & ~uint64_t(7);
            for (int i = 0; i < 4; ++i) loop[at + size_t(i)] = uint8_t(self >> (24 - 8 * i));
            parse_image(loop);
        }
        // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
        std::mt19937 random(7);
        for (int round = 0; round < 2000; ++round) {
            std::vector<uint8_t> bad = image;
            for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = uint8_t(random());
            parse_image(bad);
        }
    }
}

}  // namespace
}  // namespace tl::cdf
