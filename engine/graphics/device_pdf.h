// c_device_pdf, the PDF device: an uncompressed PDF 1.3 file, one content stream per page,
// standard Type 1 fonts by name, inline images in hexadecimal, the cross-reference table at the
// close.
#pragma once

#include "graphics/file_device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class c_device_pdf final : public c_device_file {
public:
    int32_t next_object = 3;
    int32_t page_base = 0;
    // Bit k clear: standard font k was used on the page; bit 32 + k: the same in its ISO Latin 1 map.
    uint64_t unused_fonts = ~uint64_t(0);
    int64_t stream_start = 0;
    std::vector<int64_t> object_offsets;
    std::vector<int32_t> pages;

    explicit c_device_pdf(c_session* owner);
    ~c_device_pdf() override;

    void begin_job() override {}
    void end_job() override {}
    std::string help_text() override;
    void reset() override { reset_file_sysvars(); }
    void set_keyword(int32_t index, c_data* cell) override;
    void erase() override;
    void draw_line(double x0, double y0, double z0, double x1, double y1, double z1) override;
    void fill_quad(const double* x, const double* y, const double* z) override;
    void fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                       int32_t outline) override;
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
        if (page_pending || !has_output()) begin_page();
    }
    void begin_page();
    void end_page();
    void mark_offset(int32_t object);
    void put_rgb(int32_t color, const char* op);
    void put_number(double value);
};

c_device* make_device_pdf(c_session& session);

}  // namespace tl
