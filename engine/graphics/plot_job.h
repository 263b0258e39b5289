// The drawing job record every device holds: the routines fill it before the device runs the
// job; an error inside the job is kept here and raised again once the job has closed.
#pragma once

#include "core/data_cell.h"
#include "core/error.h"
#include "graphics/plot_axis.h"
#include "graphics/window_clip.h"

#include <cstdint>
#include <string>

namespace tl {

class c_device;

enum e_plot_job_kind : int32_t {
    JOB_AXIS = 1, JOB_CONTOUR = 2, JOB_OPLOT = 5, JOB_PLOT = 6, JOB_PLOTS = 7, JOB_POLYFILL = 8,
    JOB_SHADE_SURF = 9, JOB_SURFACE = 10, JOB_TV = 11, JOB_XYOUTS = 12,
};
enum e_plot_coordinates : int32_t { COORD_DATA = 0, COORD_NORMAL = 1, COORD_DEVICE = 3 };

// Data cells of the job, each a copy the core reads and the job releases.
enum e_plot_job_cell : int32_t {
    CELL_IMAGE, CELL_X, CELL_Y, CELL_Z, CELL_LEVELS, CELL_COLORS, CELL_TEXTS, CELL_EXTRA, CELL_SHADES,
    plot_job_cells
};

// TV's request to the device's draw_image, in the order the device takes it.
struct s_image_request {
    int32_t position = -1;
    int32_t x = 0, y = 0;
    int32_t xsize = 0, ysize = 0;
    int32_t width = 0, height = 0;
    int32_t true_color = 0;
    int32_t order = 0;
    int32_t channel = 0;
    uint8_t disable_hidpi_scaling = 0;
    const uint8_t* data = nullptr;
};

struct s_plot_job {
    int32_t kind = 0;
    int32_t coordinates = COORD_DATA;
    s_plot_axis axes[3];
    int32_t erase = 0;
    int32_t noclip = 0;
    // The plot window the data are cut to, set while clipping is on for a device that does not
    // clip by itself.
    c_window_clip clip;
    int32_t background = 0;
    int32_t nodata = 0;
    int32_t psym = 0;
    int32_t overplot = 0;
    int32_t nsum = 1;
    int32_t position_given = 0;
    int32_t region_given = 0;
    int32_t isotropic = 0;
    int32_t zvalue_given = 0;
    std::string title;
    std::string subtitle;
    int32_t multi[5] = {0, 1, 1, 0, 0};
    double window[4] = {0, 0, 0, 0};
    double region[4] = {0, 0, 0, 0};
    double symbol_size = 1.0;
    int32_t continue_flag = 0;
    // AXIS: the axis letter, its side, SAVE, the positional count and the position.
    int32_t axis_letter = 0;
    int32_t axis_position = 0;
    int32_t store_flag = 1;
    int32_t argument_count = 0;
    double axis_at[3] = {0, 0, 0};
    double last_point[3] = {0, 0, 0};  // PLOTS's last point, device coordinates
    int32_t color = 0;
    int32_t line_style = 0;
    int32_t font = -1;
    int32_t three_d = 0;
    c_data cells[plot_job_cells];
    double t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // copy of !P.T
    // XYOUTS: alignment type, orientation in degrees, width wanted.
    int32_t text_alignment = 10;
    double text_orientation = 0.0;
    int32_t text_width_wanted = 0;
    double text_width = 0.0;
    double char_size = 1.0;
    double zvalue = 0.0;
    double thickness = 0.0;
    s_image_request image;
    // SURFACE and SHADE_SURF: the view angles, LEGO, SAVE, SKIRT, the Z axis corner (0 none).
    double ax = 30.0, az = 30.0;
    int32_t lego = 0;
    int32_t save_view = 0;
    int32_t skirt_given = 0;
    double skirt = 0.0;
    int32_t axis_corner = 3;
    // CONTOUR: fill mode, and MIN_VALUE and MAX_VALUE when given.
    int32_t fill = 0;
    int32_t min_given = 0, max_given = 0;
    double min_value = 0.0, max_value = 0.0;
    c_device* device = nullptr;
    int32_t error_flag = 0;
    c_error stored_error{};

    s_plot_job();
    ~s_plot_job();
    s_plot_job(const s_plot_job&) = delete;
    s_plot_job& operator=(const s_plot_job&) = delete;

    void clear_error() {
        error_flag = 0;
        stored_error = c_error{};
    }
    // Every data cell becomes undefined, its payload released.
    void release_values();

    // Drawing cores.
    void draw_xyouts();
    void draw_plot();
    void draw_oplot();
    void draw_plots();
    void draw_axis();
    void draw_tv();
    void draw_polyfill();
    void draw_surface();
    void draw_shade_surf();
    void draw_contour();
    // Lines, histogram steps and symbols of the X, Y (and Z) cells.
    void draw_data();
};

}  // namespace tl
