/*
 * Checks what the device base class does by default, using a device that logs the calls reaching
 * its overridden slots. Outlined fills must break down into colour, fill and line calls in a fixed
 * order, and coordinates must pass through scales, matrix and pixel size and back. The job tests
 * rely on the same log: begin and end have to stay paired even when the job's body raises an
 * error.
 */
#include "graphics/device.h"

#include "core/error.h"
#include "graphics/matrix4.h"
#include "graphics/null_device_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl::test {
namespace {

// Records the slots the defaults call.
class c_recording_device final : public c_null_device {
public:
    std::vector<std::string> calls;
    // Six numbers a line, x0 y0 z0 x1 y1 z1, so the values of line k start at index 6k.
    std::vector<double> line_ends;

    // The conversions work with the size less one, so 641 by 513 gives the round factors 640 and
    // 512 used in the expected values.
    c_recording_device() {
        x_size = 641;
        y_size = 513;
    }
    void begin_job() override { calls.push_back("begin"); }
    void end_job() override { calls.push_back("end"); }
    void erase() override { calls.push_back("erase"); }
    void draw_line(double x0, double y0, double z0, double x1, double y1, double z1) override {
        calls.push_back("line");
        line_ends.insert(line_ends.end(), {x0, y0, z0, x1, y1, z1});
    }
    void fill_quad(const double*, const double*, const double*) override { calls.push_back("quad"); }
    void fill_polygon(int64_t n, const double*, const double*, const double*) override {
        calls.push_back("polygon" + std::to_string(n));
    }
    void set_color(int32_t line, int32_t fill) override {
        calls.push_back("color " + std::to_string(line) + " " + std::to_string(fill));
    }
};

TEST(DeviceSlots, FillOutlinedFillsThenOutlinesEachEdgeWithItsZ) {
    const double x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1}, z[4] = {0.1, 0.2, 0.3, 0.4};
    c_recording_device quad;
    quad.fill_outlined(4, x, y, z, 5, 7);
    // Four corners go to fill_quad, other counts to fill_polygon. Each set_color names one colour
    // and passes -1 for the other, and the outline comes last so that the fill does not cover it.
    EXPECT_EQ(quad.calls, (std::vector<std::string>{"color -1 5", "quad", "color 7 -1", "line", "line", "line", "line"}));
    ASSERT_EQ(quad.line_ends.size(), 24u);
    EXPECT_EQ(quad.line_ends[18 + 2], 0.4);  // edge 3-0 starts at vertex 3
    EXPECT_EQ(quad.line_ends[18 + 5], 0.1);
    c_recording_device triangle;
    triangle.fill_outlined(3, x, y, z, 5, 7);
    EXPECT_EQ(triangle.calls,
              (std::vector<std::string>{"color -1 5", "polygon3", "color 7 -1", "line", "line", "line"}));
}

TEST(DeviceSlots, FillOutlinedTakesACellCutToMoreCorners) {
    const double x[6] = {0, 1, 2, 2, 1, 0}, y[6] = {0, 0, 1, 2, 2, 1}, z[6] = {1, 2, 3, 4, 5, 6};
    c_recording_device cut;
    cut.fill_outlined(6, x, y, z, 5, 7);
    EXPECT_EQ(cut.calls, (std::vector<std::string>{"color -1 5", "polygon6", "color 7 -1", "line", "line", "line",
                                                   "line", "line", "line"}));
    ASSERT_EQ(cut.line_ends.size(), 36u);
    EXPECT_EQ(cut.line_ends[30 + 2], 6);  // the last edge closes back to vertex 0
    EXPECT_EQ(cut.line_ends[30 + 5], 1);
}

TEST(DeviceSlots, ConversionsThroughScalesTransformAndPixels) {
    c_recording_device d;
    d.scales[0].set(0, 10, 20, 0, 1);  // data 10..20 on normal 0..1
    d.scales[1].set(1, 1, 100, 0, 1);  // logarithmic
    double x = 15, y = 10, z = 0;
    d.data_to_device(x, y, z);
    // 15 is halfway from 10 to 20, so x is 320.499. On the logarithmic axis 10 is halfway from 1
    // to 100, so y is 256.499.
    EXPECT_DOUBLE_EQ(x, 640 * 0.5 + 0.499);
    EXPECT_DOUBLE_EQ(y, 512 * 0.5 + 0.499);
    // Device to normal keeps the 0.499.
    double nx = 0, ny = 0, nz = 0;
    d.device_to_normal(nx, ny, nz);
    EXPECT_EQ(nx, 0.0);
    // With a matrix: the translation acts between normal and device.
    double m[16];
    matrix_identity(m);
    // Element 3 is the x translation, the last entry of the first row.
    m[3] = 0.25;
    d.set_transform(m);
    double tx = 0, ty = 0, tz = 0;
    d.normal_to_device(tx, ty, tz);
    EXPECT_DOUBLE_EQ(tx, 640 * 0.25 + 0.499);
    double bx = tx, by = ty, bz = tz;
    d.device_to_normal(bx, by, bz);
    // The way back divides 160.499 by 640 and takes off the 0.25, so a round trip ends 0.499 / 640
    // above the start instead of at 0.
    EXPECT_NEAR(bx, 0.499 / 640, 1e-15);
    d.set_transform(nullptr);
    EXPECT_EQ(d.transform_active, 0);
}

TEST(DeviceSlots, ADivisorOfZeroIsRaised) {
    c_recording_device d;
    double m[16];
    matrix_identity(m);
    m[15] = 0;  // w = 0 for every point with z = 0
    // The matrix itself is accepted, as this call stands outside the try block; the error comes
    // only when a point is converted.
    d.set_transform(m);
    double x = 0.5, y = 0.5, z = 0;
    try {
        d.data_to_device(x, y, z);
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NEVER);
    }
    // A singular matrix keeps the identity as its inverse.
    for (double v : d.inverse_transform) EXPECT_TRUE(v == 0.0 || v == 1.0);
}

TEST(DeviceSlots, JobErrorsAreKeptAndRaisedAfterTheJobCloses) {
    c_recording_device d;
    try {
        // The error must not skip end_job: the log still shows the pair, the error arrives here
        // afterwards, and error_flag stays set on the job.
        run_device_job(d, [] { raise_error(E_RANGE); });
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_RANGE);
    }
    EXPECT_EQ(d.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(d.job->error_flag, 1);
}

TEST(DeviceSlots, ANestedJobIsRefusedAndTheOuterOneStillCloses) {
    c_recording_device d;
    try {
        // The inner job is turned down before its begin_job, so the log holds a single pair.
        run_device_job(d, [&] { run_device_job(d, [] {}); });
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INVDEVOP);
    }
    EXPECT_EQ(d.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(d.job_depth, 0);
    // With job_depth back at 0 the device accepts a new job, which adds a second begin and end and
    // makes four calls.
    run_device_job(d, [] {});
    EXPECT_EQ(d.calls.size(), 4u);
}

}  // namespace
}  // namespace tl::test
