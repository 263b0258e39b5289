/*
 * Holds the arithmetic of the interpolation methods. Inverse distance and nearest neighbor work
 * straight from the points in value(); the others need prepare() once beforehand, which fills coef
 * by a formula per triangle or by solving a dense linear system. Minimum curvature and polynomial
 * regression also expect points already passed through griddata_normalize, whose record they use
 * in value() to map the position in and the value back out.
 */
#include "arrays/griddata_solvers.h"

#include "core/error.h"
#include "exec/routine_name_scope.h"
#include "numerics/matrix_factoring.h"

#include <algorithm>

#include <cmath>

namespace tl {

double s_griddata_invdist::value(double x, double y) const {
    // With power 2 and no smoothing the weight is the squared distance itself, which saves sqrt
    // and pow.
    const bool plain = power == 2.0 && smooth == 0.0;
    double weighted = 0, weights = 0;
    for (int64_t i = 0; i < p.n; ++i) {
        const double dx = p.xi(i) - x;
        const double dy = p.yi(i) - y;
        const double d2 = dx * dx + dy * dy;
        const double w = plain ? d2 : std::pow(std::sqrt(d2) + smooth, power);
        // The position lies on a data point: its value is returned, and the divisions by w below
        // are avoided. Otherwise, values 10 and 20 at distances 1 and 2 give (10 + 20/4) / (1 +
        // 1/4) = 12 with power 2.
        if (w == 0) return p.f[i];
        weighted += p.f[i] / w;
        weights += 1.0 / w;
    }
    return weighted / weights;
}

double s_griddata_nearest::value(double x, double y) const {
    double best = 0;
    double nearest = 0;
    for (int64_t i = 0; i < p.n; ++i) {
        const double dx = p.xi(i) - x;
        const double dy = p.yi(i) - y;
        const double d2 = dx * dx + dy * dy;
        // The strict comparison keeps the earliest point on a tie.
        if (i == 0 || d2 < best) {
            best = d2;
            nearest = p.f[i];
            if (d2 == 0) break;
        }
    }
    return nearest;
}

void s_griddata_linear::prepare() {
    const size_t count = triangles.size() / 3;
    coef.assign(count * 4, 0.0);
    for (size_t t = 0; t < count; ++t) {
        const int32_t* k = &triangles[3 * t];
        // Checked before the indices are used. The unsigned cast turns -1 into 4294967295, so one
        // comparison catches negative indices as well.
        for (int j = 0; j < 3; ++j)
            if (uint64_t(uint32_t(k[j])) >= uint64_t(p.n)) raise_error_text(E_RANGE, "TRIANGLES");
        const double x0 = p.xi(k[0]), y0 = p.yi(k[0]);
        const double x1 = p.xi(k[1]), y1 = p.yi(k[1]);
        const double x2 = p.xi(k[2]), y2 = p.yi(k[2]);
        const double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
        double* c = &coef[4 * t];
        if (det == 0) {
            // A flat triangle contains no point.
            c[0] = c[1] = c[2] = c[3] = NAN;
            continue;
        }
        // c gives the weights of corners 0 and 1 from the offset to corner 2. For corners (0,0),
        // (1,0), (0,1) it is {-1, -1, 1, 0}, and the position (0.25, 0.25) gets the weights 0.5,
        // 0.25 and 0.25.
        c[0] = (y1 - y2) / det;
        c[1] = (x2 - x1) / det;
        c[2] = (y2 - y0) / det;
        c[3] = (x0 - x2) / det;
    }
}

namespace {
// Outside [0, 1]; a comparison with NaN does not count as outside.
bool outside_unit(double v) { return v < 0.0 || v > 1.0; }
}  // namespace

double s_griddata_linear::value(double x, double y) const {
    const size_t count = triangles.size() / 3;
    for (size_t t = 0; t < count; ++t) {
        const double* c = &coef[4 * t];
        // Flat triangles must be skipped here, because outside_unit lets NaN through.
        if (std::isnan(c[0])) continue;
        const int32_t* k = &triangles[3 * t];
        const double u = x - p.xi(k[2]);
        const double v = y - p.yi(k[2]);
        const double l0 = c[0] * u + c[1] * v;
        if (outside_unit(l0)) continue;
        const double l1 = c[2] * u + c[3] * v;
        if (outside_unit(l1)) continue;
        const double l2 = 1.0 - l0 - l1;
        if (outside_unit(l2)) continue;
        // The first triangle that holds the position wins. Edges count as inside, so a shared edge
        // belongs to the earlier one.
        return l0 * p.f[k[0]] + l1 * p.f[k[1]] + l2 * p.f[k[2]];
    }
    return missing;
}

}  // namespace tl

