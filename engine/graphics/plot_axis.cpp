/*
 * Turns a requested data range into the final axis range and tick positions, and also supplies
 * default label text and the geometry of multi-panel pages. The tick step reads the tick count,
 * tick values and style already stored in the axis, so those must be set before it runs. It orders
 * the range low to high, then follows one of three routes: automatic ticks, a chosen count, or
 * values given by the caller. A reversed request is swapped back only at the end. On a logarithmic
 * axis crange holds exponents, while range and tick_values hold data values.
 */
#include "graphics/plot_axis.h"

#include "convert/float_to_int.h"
#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tl {

// A null array resets its slots to zero or empty text. A non-null one is read to full capacity, so
// it must hold max_axis_ticks or max_tick_formats entries whatever n_ticks says.
void s_plot_axis::set_ticks(int32_t n_ticks, int32_t n_minor, double length, int32_t grid, const double* values,
                            const std::string* names, const std::string* formats) {
    ticks = n_ticks;
    minor = n_minor;
    tick_length = tick_length_given = length;
    grid_style = grid;
    for (int32_t i = 0; i < max_axis_ticks; ++i) {
        tick_values[i] = values ? values[i] : 0.0;
        tick_names[i] = names ? names[i] : std::string();
    }
    for (int32_t i = 0; i < max_tick_formats; ++i) tick_formats[i] = formats ? formats[i] : std::string();
}

namespace {

constexpr double tiny = 1e-15;

// Ticks at i * interval for the automatic case (ticks 0).
void automatic_ticks(s_plot_axis& axis, double interval) {
    // One extra tick is placed beyond each end: crange 0 to 10 with interval 2 gives i0 = -1 and
    // i1 = 6, so the ticks run from -2 to 12 and last_tick is 7.
    double i0 = std::floor(axis.crange[0] / interval + tiny) - 1;
    double i1 = std::ceil(axis.crange[1] / interval - tiny) + 1;
    // No count for a range too wide for its interval (NaN): the processor's indefinite value,
    // which leaves the axis without ticks.
    int32_t count = trunc32(std::min<double>(i1 - i0, max_axis_ticks - 1));
    for (int32_t i = 0; i <= count; ++i) {
        double v = (i0 + i) * interval;
        axis.tick_values[i] = axis.log ? std::pow(10.0, v) : v;
    }
    axis.last_tick = count;
}

// Ticks > 1 without tick values: the nice interval leaving the least slack.
void chosen_ticks(s_plot_axis& axis, double lo, double hi) {
    int32_t n = axis.ticks;
    double interval, start, end;
    if (axis.style & AXIS_STYLE_EXACT) {
        interval = (hi - lo) / n;
        start = lo;
        end = hi;
    } else {
        // The larger decimal exponent of the two ends sets the scale. An end of zero counts as
        // exponent 0, because log10(0) is not finite.
        double a = lo == 0 ? 0 : std::floor(std::log10(std::fabs(lo)) + tiny);
        double b = hi == 0 ? 0 : std::floor(std::log10(std::fabs(hi)) + tiny);
        double scale = std::pow(10.0, std::max(a, b));
        double lo_s = lo / scale, hi_s = hi / scale;
        int32_t best = -1;
        double best_slack = 0, best_j = 0, best_k = 0;
        // Keeps the factor that covers the range in at most n intervals with the fewest left over;
        // on a tie the earlier, smaller factor stays. For 0 to 7 with n = 4, factor 1 needs 7
        // intervals and is rejected, while factor 2 needs exactly 4 and gives 0 to 8.
        for (int32_t f = 0; f < static_cast<int32_t>(std::size(nice_intervals)); ++f) {
            double factor = nice_intervals[f].factor;
            double j = std::floor(lo_s / factor), k = std::ceil(hi_s / factor);
            if (k - j <= n && k != j) {
                double slack = n - (k - j);
                if (best < 0 || slack < best_slack) {
                    best = f;
                    best_slack = slack;
                    best_j = j;
                    best_k = k;
                }
            }
        }
        if (best < 0) {  // no factor fits: fall back to equal parts of the range
            interval = (hi - lo) / n;
            start = lo;
            end = hi;
        } else {
            interval = nice_intervals[best].factor * scale;
            start = best_j * interval;
            end = best_k * interval;
            axis.minor = nice_intervals[best].minor;
            // Spare intervals are shared between both ends and an odd one goes to the start, so
            // exactly n intervals remain. For 0 to 5 with n = 8, factor 1 leaves 3 spare and the
            // ticks run from -2 to 6.
            int64_t slack = static_cast<int64_t>(best_slack);
            if (slack > 1) {
                start -= static_cast<double>(slack / 2) * interval;
                end += static_cast<double>(slack / 2) * interval;
            }
            if (slack % 2) start -= interval;
        }
    }
    for (int32_t i = 0; i <= n; ++i) {
        double v = i * interval + start;
        // Rounding residue around zero becomes an exact 0, so that tick is not labelled with a
        // minute number.
        if (std::fabs(v) < std::fabs(interval) * tiny) v = 0;
        axis.tick_values[i] = axis.log ? std::pow(10.0, v) : v;
    }
    axis.last_tick = n;
    // Even without the extend bit the range grows by a millionth at each end, which leaves the
    // first and last ticks strictly inside crange.
    double m = (end - start) * ((axis.style & AXIS_STYLE_EXTEND) ? 0.03 : 1e-6);
    axis.crange[0] = start - m;
    axis.crange[1] = end + m;
}

}  // namespace

