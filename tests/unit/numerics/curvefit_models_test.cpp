/*
 * Checks curvefit_model against values and derivatives worked out by hand. Each test wraps plain
 * vectors as DOUBLE cells, calls the model by number, and compares what it writes to caller-owned
 * buffers.
 */
#include "numerics/curvefit_models.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tl {
namespace {

// A DOUBLE vector viewing numbers the test owns.
struct s_vector {
    // The cell points into this vector's storage, so numbers must not be resized while the cell is
    // in use.
    std::vector<double> numbers;
    c_data cell;
    explicit s_vector(const std::vector<double>& v) : numbers(v) {
        cell.set_external_view(DOUBLE, 0, nullptr, int64_t(numbers.size()), numbers.data());
    }
    // The destructor body runs before the members go, so the view is dropped while its storage
    // still exists.
    ~s_vector() { cell.undef(); }
};

struct s_case {
    int32_t model;
    std::vector<double> a;
    double x;
    double value;
    std::vector<double> derivatives;
};

TEST(CurvefitModel, ValuesAndDerivativesAtOnePoint) {
    const double l2 = std::log(2.0);
    // Row one is 2 * 3^2 + 1 = 19, with derivatives 3^2 = 9, 2 * 2 * 3 = 12 and 1. The last row
    // has a zero third parameter: only the constant 5 remains, and only its derivative is nonzero.
    const s_case cases[] = {
        {0, {2, 3, 1}, 2, 19, {9, 12, 1}},
        {1, {2, 3, 1}, 2, 17, {8, 2 * l2 * 8, 1}},
        {2, {1, 2, 3, 4}, 1, 12, {8, 1 * 3 * 1 * 4, 1 * l2 * 8, 1}},
        {3, {1, 1}, 1, 0.5, {-0.25, -0.25}},
        {4, {1, 2, 2}, 1, 0.25, {2 * -0.0625, 1 * 1 * 1 * -0.0625, -0.0625}},
        {5, {1, 2, 3}, 10, 6, {1, 1, 1}},
        {6, {1, 0, -2}, 0, 1, {1, 0, 0}},
        {6, {2, 1, 1, 5, 3, 4}, 1, 2 + 5 + 3 + 4, {1, 0, 0, 1, 1, 1}},
        {6, {3, 1, 0, 5}, 2, 5, {0, 0, 0, 1}},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(curvefit_model_names[c.model]);
        s_vector x({c.x});
        s_vector a(c.a);
        double value = NAN;
        // NaN equals nothing, so a derivative left unwritten fails the comparison.
        std::vector<double> d(c.derivatives.size(), NAN);
        curvefit_model(c.model, x.cell, a.cell, &value, d.data());
        EXPECT_DOUBLE_EQ(value, c.value);
        for (size_t k = 0; k < d.size(); ++k) EXPECT_DOUBLE_EQ(d[k], c.derivatives[k]) << "parameter " << k;
    }
}

TEST(CurvefitModel, DerivativeBlocksPerParameterAndNoDerivatives) {
    s_vector x({0, 1, 2});
    s_vector a({2, 3, 1});
    double values[3];
    // Three points for each of three parameters: 1, 3, 9 are 3^x at x = 0, 1, 2, then come the
    // next parameter's three.
    double d[9];
    curvefit_model(0, x.cell, a.cell, values, d);
    const double expected_values[] = {3, 7, 19};
    const double expected_d[] = {1, 3, 9, 0, 2, 12, 1, 1, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i], expected_values[i]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d[i], expected_d[i]) << i;
    double again[3] = {};
    curvefit_model(0, x.cell, a.cell, again, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again[i], expected_values[i]);
}

TEST(CurvefitModel, CallersParametersAreLeftAlone) {
    s_vector x({0});
    s_vector a({1, 0, -2});
    double value;
    curvefit_model(6, x.cell, a.cell, &value, nullptr);
    EXPECT_EQ(a.numbers[2], -2);
}

TEST(CurvefitModel, UnknownModelNeverHappens) {
    s_vector x({0});
    s_vector a({1});
    double value;
    try {
        // The table above uses models 0 to 6, so 7 is one past them.
        curvefit_model(7, x.cell, a.cell, &value, nullptr);
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NEVER);
    }
}

}  // namespace
}  // namespace tl
