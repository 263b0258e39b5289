// c_device_z, the Z device: an RGB image in memory, drawn in call order (no depth buffer), read
// back with TVRD. Its image lives from the first job to DEVICE,SET_RESOLUTION or its deletion.
#pragma once

#include "graphics/device.h"
#include "graphics/qt/qt_drawing.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace tl {

class c_device_z final : public c_device {
public:
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<QImage> image;

    explicit c_device_z(c_session* owner);
    ~c_device_z() override;

    void begin_job() override;
    void end_job() override;
    std::string help_text() override;
    void reset() override;
    void set_keyword(int32_t index, c_data* cell) override;
    void erase() override;
    // The painter's mask of the plot window, set only while the device clips a drawing by
    // itself (see device_clips_itself).
    void clip_rect(double x0, double y0, double x1, double y1) override;
    void clip_polygon(int64_t n, const double* x, const double* y) override;
    void clip_off() override;
    void draw_line(double x0, double y0, double z0, double x1, double y1, double z1) override;
    void fill_quad(const double* x, const double* y, const double* z) override;
    void fill_polygon(int64_t n, const double* x, const double* y, const double* z) override;
    // One polygon call: the brush fills, the pen outlines.
    void fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                       int32_t outline) override;
    void draw_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns, int32_t rows,
                    int32_t true_color, int32_t order, int32_t channel, int32_t hidpi_off,
                    const uint8_t* data) override;
    void read_image(int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color, int32_t order, int32_t channel,
                    int32_t hidpi_off, c_data& result) override;
    void set_color(int32_t line, int32_t fill) override;
    void set_linestyle(int32_t style) override;
    void set_thickness(double t) override;
    // Connected segments inside a path become polylines, so a dashed curve keeps its pattern.
    void path_begin() override;
    void path_end() override;

private:
    void apply_pen();
    c_qt_path path_;
    double flip(double y) const { return double(y_size - 1) - y; }
};

}  // namespace tl
