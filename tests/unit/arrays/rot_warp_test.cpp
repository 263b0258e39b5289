/*
 * Checks the coefficients that rot_warp derives from a frame of image, angle, magnification and
 * centre, and the errors it raises for bad arguments. The p values give the input column and the q
 * values the input row for an output position (x, y): entry 0 is the constant, entry 1 goes with y
 * and entry 2 with x.
 */
#include "arrays/rot_warp.h"

#include "arrays/routine_frame_util.h"

#include <gtest/gtest.h>

namespace tl::test {
namespace {

using RotWarp = ArrayRoutineTest;

struct s_rot_case {
    double angle;
    double mag;
    double p[4];
    double q[4];
};

// A 3 x 3 image turned about its centre (1, 1).
TEST_F(RotWarp, CoefficientsOfTurnsAndMagnification) {
    // At 90 degrees the input column is 2 - y and the row is x, which leaves (1, 1) in place.
    // Magnification 2 gives 0.5 + 0.5 * x, so output 0 samples 0.5. Angles of 360 and 450 must act
    // as 0 and 90.
    const s_rot_case cases[] = {
        {0, 1, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {360, 1, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {-360, 1, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {90, 1, {2, -1, 0, 0}, {0, 0, 1, 0}},
        {450, 1, {2, -1, 0, 0}, {0, 0, 1, 0}},
        {0, 2, {0.5, 0, 0.5, 0}, {0.5, 0.5, 0, 0}},
    };
    for (const s_rot_case& c : cases) {
        SCOPED_TRACE(c.angle);
        s_test_frame f(4);
        c_data& image = f.cell();
        image.make_matrix(FLOAT, 3, 3, false);
        f.add(image);
        c_data& angle = f.cell();
        angle.set_double(c.angle);
        f.add(angle);
        c_data& mag = f.cell();
        mag.set_double(c.mag);
        f.add(mag);
        const s_rot_warp w = rot_warp(f.frame());
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(w.p[i], c.p[i], 1e-12) << "P" << i;
            EXPECT_NEAR(w.q[i], c.q[i], 1e-12) << "Q" << i;
        }
        EXPECT_EQ(w.interpolate, 0);
    }
}

TEST_F(RotWarp, PivotKeepsTheTurningPointInPlace) {
    s_test_frame f(4);
    c_data& image = f.cell();
    image.make_matrix(FLOAT, 4, 3, false);
    f.add(image);
    for (double v : {30.0, 1.0, 0.0, 0.0}) {
        // References from cell() stay valid while more are added, because a deque does not move
        // its elements on emplace_back.
        c_data& c = f.cell();
        c.set_double(v);
        f.add(c);
    }
    f.keyword_long(ROT_KW_PIVOT, 1);
    f.keyword_long(ROT_KW_INTERP, 1);
    const s_rot_warp w = rot_warp(f.frame());
    EXPECT_NEAR(w.p[0], 0, 1e-12);  // output (0, 0) samples input (0, 0)
    EXPECT_NEAR(w.q[0], 0, 1e-12);
    EXPECT_EQ(w.interpolate, 1);
}

TEST_F(RotWarp, ArgumentErrors) {
    struct s_error_case {
        const char* what;
        int32_t code;
    };
    // The number picks the one bad argument and is also the row in cases, so both orders must
    // agree. From 2 on the image is a proper matrix, so the error has to come from the angle.
    auto run = [](int which) {
        s_test_frame f(4);
        c_data& image = f.cell();
        if (which == 0) image.make_vector(FLOAT, 3, false);
        else if (which == 1) image.set_double(1);
        else image.make_matrix(FLOAT, 3, 3, false);
        f.add(image);
        c_data& angle = f.cell();
        if (which == 2) angle.make_vector(DOUBLE, 2, false);
        else if (which == 3) angle.set_string_cstr("90");
        else if (which == 4) angle.undef();
        else angle.set_double(1);
        f.add(angle);
        return raised([&] { rot_warp(f.frame()); }).code;
    };
    const s_error_case cases[] = {{"vector", E_DIMFEW}, {"scalar", E_ARRAY}, {"two angles", E_SCALAR},
                                  {"text angle", E_NUM}, {"undefined angle", E_UNDEF}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run(i), cases[i].code) << cases[i].what;
}

}  // namespace
}  // namespace tl::test
