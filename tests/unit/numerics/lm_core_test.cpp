/*
 * Fits a two-parameter exponential to twelve exact samples and checks where the fitter ends and
 * which code it returns. A c_exp_fit holds the samples; its inherited fit calls back into evaluate
 * for residuals and, on request, derivatives, then writes the parameters into p in place and the
 * statistics into an s_mpfit_result. Because the data carry no noise, the true parameters are
 * known and the best chi-square is practically zero. The vector norm is checked on its own with
 * values whose squares leave the double range.
 */
#include "numerics/lm_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tl {
namespace {

// Deviates y - p0 exp(p1 x) on exact data from p = (2, -0.7); analytic derivatives on request.
class c_exp_fit final : public c_mpfit {
public:
    // Twelve samples are the upper limit for the m given to fit, because evaluate indexes both
    // vectors up to m - 1 without a check.
    std::vector<double> x, y;
    // Takes effect only when evaluate receives a column for the first parameter, so a fit on
    // numeric derivatives never sees the NaN.
    bool nan_derivative = false;
    int calls = 0;

    c_exp_fit() {
        for (int i = 0; i < 12; ++i) {
            x.push_back(0.25 * i);
            y.push_back(2 * std::exp(-0.7 * 0.25 * i));
        }
    }
    int evaluate(int m, int, const double* p, double* f, double** d, void*) override {
        ++calls;
        for (int i = 0; i < m; ++i) {
            const double e = std::exp(p[1] * x[size_t(i)]);
            // The residual is data minus model, which is why both derivative columns below carry a
            // minus sign.
            f[i] = y[size_t(i)] - p[0] * e;
            // The array d and each of its columns may be null separately, so one parameter can be
            // differentiated analytically while the other is not.
            if (d && d[0]) d[0][i] = nan_derivative ? std::numeric_limits<double>::quiet_NaN() : -e;
            if (d && d[1]) d[1][i] = -p[0] * x[size_t(i)] * e;
        }
        return 0;
    }
};

TEST(LmCore, EuclidNormAvoidsOverflowAndUnderflow) {
    // The square of 1e200 would be 1e400, beyond the largest double of about 1.8e308, so a plain
    // sum of squares would give infinity.
    const double big[] = {1e200, 1e-200};
    EXPECT_DOUBLE_EQ(euclid_norm(2, big), 1e200);
    const double zeros[] = {0, 0, 0};
    EXPECT_EQ(euclid_norm(3, zeros), 0);
    // The squares, 9e-320 and 1.6e-319, are subnormal and keep only a few digits. Dividing by the
    // expected 5e-160 turns the tolerance into a relative one.
    const double tiny[] = {3e-160, 4e-160};
    EXPECT_NEAR(euclid_norm(2, tiny) / 5e-160, 1, 1e-14);
    const double plain[] = {3, 4};
    EXPECT_DOUBLE_EQ(euclid_norm(2, plain), 5);
}

TEST(LmCore, ConvergesToTheTruthWithNumericAndAnalyticDerivatives) {
    // Side 3 makes the fitter use the derivatives from evaluate; the other values leave it to
    // difference the residuals.
    for (int side : {0, 1, -1, 2, 3}) {
        c_exp_fit f;
        double p[] = {1, -0.3};
        s_mpfit_param params[2];
        params[0].diff_side = params[1].diff_side = side;
        // The caller owns these buffers and they must outlive the fit: one error per parameter and
        // a 2 by 2 covariance.
        std::vector<double> errors(2), covariance(4);
        s_mpfit_result r;
        r.param_errors = errors.data();
        r.covariance = covariance.data();
        const int code = f.fit(12, 2, p, params, nullptr, nullptr, &r);
        // Codes 1 to 4 report convergence. Code 5, the iteration limit, would mean that the fit
        // stopped early.
        EXPECT_GE(code, 1) << side;
        EXPECT_LE(code, 4) << side;
        EXPECT_NEAR(p[0], 2, 1e-6) << side;
        EXPECT_NEAR(p[1], -0.7, 1e-6) << side;
        EXPECT_EQ(r.status_code, code);
        EXPECT_EQ(r.n_free, 2);
        EXPECT_EQ(r.n_points, 12);
        EXPECT_STREQ(r.version_text, "1.3");
        EXPECT_LT(r.best_chisq, 1e-12);
        EXPECT_GT(r.start_chisq, r.best_chisq);
        EXPECT_DOUBLE_EQ(covariance[1], covariance[2]);
    }
}

TEST(LmCore, AProblemAtItsMinimumStopsAtTheFirstGradientTest) {
    c_exp_fit f;
    // Starting on the true parameters makes the residuals vanish, so the gradient test is met in
    // the first iteration.
    double p[] = {2, -0.7};
    s_mpfit_result r;
    EXPECT_EQ(f.fit(12, 2, p, nullptr, nullptr, nullptr, &r), 4);
    EXPECT_EQ(r.iterations, 1);
}

TEST(LmCore, TerminationCodesOfTheChecksAndLimits) {
    struct s_case {
        const char* what;
        int m;
        int npar;
        double start0;
        bool fix_both;
        bool low_above_start;
        bool equal_bounds;
        int max_iter;
        bool nan;
        int expected;
    };
    const s_case cases[] = {
        {"no iterations", 12, 2, 1, false, false, false, -1, false, 5},
        {"start outside bounds", 12, 2, 1, false, true, false, 0, false, -21},
        {"equal bounds on a free parameter", 12, 2, 1, false, false, true, 0, false, -22},
        {"fewer points than free parameters", 1, 2, 1, false, false, false, 0, false, -24},
        {"no free parameter", 12, 2, 1, true, false, false, 0, false, -19},
        {"no points", 0, 2, 1, false, false, false, 0, false, -18},
        {"non-finite Jacobian", 12, 2, 1, false, false, false, 0, true, -16},
    };
    for (const s_case& c : cases) {
        c_exp_fit f;
        f.nan_derivative = c.nan;
        double p[] = {c.start0, -0.3};
        s_mpfit_param params[2];
        // Analytic derivatives are chosen for each row so that nan_derivative can reach the
        // Jacobian.
        params[0].diff_side = params[1].diff_side = 3;
        if (c.fix_both) params[0].is_fixed = params[1].is_fixed = 1;
        if (c.low_above_start) params[0].has_low = 1, params[0].low = 5;
        // Both bounds equal the start value 1, so the start is not outside them and only the check
        // for equal bounds can fail.
        if (c.equal_bounds) params[0].has_low = params[0].has_high = 1, params[0].low = params[0].high = 1;
        s_mpfit_config config;
        config.max_iter = c.max_iter;
        config.finite_check = 1;
        EXPECT_EQ(f.fit(c.m, c.npar, p, params, &config, nullptr, nullptr), c.expected) << c.what;
    }
}

TEST(LmCore, ABoundStopsTheParameterExactlyOnIt) {
    c_exp_fit f;
    double p[] = {1, -0.3};
    s_mpfit_param params[2];
    params[0].has_high = 1;
    // The bound lies between the start 1 and the unconstrained optimum 2, so the fit is driven
    // against it. The comparison below is exact because the parameter must be put on the bound,
    // not merely near it.
    params[0].high = 1.5;
    s_mpfit_result r;
    const int code = f.fit(12, 2, p, params, nullptr, nullptr, &r);
    EXPECT_GT(code, 0);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(r.n_pegged, 1);
}

}  // namespace
}  // namespace tl
