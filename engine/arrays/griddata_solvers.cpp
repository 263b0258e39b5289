#include "arrays/griddata_solvers.h"

#include "core/error.h"

#include <cmath>

namespace tl {

double s_griddata_invdist::value(double x, double y) const {
    const bool plain = power == 2.0 && smooth == 0.0;
    double weighted = 0, weights = 0;
    for (int64_t i = 0; i < p.n; ++i) {
        const double dx = p.xi(i) - x;
        const double dy = p.yi(i) - y;
        const double d2 = dx * dx + dy * dy;
        const double w = plain ? d2 : std::pow(std::sqrt(d2) + smooth, power);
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
        for (int j = 0; j < 3; ++j)
            if (uint64_t(uint32_t(k[j])) >= uint64_t(p.n)) raise_error(E_RANGE);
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
        return l0 * p.f[k[0]] + l1 * p.f[k[1]] + l2 * p.f[k[2]];
    }
    return missing;
}

}  // namespace tl
