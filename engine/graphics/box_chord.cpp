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

namespace {

// A corner of the polygon being cut, with the side of the given polygon that the edge leaving it
// lies on: -1 when that edge runs along a side of the box (exactly level or upright then).
struct s_corner {
    double x, y, z;
    int64_t side;
};

}  // namespace

void box_polygon(const s_box& box, int64_t n, const double* x, const double* y, const double* z, s_box_polygon& out) {
    std::vector<s_corner> corners, cut;
    for (int64_t i = 0; i < n; ++i) corners.push_back({x[i], y[i], z[i], i});
    // The box's sides in turn, those across x first: the edges along them are then only cut by
    // the sides across y, upright edges by level sides.
    const struct {
        int axis;
        double bound;
        bool lower;
    } sides[4] = {{0, box.x_lo, true}, {0, box.x_hi, false}, {1, box.y_lo, true}, {1, box.y_hi, false}};
    for (const auto& side : sides) {
        if (corners.size() < 3) break;
        auto inside = [&](const s_corner& c) {
            const double v = side.axis == 0 ? c.x : c.y;
            return side.lower ? v >= side.bound : v <= side.bound;
        };
        // Where the edge from p to q crosses the side's line: from the line of the given side
        // the edge lies on, or the corner of the box for an edge along it.
        auto crossing = [&](const s_corner& p, const s_corner& q) {
            s_corner c = p;
            (side.axis == 0 ? c.x : c.y) = side.bound;
            if (p.side < 0) return c;
            const int64_t i = p.side, j = (i + 1) % n;
            if (side.axis == 0) c.y = x[i] != x[j] ? line_y_at(x[i], y[i], x[j], y[j], side.bound) : p.y;
            else c.x = y[i] != y[j] ? line_y_at(y[i], x[i], y[j], x[j], side.bound) : p.x;
            const double span = side.axis == 0 ? q.x - p.x : q.y - p.y;
            const double t = span != 0 ? (side.bound - (side.axis == 0 ? p.x : p.y)) / span : 0;
            c.z = p.z == q.z ? p.z : p.z + t * (q.z - p.z);
            return c;
        };
        cut.clear();
        const size_t m = corners.size();
        for (size_t k = 0; k < m; ++k) {
            const s_corner& p = corners[(k + m - 1) % m];
            const s_corner& c = corners[k];
            if (inside(c)) {
                if (!inside(p)) cut.push_back(crossing(p, c));
                cut.push_back(c);
            } else if (inside(p)) {
                s_corner leaving = crossing(p, c);
                leaving.side = -1;  // on along the box to where the polygon comes back in
                cut.push_back(leaving);
            }
        }
        std::swap(corners, cut);
    }
    out.x.clear(), out.y.clear(), out.z.clear();
    if (corners.size() < 3) return;
    for (const s_corner& c : corners) out.x.push_back(c.x), out.y.push_back(c.y), out.z.push_back(c.z);
}

}  // namespace tl
