// c_device_ps, the PS device: PostScript level 2 text, one page per erase, optionally a
// single-page encapsulated file.
#pragma once

#include "graphics/file_device.h"

#include <cstdint>
#include <string>

namespace tl {

// Units an inch and the default character size in them.
inline constexpr int32_t ps_resolution = 2540;
inline constexpr int32_t ps_char_width = 220, ps_char_height = 350;

class c_device_ps final : public c_device_file {
public:
    int32_t encapsulated = 0;
    int32_t bounding_box[4] = {2147483647, 2147483647, 0, 0};
    std::string last_font_name;
    double last_font_size = 0.0, last_font_angle = 0.0;
    uint64_t reencode_pending = ~uint64_t(0);  // bit k: standard font k not yet re-encoded on this page

    explicit c_device_ps(c_session* owner);
    ~c_device_ps() override;

    void begin_job() override { erase_color = -1; }
    void end_job() override {}
    std::string help_text() override;
    void reset() override;
    void set_keyword(int32_t index, c_data* cell) override;
    void erase() override;
    void clip_rect(double, double, double, double) override { begin_page_if_pending(); }
    void clip_polygon(int64_t, const double*, const double*) override { begin_page_if_pending(); }
    void clip_off() override { begin_page_if_pending(); }
    void draw_line(double x0, double y0, double z0, double x1, double y1, double z1) override;
    void fill_quad(const double* x, const double* y, const double* z) override;
    void fill_polygon(int64_t n, const double* x, const double* y, const double* z) override;
    void draw_text(const c_font& font, const char* text, const double* position, double size, double angle) override;
    void draw_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns,
                    int32_t rows, int32_t true_color, int32_t order, int32_t channel, int32_t hidpi_off,
                    const uint8_t* data) override;
    void set_color(int32_t line, int32_t fill) override;
    void set_linestyle(int32_t style) override;
    void set_thickness(double t) override;
    void path_begin() override;
    void path_end() override;
    void close_document() override;

private:
    void begin_page_if_pending() {
        if (page_pending) begin_document();
    }
    void begin_document();  // the document when none is open, then the next page
    void start_document();
    void start_page();
    void end_page();
    void write_color(int32_t color);
};

c_device* make_device_ps(c_session& session);

}  // namespace tl