void plot_axis_tick_values(s_plot_axis& axis, int32_t log, const double* default_range,
                           const double* explicit_range) {
    const double* request = explicit_range ? explicit_range : default_range;
    double d = request[0], e = request[1];
    bool reversed = d > e;
    double lo = std::min(d, e), hi = std::max(d, e);
    // Values count as given only when the first two differ, so the zeros stored by set_ticks for a
    // null array mean none.
    bool tick_values_given = axis.tick_values[0] != axis.tick_values[1] && axis.ticks > 1;
    if (tick_values_given)
        for (int32_t i = 0; i <= axis.ticks && i < max_axis_ticks; ++i) {
            double v = axis.tick_values[i];
            if (std::isnan(v)) continue;
            // Given ticks widen even an explicit range: a request of 0 to 10 with a tick at 15
            // ends at 15.
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    axis.log = log;
    if (log) {
        // A log axis needs a positive value to span: the message names the axis.
        static constexpr const char* axis_names[] = {"X axis", "Y axis", "Z axis"};
        if (!(hi > 0)) raise_error_text(E_RANGE, axis_names[axis.index >= 0 && axis.index < 3 ? axis.index : 0]);
        // A non-positive low end is replaced by one five decades below the top: hi = 1000 gives lo
        // = 0.01, exponents -2 to 3.
        if (lo <= 0) lo = 1e-5 * hi;
        lo = std::log10(lo);
        hi = std::log10(hi);
        if (!(axis.style & AXIS_STYLE_EXACT)) {
            lo = std::floor(lo + tiny);
            hi = std::ceil(hi - tiny);
        }
    }
    // A range of no width would make log10(h) below infinite, so it becomes one unit wide, or one
    // decade on a log axis.
    if (lo == hi) hi = lo + 1;
    axis.crange[0] = lo;
    axis.crange[1] = hi;
    if (axis.ticks <= 1) {
        double interval = 1;
        if (log) {
            axis.minor = 9;
        } else {
            double h = hi - lo;
            // Splits the width into a power of ten p and a leading part u. For 0 to 25, p = 10 and
            // u = 2.5, so the interval is 5 with minor count 5.
            double t = std::floor(std::log10(h) + tiny);
            double p = std::pow(10.0, t);
            double u = h / p;
            if (u >= 1 && u < 1.3) {
                axis.minor = 4;
                interval = 0.2 * p;
            } else if (u >= 1.3 && u < 3) {
                axis.minor = 5;
                interval = 0.5 * p;
            } else if (u >= 3 && u < 6) {
                axis.minor = 10;
                interval = p;
            } else {
                axis.minor = 4;
                interval = 2 * p;
            }
            lo = std::floor(lo / interval + tiny) * interval;
            hi = std::ceil(hi / interval - tiny) * interval;
        }
        if (!(axis.style & AXIS_STYLE_EXACT)) {
            axis.crange[0] = lo;
            axis.crange[1] = hi;
            if (axis.style & AXIS_STYLE_EXTEND) {
                double m = 0.03 * (hi - lo);
                axis.crange[0] -= m;
                axis.crange[1] += m;
            }
        }
        if (axis.ticks == 1) {
            // With a single interval only the two end values are stored, and last_tick = -1 marks
            // the axis as having no computed ticks.
            axis.last_tick = -1;
            for (int32_t i = 0; i < 2; ++i)
                axis.tick_values[i] = log ? std::pow(10.0, axis.crange[i]) : axis.crange[i];
        } else {
            automatic_ticks(axis, interval);
        }
    } else if (tick_values_given) {
        axis.last_tick = axis.ticks;
    } else {
        chosen_ticks(axis, lo, hi);
    }
    // Done last because the steps above rely on lo not exceeding hi. Computed tick values stay in
    // ascending order even on a reversed axis.
    if (reversed) std::swap(axis.crange[0], axis.crange[1]);
    for (int32_t i = 0; i < 2; ++i) {
        axis.range[i] = log ? std::pow(10.0, axis.crange[i]) : axis.crange[i];
        axis.data_range[i] = axis.range[i];
    }
}

std::string plot_default_tick_label(double v) {
    int32_t p = 3;
    // The precision is the count of integer digits plus two: 12345.678 gets 7 and prints as
    // 12345.68. Magnitudes below 1 or from one million up keep 3 digits.
    if (v >= 1 && v < 1000000) p = static_cast<int32_t>(std::log10(v) + 3);
    else if (v > -1000000 && v < -1) p = static_cast<int32_t>(std::log10(-v) + 3);
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", p, v);
    return text;
}

double plot_multi_charsize_factor(int32_t columns, int32_t rows) {
    if (columns > 2 || rows > 2) return 1.0 / std::sqrt(static_cast<double>(std::max(columns, rows)));
    return 1.0;
}

void plot_panel_region(const int32_t* multi, const double* outer, double* region) {
    int32_t p = multi[0], c = std::max(1, multi[1]), r = std::max(1, multi[2]), o = multi[4];
    // multi[0] counts down the panels left, so the panel index is the total minus it; zero means
    // the first panel. In a 2 by 2 page a count of 3 gives n = 1, the top right panel when
    // multi[4] is 0.
    int32_t n = c * r > 1 && p != 0 ? c * r - p : 0;
    int32_t column = o == 0 ? n % c : n / r;
    int32_t row = o == 0 ? n / c : n % r;
    double w = (1 - outer[0] - outer[1]) / c;
    double g = (1 - outer[2] - outer[3]) / r;
    region[0] = column * w + outer[0];
    region[2] = region[0] + w;
    // Rows are counted from the top while normal coordinates grow upward, hence the flip.
    region[1] = (r - row - 1) * g + outer[2];
    region[3] = region[1] + g;
}

}  // namespace tl