namespace tl {

namespace {

void bounds(int64_t n, int64_t stride, const double* v, double& lo, double& hi) {
    lo = INFINITY;
    hi = -INFINITY;
    for (int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, v[i * stride]);
        hi = std::max(hi, v[i * stride]);
    }
}

double squared_distance(const s_griddata_points& p, int64_t i, double x, double y) {
    const double dx = p.xi(i) - x;
    const double dy = p.yi(i) - y;
    return dx * dx + dy * dy;
}

// A failed factorisation is reported as the factorising routine's LAPACK error.
void check_solved(c_arg& arg, int32_t status) {
    if (status == 0) return;
    c_routine_name_scope naming(arg, "SF_LA_LUDC");
    raise_error_number(E_LAPACK, status);
}

double kernel_k(double e) {
    // log(0) would make the product NaN at a data point; the floor gives about -4.6e-19 instead.
    if (e < 1e-20) e = 1e-20;
    return e * std::log(e);
}

}  // namespace

void griddata_normalize(int64_t n, int64_t stride, double* x, double* y, double* f, double record[6]) {
    double xmin, xmax, ymin, ymax, fmin, fmax;
    bounds(n, stride, x, xmin, xmax);
    bounds(n, stride, y, ymin, ymax);
    bounds(n, 1, f, fmin, fmax);
    // One scale for both axes keeps distances in proportion: x over 0 to 10 and y over 0 to 5
    // become 0 to 1 and 0 to 0.5.
    const double s = std::max(xmax - xmin, ymax - ymin);
    const double frange = fmax - fmin;
    const double sd = s == 0 ? 1.0 : s;
    const double fd = frange == 0 ? 1.0 : frange;
    for (int64_t i = 0; i < n; ++i) {
        x[i * stride] = (x[i * stride] - xmin) / sd;
        y[i * stride] = (y[i * stride] - ymin) / sd;
        f[i] = (f[i] - fmin) / fd;
    }
    record[0] = xmin;
    record[1] = s;
    record[2] = ymin;
    record[3] = s;
    record[4] = fmin;
    record[5] = frange;
}

void s_griddata_kriging::prepare(c_arg& arg) {
    const int64_t n = p.n;
    // A range not given is derived before the matrix is built, since the matrix and value() both
    // use it. A 3 by 4 box with 25 points gives 5 * sqrt(25 / 25) = 5.
    if (range <= 0) {
        double xmin, xmax, ymin, ymax;
        bounds(n, p.stride, p.x, xmin, xmax);
        bounds(n, p.stride, p.y, ymin, ymax);
        range = 5 * std::sqrt(((xmax - xmin) * (xmax - xmin) + (ymax - ymin) * (ymax - ymin)) / double(n));
    }
    // One extra row and column of ones, with 0 on the right-hand side, adds the unknown mean and
    // forces the weights to sum to 0.
    const int64_t m = n + 1;
    std::vector<double> a(static_cast<size_t>(m * m));
    auto at = [&](int64_t r, int64_t c) -> double& { return a[size_t(r + c * m)]; };
    for (int64_t i = 0; i < n; ++i) {
        at(i, i) = model(0.0, sill, range);
        for (int64_t j = i + 1; j < n; ++j) at(i, j) = at(j, i) = model(std::sqrt(squared_distance(p, j, p.xi(i), p.yi(i))), sill, range);
        at(i, n) = at(n, i) = 1.0;
    }
    at(n, n) = 0.0;
    coef.assign(p.f, p.f + n);
    coef.push_back(0.0);
    check_solved(arg, lu_solve_in_place(a.data(), m, coef.data()));
}

double s_griddata_kriging::value(double x, double y) const {
    double sum = coef[size_t(p.n)];
    for (int64_t i = 0; i < p.n; ++i) {
        const double d = std::sqrt(squared_distance(p, i, x, y));
        if (d < range) sum += coef[size_t(i)] * model(d, sill, range);
    }
    return sum;
}

