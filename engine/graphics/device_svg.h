// c_device_svg, the SVG device: one SVG 1.0 picture per file; lines and filled quadrilaterals,
// colours as nested groups.
#pragma once

#include "graphics/file_device.h"
#include "graphics/window_clip.h"

#include <cstdint>
#include <string>

namespace tl {

class c_device_svg final : public c_device_file {
public:
    int64_t header_end = 0;  // file position after the header: nothing drawn while it holds

    explicit c_device_svg(c_session* owner);
    ~c_device_svg() override;

    void begin_job() override;
    // Closes the groups a failed drawing left open, so the file stays well-formed.
    void end_job() override;
    std::string help_text() override { return "Current graphics device: SVG\n"; }
    void reset() override;
    void set_keyword(int32_t index, c_data* cell) override;
    void erase() override;
    void draw_line(double x0, double y0, double z0, double x1, double y1, double z1) override;
    void fill_quad(const double* x, const double* y, const double* z) override;
    void fill_polygon(int64_t n, const double* x, const double* y, const double* z) override;
    void fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                       int32_t outline) override;
    void draw_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns,
                    int32_t rows, int32_t true_color, int32_t order, int32_t channel, int32_t hidpi_off,
                    const uint8_t* data) override;
    void set_color(int32_t line, int32_t fill) override;
    void set_linestyle(int32_t style) override { line_style = style; }
    void set_thickness(double t) override { thickness = t; }
    void group_begin() override;
    void group_end() override;
    void close_document() override;

private:
    // The picture grown by a margin: what reaches farther is cut away along itself.
    c_window_clip picture_box() const;
    void write_header();
    void set_group_color(int32_t color);
    std::string rgb_text(int32_t color) const;
    std::string line_text_;
    int32_t open_groups_ = 0;  // group_begin calls not yet ended
};

c_device* make_device_svg(c_session& session);

}  // namespace tl
