/*
 * Checks the gridding model table by function value, then the order in which positions reach a
 * solver. The table tests call the kriging and radial functions by index, so they depend on the
 * table order. The evaluation tests put in a solver that logs its calls and returns their running
 * number, so the output array shows which call filled an element.
 */
#include "arrays/griddata_eval.h"
#include "arrays/griddata_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace tl {
namespace {

TEST(GriddataModels, KrigingAtUnitDistanceWithRangeTwo) {
    // At distance 1 with scale 1 and range 2 the ratio is 0.5, giving 1 - 0.5, exp(-3 * 0.5),
    // exp(-3 * 0.25) and 1 - 1.5 * 0.5 + 0.5 * 0.125 = 0.3125.
    const double expected[] = {0.5, std::exp(-1.5), std::exp(-0.75), 0.3125};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(griddata_models[k].name);
        ASSERT_NE(griddata_models[k].kriging, nullptr);
        EXPECT_EQ(griddata_models[k].kriging(1.0, 1.0, 2.0), expected[k]);
        EXPECT_EQ(griddata_models[k].kriging(0.0, 3.0, 2.0), 3.0);  // the scale at distance 0
    }
}

TEST(GriddataModels, LinearAndSphericalVanishAtTheRangeAndBeyond) {
    for (int k : {0, 3})
        for (double d : {2.0, 5.0, double(NAN)}) EXPECT_EQ(griddata_models[k].kriging(d, 1.0, 2.0), 0.0);
    for (int k : {1, 2}) EXPECT_GT(griddata_models[k].kriging(2.0, 1.0, 2.0), 0.0);
}

TEST(GriddataModels, RadialBasisFunctions) {
    // The first, third and fourth values are 4 to the powers -0.5, 0.5 and 1.5.
    const double at4[] = {0.5, std::log(4.0), 2.0, 8.0, 4.0 * std::log(4.0)};
    for (int k = 0; k < 5; ++k) {
        const s_griddata_model& m = griddata_models[griddata_first_radial + k];
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.radial, nullptr);
        EXPECT_EQ(m.radial(4.0), at4[k]);
    }
    EXPECT_EQ(griddata_models[4].radial(0.0), INFINITY);
    EXPECT_EQ(griddata_models[5].radial(0.0), -INFINITY);
    EXPECT_EQ(griddata_models[6].radial(0.0), 0.0);
    EXPECT_EQ(griddata_models[7].radial(0.0), 0.0);
    // 0 * log(0) is 0 * -infinity, which is NaN, so an equality check would not work here.
    EXPECT_TRUE(std::isnan(griddata_models[8].radial(0.0)));
}

// Records every position it is asked for and answers with the call number.
struct s_recording_solver : s_griddata {
    mutable std::vector<std::pair<double, double>> calls;
    double value(double x, double y) const override {
        calls.emplace_back(x, y);
        return double(calls.size());
    }
};

TEST(GriddataEval, GridRowsAreWalkedRowByRow) {
    const double xs[] = {10, 11, 12};
    const double ys[] = {20, 21};
    double out[6] = {};
    s_recording_solver s;
    s.x_positions = xs;
    s.y_positions = ys;
    s.output = out;
    s.nx = 3;
    s.grid = 1;
    kernel_args a{};
    a.count = 2;
    a.first = 0;
    // The cast to the base comes first: the integer loses the type, and the address must be that
    // of the s_griddata part.
    a.extra = reinterpret_cast<uint64_t>(static_cast<s_griddata*>(&s));
    griddata_eval_kernel(&a);
    const std::vector<std::pair<double, double>> order = {{10, 20}, {11, 20}, {12, 20},
                                                           {10, 21}, {11, 21}, {12, 21}};
    EXPECT_EQ(s.calls, order);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], i + 1);
}

TEST(GriddataEval, RangesWriteOnlyTheirRowsOrPoints) {
    const double xs[] = {1, 2, 3};
    const double ys[] = {4, 5, 6};
    double out[3] = {-1, -1, -1};
    s_recording_solver s;
    s.x_positions = xs;
    s.y_positions = ys;
    s.output = out;
    // The bounds are inclusive: 1 to 0 is empty, 1 to 1 is the single point (xs[1], ys[1]).
    s.evaluate_range(1, 0);
    EXPECT_TRUE(s.calls.empty());
    s.evaluate_range(1, 1);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0], std::make_pair(2.0, 5.0));
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], -1);
}

}  // namespace
}  // namespace tl
