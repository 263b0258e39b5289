// The non-uniform variates of the executor's random generator.
#include "exec/random_mt.h"

#include "numerics/transcendental_core.h"
#include "numerics/transcendental_tables.h"

#include <cmath>

namespace tl {

namespace {

constexpr double pi = 3.141592653589793;

// log(k!) - Stirling's approximation of it, tabulated below 10.
double stirling_correction(int64_t k) {
    // Arguments must not be negative. From 10 on, the series in 1 / (k + 1) takes over: k = 10
    // gives about 0.00757.
    if (k <= 9) return transcendental_tables::log_factorial_corrections[k];
    const double x = 1.0 / double(k + 1);
    const double x2 = x * x;
    return (1.0 / 12 - (1.0 / 360 - x2 / 1260) * x2) * x;
}

}  // namespace

// The polar method makes two variates per accepted point: one is returned and the other is held
// for the next call, which then draws no uniforms. The float and double versions have separate
// spares and flags, so mixed calls never hand over a value of the other precision.
float c_random_base::normal_f4() {
    if (dist_flags & spare_f4_held) {
        dist_flags &= ~spare_f4_held;
        return spare_normal_f4;
    }
    double w1, w2, s;
    do {
        // Two statements fix the order of the draws; inside one expression it could vary and
        // change the sequence.
        const float u1 = next_float();
        const float u2 = next_float();
        w1 = 2.0 * u1 - 1.0;
        w2 = 2.0 * u2 - 1.0;
        // Points outside the unit circle are redrawn, and so is the centre, where log(s) / s is
        // undefined. For u1 = 0.5 and u2 = 0.75, s is 0.25 and f about 3.33, so 1.665 is returned
        // and 0 is held.
        s = w1 * w1 + w2 * w2;
    } while (s == 0 || s >= 1);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare_normal_f4 = static_cast<float>(w1 * f);
    dist_flags |= spare_f4_held;
    return static_cast<float>(w2 * f);
}

double c_random_base::normal_f8() {
    if (dist_flags & spare_f8_held) {
        dist_flags &= ~spare_f8_held;
        return spare_normal;
    }
    double w1, w2, s;
    do {
        const double u1 = next_double();
        const double u2 = next_double();
        w1 = 2.0 * u1 - 1.0;
        w2 = 2.0 * u2 - 1.0;
        s = w1 * w1 + w2 * w2;
    } while (s == 0 || s >= 1);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare_normal = w1 * f;
    dist_flags |= spare_f8_held;
    return w2 * f;
}

// For p above 0.5 the failures are drawn and subtracted from n, so both helpers receive p of at
// most 0.5: n = 12 and p = 0.75 gives 12 minus a draw with p = 0.25.
double c_random_base::binomial(int32_t n, double p) {
    if (n * p <= 10) return p <= 0.5 ? binomial_inversion(n, p) : n - binomial_inversion(n, 1 - p);
    return p <= 0.5 ? binomial_btrd(n, p) : n - binomial_btrd(n, 1 - p);
}

double c_random_base::binomial_inversion(int32_t n, double p) {
    const double s = p / (1 - p);
    // The probability of 0 successes. The caller's limits keep it at or above about 0.5 to the
    // 20th power, so it does not underflow.
    double r = std::pow(1 - p, n);
    const double a = (n + 1) * s;
    double x = 0;
    double u = next_double();
    while (u > r) {
        u -= r;
        // Moves from P(x) to P(x + 1); the factor equals s * (n - x) / (x + 1). With n = 2, p =
        // 0.5 and u = 0.6, u drops to 0.35 and r rises from 0.25 to 0.5, so the result is 1.
        r *= a / (x + 1) - s;
        x += 1;
    }
    return x;
}

// Hoermann's transformed rejection with decomposition.
double c_random_base::binomial_btrd(int32_t n, double p) {
    const double q = 1 - p;
    const double spq = std::sqrt(n * p * q);
    const double b = 1.15 + 2.53 * spq;
    const double a = -0.0873 + 0.0248 * b + 0.01 * p;
    const double c = n * p + 0.5;
    const double alpha = (2.83 + 5.1 / b) * spq;
    const double vr = 0.92 - 4.2 / b;
    const double urvr = 0.86 * vr;
    const int32_t m = static_cast<int32_t>(std::floor((n + 1) * p));
    const double r = p / q;
    const double nr = (n + 1) * r;
    const double npq = n * p * q;
    for (;;) {
        double v = next_double();
        double u;
        // The bulk of the draws end here, with one uniform and no evaluation of the probability.
        if (v <= urvr) {
            u = v / vr - 0.43;
            return std::floor((2 * a / (0.5 - std::fabs(u)) + b) * u + c);
        }
        if (v >= vr) {
            u = next_double() - 0.5;
        } else {
            // Reuses v to make u, then draws a fresh v for the acceptance test.
            u = v / vr - 0.93;
            u = (u >= 0 ? 0.5 : -0.5) - u;
            v = next_double() * vr;
        }
        const double us = 0.5 - std::fabs(u);
        const double kf = std::floor((2 * a / us + b) * u + c);
        // Checked as a double, before the conversion to an integer, because the transformed value
        // can lie far outside 0 to n.
        if (kf < 0 || kf > n) continue;
        const int64_t k = static_cast<int64_t>(kf);
        v = v * alpha / (a / (us * us) + b);
        const int64_t km = k > m ? k - m : m - k;
        // Near the mode m the ratio P(k) / P(m) is built by recurrence. For n = 100, p = 0.3, m =
        // 30 and k = 31 it is 43.286 / 31 - 0.4286, about 0.968. Below the mode the inverse ratio
        // multiplies v instead, which saves dividing.
        if (km <= 15) {
            double f = 1;
            if (m < k) {
                for (int64_t i = m + 1; i <= k; ++i) f *= nr / double(i) - r;
            } else if (m > k) {
                for (int64_t i = k + 1; i <= m; ++i) v *= nr / double(i) - r;
            }
            if (v <= f) return kf;
            continue;
        }
        const double lv = std::log(v);
        const double kmd = double(km);
        const double rho = (kmd / npq) * (((kmd / 3 + 0.625) * kmd + 1.0 / 6) / npq + 0.5);
        const double t = -kmd * kmd / (2 * npq);
        // Far from the mode a normal approximation with error margin rho settles the clear cases;
        // the costly logarithms below serve just the band between t - rho and t + rho.
        if (lv < t - rho) return kf;
        if (lv > t + rho) continue;
        const double nm = n - m + 1;
        const double nk = n - kf + 1;
        const double h = (m + 0.5) * std::log((m + 1) / (r * nm)) + stirling_correction(m) +
                         stirling_correction(n - m) + (n + 1) * std::log(nm / nk) +
                         (kf + 0.5) * std::log(nk * r / (kf + 1)) - stirling_correction(k) -
                         stirling_correction(n - k);
        if (lv <= h) return kf;
    }
}

// k must be at least 1. Order 1 is the exponential distribution, and a uniform of 0 is redrawn
// because its logarithm is infinite.
double c_random_base::gamma_int(int32_t k) {
    if (k == 1) {
        double u;
        do u = next_double();
        while (u == 0);
        return -std::log(u);
    }
    // Larger orders use rejection from a Cauchy curve centred on the mode, k - 1.
    const double am = k - 1;
    const double s = std::sqrt(2 * am + 1);
    for (;;) {
        const double y = std::tan(pi * next_double());
        const double x = s * y + am;
        // x > 0 is tested first, which protects the logarithm and spares the second uniform for
        // points that are rejected anyway.
        if (x > 0 && next_double() <= (1 + y * y) * std::exp(am * std::log(x / am) - s * y)) return x;
    }
}

// Products of uniforms below 30, Atkinson's logistic rejection from 30 on.
double c_random_base::poisson(double mu) {
    if (mu < 30) {
        const double g = std::exp(-mu);
        // k starts at -1 because the factor that brings the product down to g is not counted. For
        // mu = 1, g is about 0.368; uniforms 0.8, 0.6 and 0.5 give 0.8, 0.48 and 0.24, so the
        // result is 2.
        double k = -1, t = 1;
        do {
            t *= next_double();
            k += 1;
        } while (t > g);
        return k;
    }
    const double c = 0.767 - 3.36 / mu;
    const double beta = pi / std::sqrt(3 * mu);
    const double alpha = beta * mu;
    const double lk = std::log(c) - mu - std::log(beta);
    for (;;) {
        double u;
        // Very small uniforms are redrawn to bound the logarithms. u = 0.5 gives x = mu, the
        // centre of the logistic curve.
        do u = next_double();
        while (u < 1e-8);
        const double x = (alpha - std::log((1 - u) / u)) / beta;
        const double n = std::floor(x + 0.5);
        // Candidates rounding to 0 or below are drawn again, so this branch returns at least 1.
        if (n <= 0) continue;
        double v;
        do v = next_double();
        while (v < 1e-8);
        const double y = alpha - beta * x;
        const double e = 1 + std::exp(y);
        // Compares logarithms, since mu to the power n and n! would overflow for large n;
        // lngamma_f8(n + 1) is log(n!).
        if (y + std::log(v / (e * e)) <= lk + n * std::log(mu) - math_elements::lngamma_f8(n + 1)) return n;
    }
}

}  // namespace tl