void s_griddata_rbf::prepare(c_arg& arg) {
    const int64_t n = p.n;
    std::vector<double> a(static_cast<size_t>(n * n));
    for (int64_t i = 0; i < n; ++i) {
        // The diagonal is distance 0 plus smooth; value() must add the same smooth for the weights
        // to fit.
        a[size_t(i + i * n)] = basis(smooth);
        for (int64_t j = i + 1; j < n; ++j)
            a[size_t(i + j * n)] = a[size_t(j + i * n)] = basis(squared_distance(p, j, p.xi(i), p.yi(i)) + smooth);
    }
    coef.assign(p.f, p.f + n);
    check_solved(arg, lu_solve_in_place(a.data(), n, coef.data()));
}

double s_griddata_rbf::value(double x, double y) const {
    double sum = 0;
    for (int64_t i = 0; i < p.n; ++i) sum += coef[size_t(i)] * basis(squared_distance(p, i, x, y) + smooth);
    return sum;
}

void s_griddata_min_curv::prepare(c_arg& arg) {
    const int64_t n = p.n;
    // The unknowns are a plane's three terms followed by n kernel weights. The last three rows
    // require the weights, and their products with x and y, to sum to 0.
    const int64_t m = n + 3;
    std::vector<double> a(static_cast<size_t>(m * m), 0.0);
    auto at = [&](int64_t r, int64_t c) -> double& { return a[size_t(r + c * m)]; };
    for (int64_t i = 0; i < n; ++i) {
        at(i, 0) = 1;
        at(i, 1) = p.xi(i);
        at(i, 2) = p.yi(i);
        for (int64_t j = 0; j < n; ++j)
            if (j != i) at(i, j + 3) = 0.5 * kernel_k(squared_distance(p, j, p.xi(i), p.yi(i)));
        at(n, i + 3) = 1;
        at(n + 1, i + 3) = p.xi(i);
        at(n + 2, i + 3) = p.yi(i);
    }
    coef.assign(p.f, p.f + n);
    coef.insert(coef.end(), 3, 0.0);
    check_solved(arg, lu_solve_in_place(a.data(), m, coef.data()));
    // The matrix used half the kernel and value() uses the whole one, so the weights are halved
    // here; the three plane terms stay.
    for (int64_t i = 3; i < m; ++i) coef[size_t(i)] *= 0.5;
}

double s_griddata_min_curv::value(double x, double y) const {
    // Repeats the divisor griddata_normalize used, as the record keeps a zero range as 0.
    const double s = params[1] == 0 ? 1.0 : params[1];
    const double xn = (x - params[0]) / s;
    const double yn = (y - params[2]) / s;
    double c = coef[0] + coef[1] * xn + coef[2] * yn;
    for (int64_t i = 0; i < p.n; ++i) c += coef[size_t(i + 3)] * kernel_k(squared_distance(p, i, xn, yn));
    return params[4] + c * params[5];
}

void s_griddata_pol_regr::prepare(c_arg& arg) {
    const int64_t n = p.n;
    // Term t is x^(t / order1) * y^(t % order1): with order1 = 3 there are 9 terms and t = 5 is x
    // * y^2. value() has to walk the same order.
    const int64_t terms = order1 * order1;
    std::vector<double> a(static_cast<size_t>(n * terms));
    for (int64_t k = 0; k < n; ++k)
        for (int64_t t = 0; t < terms; ++t)
            a[size_t(k + t * n)] = std::pow(p.xi(k), double(t / order1)) * std::pow(p.yi(k), double(t % order1));
    std::vector<double> b(p.f, p.f + n);
    // The solution comes back in b, so it needs room for one value per term: 5 points and 9 terms
    // pad it to 9.
    if (int64_t(b.size()) < terms) b.resize(size_t(terms), 0.0);
    const int32_t status = least_squares_in_place(a.data(), n, terms, b.data());
    if (status != 0) {
        c_routine_name_scope naming(arg, "SF_LA_LEAST_SQUARES");
        raise_error_number(E_LAPACK, status);
    }
    coef.assign(b.begin(), b.begin() + terms);
}

double s_griddata_pol_regr::value(double x, double y) const {
    const double s = params[1] == 0 ? 1.0 : params[1];
    const double xn = (x - params[0]) / s;
    const double yn = (y - params[2]) / s;
    double sum = 0;
    const int64_t terms = order1 * order1;
    for (int64_t t = 0; t < terms; ++t)
        sum += coef[size_t(t)] * std::pow(xn, double(t / order1)) * std::pow(yn, double(t % order1));
    return params[4] + params[5] * sum;
}

}  // namespace tl
