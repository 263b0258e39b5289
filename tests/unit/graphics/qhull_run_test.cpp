/*
 * Runs the qhull wrappers on tiny point sets and checks result sizes, failures and leftover files,
 * then checks the neighbour lists built from simplices. The fixture gives each qhull test its own
 * temporary directory and puts the environment back afterwards.
 */
#include "graphics/qhull_run.h"
#include "graphics/triangulation.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace tl::test {
namespace {

// Runs with TL_TMPDIR pointing at a fresh directory, so a file left behind shows.
class QhullRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/tl_qhull_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* old = std::getenv("TL_TMPDIR");
        had_old_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (old) old_ = old;
        setenv("TL_TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The flag tells a variable that was unset from one that was set but empty.
        if (had_old_) setenv("TL_TMPDIR", old_.c_str(), 1);
        else unsetenv("TL_TMPDIR");
        // rmdir removes only an empty directory, so a leftover file would keep it in place.
        rmdir(dir_.c_str());
    }
    int files_left() const {
        int n = 0;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
        return n;
    }
    std::string dir_, old_;
    bool had_old_ = false;
};

TEST_F(QhullRun, DelaunayHullAndFailuresLeaveNoFile) {
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<int32_t> out;
    ASSERT_TRUE(qhull_delaunay(square, 2, 4, out));
    // Two triangles of three point indices each.
    EXPECT_EQ(out.size(), 6u);
    ASSERT_TRUE(qhull_hull(square, 2, 4, out));
    // Four hull edges of two point indices each.
    EXPECT_EQ(out.size(), 8u);
    // Collinear and too few points fail inside qhull; the state is freed all the same.
    const double line[6] = {0, 0, 1, 1, 2, 2};
    EXPECT_FALSE(qhull_delaunay(line, 2, 3, out));
    EXPECT_FALSE(qhull_hull(line, 2, 2, out));
    // Where the wrapper returns false, triangulate_points throws.
    EXPECT_THROW(triangulate_points(line, 3, out), c_error);
    // A tetrahedron: four triangular facets of three vertices each.
    const double tetra[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(qhull_hull(tetra, 3, 4, out));
    EXPECT_EQ(out.size(), 12u);
    EXPECT_EQ(files_left(), 0);
}

TEST_F(QhullRun, ErrorStreamThatCannotBeMadeIsReportedBeforeQhullRuns) {
    // The parent directory does not exist, so no file can be created there.
    setenv("TL_TMPDIR", (dir_ + "/missing").c_str(), 1);
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<int32_t> out;
    try {
        qhull_delaunay(square, 2, 4, out);
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOFILE);
    }
    EXPECT_TRUE(out.empty());
}

TEST(Connectivity, PairsOfEverySimplexOnceEach) {
    // Two triangles of a square, and one tetrahedron.
    const std::vector<int32_t> triangles = {0, 1, 2, 0, 2, 3};
    // The first five numbers are offsets, one per point plus the end. Point 1 owns positions 9 to
    // 11, holding itself and then its neighbours 0 and 2. Edge 0-2 belongs to both triangles but
    // is listed once per end.
    EXPECT_EQ(connectivity_list(4, triangles, 3, nullptr),
              (std::vector<int32_t>{5, 9, 12, 16, 19, 0, 1, 2, 3, 1, 0, 2, 2, 0, 1, 3, 3, 0, 2}));
    const std::vector<int32_t> tetra = {0, 1, 2, 3};
    std::vector<int32_t> c = connectivity_list(4, tetra, 4, nullptr);
    EXPECT_EQ(c[0], 5);
    EXPECT_EQ(std::vector<int32_t>(c.begin() + 5, c.begin() + 9), (std::vector<int32_t>{0, 1, 2, 3}));
    // Each of the four points lists itself and the other three.
    EXPECT_EQ(c.size(), 5u + 16u);
    // Planar points reorder by angle around the neighbours' centroid; two neighbours stay.
    const double points[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    c = connectivity_list(4, triangles, 3, points);
    // Around the centroid (2/3, 2/3), points 1, 2 and 3 lie at about -63, 45 and 153 degrees, so
    // ascending angle gives 1, 2, 3.
    EXPECT_EQ(std::vector<int32_t>(c.begin() + 5, c.begin() + 9), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<int32_t>(c.begin() + 9, c.begin() + 12), (std::vector<int32_t>{1, 0, 2}));
}

}  // namespace
}  // namespace tl::test
