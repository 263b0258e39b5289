// One standard plot on the Z device and in the PS, PDF and SVG files, the files rendered at
// 72 dpi by Ghostscript, pdftoppm and rsvg-convert and compared with the Z picture as ink masks.
#include "session/started_session_test.h"

#include "core/data_cell.h"
#include "exec/execute_text.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Draws one plot on the Z device and on three file devices, turns each file into a PNG with an
// outside program and compares the ink. The Z picture is read first, while that device is still
// current, and serves as the reference for every case. ink_of reduces a picture to a mask, and
// share_near measures how much of one mask lies close to another. The comparison tolerates small
// shifts, since different renderers do not place strokes on identical pixels.
constexpr const char* standard_plot =
    "plot, findgen(20), sin(findgen(20) / 3), title = 'Title', xtitle = 'Time', ytitle = 'Value' & "
    "oplot, findgen(20), cos(findgen(20) / 3), psym = 4 & "
    "xyouts, 0.3, 0.8, 'Vector text', /normal";

// Pixels darker than 128.
std::vector<uint8_t> ink_of(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The mask holds one byte per pixel, row by row, and share_near indexes it the same way.
    std::vector<uint8_t> ink(size_t(grey.width()) * size_t(grey.height()));
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) ink[size_t(y) * size_t(grey.width()) + size_t(x)] = qGray(grey.pixel(x, y)) < 128;
    return ink;
}

// The share of a's ink pixels that lie within two pixels of ink in b.
double share_near(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
    int64_t ink = 0, near = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!a[size_t(y) * size_t(w) + size_t(x)]) continue;
            ++ink;
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    // The bounds are tested before the index, because the 5 by 5 window reaches
                    // outside the picture at its edges.
                    found = u >= 0 && v >= 0 && u < w && v < h && b[size_t(v) * size_t(w) + size_t(u)];
                }
            near += found;
        }
    // A mask without ink gives 0, so a blank picture fails the comparison and there is no division
    // by zero.
    return ink ? double(near) / double(ink) : 0.0;
}

class FileDevicePictures : public StartedSessionTest {
protected:
    void SetUp() override {
        StartedSessionTest::SetUp();
        // The install directory is taken as the parent of the directory that holds the test
        // program: /x/bin/test gives /x.
        std::string root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
        s().install_dir.assign_cstr(root.c_str());
    }
    bool run(const std::string& text) { return execute_text(*s().executor, text.c_str(), false, false, false) == 1; }
    QImage z_picture() {
        c_device& d = current_device(s());
        c_data shot;
        shot.init();
        run_device_job(d, [&] { d.read_image(0, 0, d.x_size, d.y_size, 1, 1, 0, 0, shot); });
        // The image only wraps the cell's memory. The row length is given because the rows are
        // packed at three bytes per pixel, while QImage would otherwise assume rows aligned to
        // four bytes.
        QImage image(static_cast<const uchar*>(shot.address()), d.x_size, d.y_size, 3 * d.x_size,
                     QImage::Format_RGB888);
        // The deep copy must be made before release frees the pixels under the wrapper.
        QImage copy = image.copy();
        shot.release();
        return copy;
    }
    void keep(const QImage& image, const char* name) {
        // Pictures are saved only when this variable names a directory; otherwise the call does
        // nothing.
        if (const char* dir = std::getenv("TL_GRAPHICS_ARTIFACTS")) {
            QDir().mkpath(dir);
            image.save(QString::fromUtf8(dir) + "/" + name);
        }
    }
};

TEST_F(FileDevicePictures, EveryFileDeviceDrawsTheZPicture) {
    // The size matches the 504x360 page given to Ghostscript, and black on white suits ink_of,
    // which counts dark pixels.
    ASSERT_TRUE(run("set_plot, 'z' & device, set_resolution = [504, 360] & !p.color = 0 & !p.background = 'ffffff'x"));
    ASSERT_TRUE(run(standard_plot));
    const QImage z = z_picture();
    keep(z, "file_devices_z.png");
    const std::vector<uint8_t> z_ink = ink_of(z);
    const struct {
        const char* device;
        const char* set_up;
        const char* file;
        const char* render;  // %s the file, %o the picture
        const char* picture;
    } cases[] = {
        {"ps", "device, /encapsulated, set_character_size = [212, 353]", "plot.eps",
         "gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -g504x360 -dFIXEDMEDIA -sDEVICE=png16m -sOutputFile=%o %s", "file_devices_ps.png"},
        {"pdf", "device, set_character_size = [212, 353]", "plot.pdf", "pdftoppm -r 72 -aa no -aaVector no -png -singlefile %s %o",
         "file_devices_pdf.png"},
        {"svg", "device, set_character_size = [6, 10]", "plot.svg", "rsvg-convert -d 72 -p 72 -b white -o %o %s",
         "file_devices_svg.png"},
    };
    for (const auto& c : cases) {
        const std::string file = scratch_.at(c.file);
        std::string picture = scratch_.at(c.picture);
        ASSERT_TRUE(run(std::string("set_plot, '") + c.device + "' & " + c.set_up + " & device, filename = '" + file +
                        "'"));
        ASSERT_TRUE(run(standard_plot)) << c.device;
        // The file has to be closed before an outside program reads it, or its end could be
        // absent.
        ASSERT_TRUE(run("device, /close_file")) << c.device;
        std::string command = c.render;
        // With -singlefile, pdftoppm adds ".png" to the name itself, so the four characters are
        // cut off here and the picture still lands at the expected path.
        const std::string output = std::string(c.device) == "pdf" ? picture.substr(0, picture.size() - 4) : picture;
        command.replace(command.find("%o"), 2, output);
        command.replace(command.find("%s"), 2, file);
        ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command;
        const QImage rendered(QString::fromStdString(picture));
        ASSERT_FALSE(rendered.isNull()) << picture;
        keep(rendered, c.picture);
        // share_near takes one width and height for both masks, so a picture of another size must
        // stop the test before the comparison.
        ASSERT_EQ(rendered.width(), z.width()) << c.device;
        ASSERT_EQ(rendered.height(), z.height()) << c.device;
        const std::vector<uint8_t> ink = ink_of(rendered);
        // The two directions catch different faults: the first finds ink the file has and the Z
        // picture lacks, the second finds ink missing from the file.
        EXPECT_GE(share_near(ink, z_ink, z.width(), z.height()), 0.97) << c.device;
        EXPECT_GE(share_near(z_ink, ink, z.width(), z.height()), 0.97) << c.device;
    }
}

}  // namespace
}  // namespace tl::test
