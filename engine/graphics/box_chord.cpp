#include "graphics/box_chord.h"

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

// Error-free transformations: a + b and a * b as a rounded value and the exact rest.
void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

void two_product(double a, double b, double& p, double& e) {
    p = a * b;
    e = std::fma(a, b, -p);
}

// An exact sum of a few doubles, kept as components that do not overlap, smallest first.
class c_exact_sum {
public:
    void add(double v) {
        for (int i = 0; i < n_; ++i) two_sum(v, part_[i], v, part_[i]);
        part_[n_++] = v;
    }
    // The sum rounded, to within a few units in its last place.
    double value() const {
        double s = 0;
        for (int i = 0; i < n_; ++i) s += part_[i];
        return s;
    }

private:
    double part_[8] = {};
    int n_ = 0;
};

}  // namespace

double line_y_at(double x0, double y0, double x1, double y1, double c) {
    // y = (y0 (x1 - c) + y1 (c - x0)) / (x1 - x0), the weights kept exact and the products
    // summed exactly: far ends on both sides of c cancel down to a y near the box. The values are
    // first scaled by a power of 2 to the size of 1 so that no product overflows.
    const double m = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1), std::fabs(c)});
    if (m == 0) return 0;
    const int k = std::ilogb(m);
    x0 = std::scalbn(x0, -k), y0 = std::scalbn(y0, -k), x1 = std::scalbn(x1, -k), y1 = std::scalbn(y1, -k);
    c = std::scalbn(c, -k);
    double a, a_rest, b, b_rest;
    two_sum(c, -x0, a, a_rest);
    two_sum(x1, -c, b, b_rest);
    c_exact_sum sum;
    const double factors[4][2] = {{y0, b}, {y0, b_rest}, {y1, a}, {y1, a_rest}};
    for (const auto& f : factors) {
        double p, e;
        two_product(f[0], f[1], p, e);
        sum.add(p);
        sum.add(e);
    }
    return std::scalbn(sum.value() / (x1 - x0), k);
}

namespace {

// The chord of a line that rises or falls no faster than it runs (0 < |y1 - y0| <= |x1 - x0|):
// the line's x where it crosses the bottom and the top; inside the box it runs between those
// and between the left and the right side. The segment, both of whose ends lie outside and
// which does not lie beyond one side, holds all of that.
bool chord_along_x(const s_box& box, double& x0, double& y0, double& x1, double& y1) {
    const double x_bottom = line_y_at(y0, x0, y1, x1, box.y_lo), x_top = line_y_at(y0, x0, y1, x1, box.y_hi);
    const double x_first = std::min(x_bottom, x_top), x_last = std::max(x_bottom, x_top);
    const double y_first = x_bottom <= x_top ? box.y_lo : box.y_hi, y_last = x_bottom <= x_top ? box.y_hi : box.y_lo;
    if (!(std::max(box.x_lo, x_first) < std::min(box.x_hi, x_last))) return false;
    auto clamp_y = [&](double y) { return std::clamp(y, box.y_lo, box.y_hi); };
    double lo_x = x_first, lo_y = y_first, hi_x = x_last, hi_y = y_last;
    if (x_first < box.x_lo) lo_x = box.x_lo, lo_y = clamp_y(line_y_at(x0, y0, x1, y1, box.x_lo));
    if (x_last > box.x_hi) hi_x = box.x_hi, hi_y = clamp_y(line_y_at(x0, y0, x1, y1, box.x_hi));
    if (x0 < x1) x0 = lo_x, y0 = lo_y, x1 = hi_x, y1 = hi_y;
    else x0 = hi_x, y0 = hi_y, x1 = lo_x, y1 = lo_y;
    return true;
}

}  // namespace

bool box_chord(const s_box& box, double& x0, double& y0, double& x1, double& y1) {
    if ((x0 < box.x_lo && x1 < box.x_lo) || (x0 > box.x_hi && x1 > box.x_hi) || (y0 < box.y_lo && y1 < box.y_lo) ||
        (y0 > box.y_hi && y1 > box.y_hi))
        return false;
    // With both ends outside and not beyond the same side, a segment along an axis lies across
    // the whole box.
    if (x0 == x1) {
        const bool up = y0 < y1;
        y0 = up ? box.y_lo : box.y_hi, y1 = up ? box.y_hi : box.y_lo;
        return box.y_lo < box.y_hi;
    }
    if (y0 == y1) {
        const bool right = x0 < x1;
        x0 = right ? box.x_lo : box.x_hi, x1 = right ? box.x_hi : box.x_lo;
        return box.x_lo < box.x_hi;
    }
    // A steep line is followed along y, so that its crossings with two sides never fall
    // together.
    if (std::fabs(x1 - x0) >= std::fabs(y1 - y0)) return chord_along_x(box, x0, y0, x1, y1);
    const s_box turned{box.y_lo, box.x_lo, box.y_hi, box.x_hi};
    return chord_along_x(turned, y0, x0, y1, x1);
}

}  // namespace tl
