// One axis of a drawing job: its requested and computed range, ticks and labels, and where it
// lies on the device. The tick computation rounds a range to nice values.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_device;

inline constexpr int32_t max_axis_ticks = 60;
inline constexpr int32_t max_tick_formats = 10;

// STYLE bits.
enum : int32_t {
    AXIS_STYLE_EXACT = 1,
    AXIS_STYLE_EXTEND = 2,
    AXIS_STYLE_NONE = 4,
    AXIS_STYLE_NO_BOX = 8,
    AXIS_STYLE_NO_ZERO = 16,
};

struct s_plot_axis {
    int32_t index = 2;
    int32_t minor = 0;
    int32_t log = 0;
    int32_t style = 0;
    int32_t grid_style = 0;
    int32_t ticks = 0;
    int32_t last_tick = -1;
    double tick_values[max_axis_ticks] = {};
    std::string tick_names[max_axis_ticks];
    std::string tick_formats[max_tick_formats];
    double thickness = 0.0;
    double tick_length_given = 0.0;
    double range[2] = {0, 0};
    double margin[2] = {0, 0};
    double crange[2] = {0, 0};
    double data_range[2] = {0, 0};
    double window[2] = {0, 0};
    double tick_length = 0.0;
    double label_size = 0.0;
    double char_size = 0.0;
    double char_thickness = 0.0;
    double multi_factor = 0.0;
    double cross_extent = 0.0;
    int32_t three_d = 0;
    int32_t side = 0;
    std::string title;
    c_device* device = nullptr;
    s_plot_axis* others[2] = {nullptr, nullptr};

    void reset() { *this = s_plot_axis{}; }
    void set_ticks(int32_t n_ticks, int32_t n_minor, double length, int32_t grid, const double* values,
                   const std::string* names, const std::string* formats);
    void set_title(const std::string& text) { title = text; }
};

// The nice tick intervals (scaled by a power of ten) with their minor tick counts.
struct s_nice_interval {
    double factor;
    int32_t minor;
};
inline constexpr s_nice_interval nice_intervals[] = {{0.1, 10}, {0.2, 4},  {0.25, 5}, {0.5, 5}, {1.0, 10},
                                                     {2.0, 4},  {2.5, 5},  {5.0, 5},  {10.0, 10}};

// crange, range, tick values, last tick and minor count from the request (explicit range or
// null for the default). E_RANGE for a logarithmic axis without a positive end.
void plot_axis_tick_values(s_plot_axis& axis, int32_t log, const double* default_range,
                           const double* explicit_range);

// The label of a tick value when no name or format gives one: %g with a precision that grows
// with the magnitude between 1 and one million.
std::string plot_default_tick_label(double value);

// 1 / sqrt(max(columns, rows)) when either exceeds 2, else 1.
double plot_multi_charsize_factor(int32_t columns, int32_t rows);

// The normal-coordinate region (x0, y0, x1, y1) of the current panel of a !P.MULTI copy, with
// the outer margins already in normal units (left, right, bottom, top).
void plot_panel_region(const int32_t* multi, const double* outer, double* region);

}  // namespace tl
