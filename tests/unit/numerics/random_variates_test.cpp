/*
 * Checks random variates against hand-computed pairs, exact end cases and the moments of large
 * samples. Each c_random carries its own stream plus a spare normal deviate for each precision,
 * with dist_flags telling whether the DOUBLE spare is held. Draws change that state, so the order
 * of calls decides the results. Fixed seeds make the statistical checks repeatable.
 */
#include "exec/random_mt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tl {
namespace {

TEST(RandomVariates, TwoNormalsAfterOneSeedingAreOnePolarPair) {
    c_random r;
    r.seed(42);
    const double first = r.normal_f8();
    // The polar method yields two normals at a time. The first call returns one and sets the flag
    // for the other; the second call hands that one out and clears the flag.
    EXPECT_EQ(r.dist_flags & c_random_base::spare_f8_held, c_random_base::spare_f8_held);
    const double second = r.normal_f8();
    EXPECT_EQ(r.dist_flags & c_random_base::spare_f8_held, 0u);

    // The same pair by hand: two uniforms, the polar transform, w2 f first and w1 f as the spare.
    c_random h;
    h.seed(42);
    double w1, w2, s;
    // Points outside the unit circle are drawn again, and so is the origin, where the logarithm
    // and the division by s would fail.
    do {
        // w1 must take the first uniform and w2 the second; swapping them would exchange the
        // returned deviate and the spare.
        w1 = 2 * h.next_double() - 1;
        w2 = 2 * h.next_double() - 1;
        s = w1 * w1 + w2 * w2;
    } while (s == 0 || s >= 1);
    const double f = std::sqrt(-2 * std::log(s) / s);
    EXPECT_EQ(first, w2 * f);
    EXPECT_EQ(second, w1 * f);
}

TEST(RandomVariates, SparesBelongToTheirPrecisionAndSurviveReseeding) {
    c_random r;
    r.seed(1);
    const float a = r.normal_f4();
    (void)a;
    // Seeding restarts the uniform stream but leaves the spare in place. The next normal is
    // therefore this stored value and not a repeat of the first draw.
    const float spare = r.spare_normal_f4;
    r.seed(1);
    EXPECT_EQ(r.normal_f4(), spare);
    // No DOUBLE spare was made by the FLOAT draws.
    EXPECT_EQ(r.dist_flags & c_random_base::spare_f8_held, 0u);
}

TEST(RandomVariates, BinomialAtTheEndsOfTheProbabilityRange) {
    c_random r;
    r.seed(5);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(r.binomial(10, 0.0), 0.0);
        EXPECT_EQ(r.binomial(10, 1.0), 10.0);
    }
}

struct s_moment_case {
    const char* name;
    std::function<double(c_random&)> draw;
    double mean;
    double variance;
};

// Mean and variance of 1e6 draws within 5 standard errors (the variance's error from the
// fourth moment, bounded here by a generous multiple).
TEST(RandomVariates, MeansAndVariancesOfTheDistributions) {
    // The expected moments follow from the parameters: a binomial has n p and n p (1 - p), so 1000
    // and 0.3 give 300 and 210. Poisson and integer gamma have mean and variance equal to their
    // argument.
    const s_moment_case cases[] = {
        {"poisson 50", [](c_random& r) { return r.poisson(50); }, 50, 50},
        {"poisson 12", [](c_random& r) { return r.poisson(12); }, 12, 12},
        {"poisson 3", [](c_random& r) { return r.poisson(3); }, 3, 3},
        {"binomial btrd", [](c_random& r) { return r.binomial(1000, 0.3); }, 300, 210},
        {"binomial btrd high p", [](c_random& r) { return r.binomial(200, 0.9); }, 180, 18},
        {"binomial inversion", [](c_random& r) { return r.binomial(20, 0.25); }, 5, 3.75},
        {"gamma 1", [](c_random& r) { return r.gamma_int(1); }, 1, 1},
        {"gamma 7", [](c_random& r) { return r.gamma_int(7); }, 7, 7},
        {"normal f8", [](c_random& r) { return r.normal_f8(); }, 0, 1},
        {"normal f4", [](c_random& r) { return double(r.normal_f4()); }, 0, 1},
    };
    constexpr int n = 1000000;
    for (const s_moment_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator for each case keeps a spare normal of one case out of the next.
        c_random r;
        r.seed(20261227);
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            const double v = c.draw(r);
            sum += v;
            sum2 += v * v;
        }
        const double mean = sum / n;
        const double variance = sum2 / n - mean * mean;
        // For Poisson 50 this allows 5 * sqrt(50 / 1e6), about 0.035; the variance bound below
        // comes to about 0.43.
        EXPECT_NEAR(mean, c.mean, 5 * std::sqrt(c.variance / n));
        EXPECT_NEAR(variance, c.variance, 5 * c.variance * std::sqrt(3.0 / n));
    }
    // The figure the generator's description gives: Poisson 50 within 1%.
    c_random r;
    r.seed(7);
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double v = r.poisson(50);
        sum += v;
        sum2 += v * v;
    }
    EXPECT_NEAR(sum / n, 50, 0.5);
    EXPECT_NEAR(sum2 / n - (sum / n) * (sum / n), 50, 0.5);
}

TEST(RandomVariates, IntegralVariatesAreIntegers) {
    c_random r;
    r.seed(3);
    for (int i = 0; i < 1000; ++i) {
        const double b = r.binomial(500, 0.4);
        EXPECT_EQ(b, std::floor(b));
        EXPECT_GE(b, 0);
        EXPECT_LE(b, 500);
        const double p = r.poisson(40);
        EXPECT_EQ(p, std::floor(p));
        // A zero is possible in principle, but at mean 40 its probability is exp(-40), about
        // 4e-18.
        EXPECT_GE(p, 1);
    }
}

}  // namespace
}  // namespace tl
