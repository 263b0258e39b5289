// Plots drawn on the Z device and on an offscreen window, read back as pictures.
#include "session/started_session_test.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/execute_text.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace tl::test {
namespace {

class PlotPictures : public StartedSessionTest {
protected:
    void SetUp() override {
        StartedSessionTest::SetUp();
        // The build tree is the installation: its resources hold the fonts.
        std::string root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
        s().install_dir.assign_cstr(root.c_str());
    }
    bool run(const char* text) { return execute_text(*s().executor, text, false, false, false) == 1; }
    // Grey levels of the current device, row 0 at the top.
    QImage picture() {
        c_device& d = current_device(s());
        c_data shot;
        shot.init();
        run_device_job(d, [&] { d.read_image(0, 0, d.x_size, d.y_size, 1, 1, 0, 0, shot); });
        QImage image(static_cast<const uchar*>(shot.address()), d.x_size, d.y_size, 3 * d.x_size,
                     QImage::Format_RGB888);
        QImage copy = image.copy();
        shot.release();
        return copy;
    }
    void keep(const QImage& image, const char* name) {
        if (const char* dir = std::getenv("TL_GRAPHICS_ARTIFACTS")) {
            QDir().mkpath(dir);
            image.save(QString::fromUtf8(dir) + "/" + name);
        }
    }
    static int lit_in(const QImage& image, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += qGray(image.pixel(x, y)) > 0;
        return n;
    }
};

TEST_F(PlotPictures, AxesLabelsAndDataOnZ) {
    ASSERT_TRUE(run("set_plot, 'z' & device, set_resolution = [320, 256]"));
    ASSERT_TRUE(run("plot, [3, 1, 2], title = 'Title', xtitle = 'X', ytitle = 'Y'"));
    QImage image = picture();
    keep(image, "plot_z.png");
    ASSERT_EQ(image.width(), 320);
    // The box: window x from !X.WINDOW; the left axis line is lit all the way up.
    double x0 = 0, y0 = 0, y1 = 0;
    ASSERT_TRUE(run("xw = !x.window & yw = !y.window"));
    const float* xw = static_cast<const float*>(s().sysvars.sysvar_tag_address("!X", "WINDOW"));
    const float* yw = static_cast<const float*>(s().sysvars.sysvar_tag_address("!Y", "WINDOW"));
    x0 = xw[0] * 319 + 0.499, y0 = 255 - (yw[0] * 255 + 0.499), y1 = 255 - (yw[1] * 255 + 0.499);
    int column = static_cast<int>(x0);
    EXPECT_GT(lit_in(image, column, static_cast<int>(y1) + 1, column + 1, static_cast<int>(y0)),
              static_cast<int>(0.9 * (y0 - y1 - 1)));
    // Labels below the X axis and left of the Y axis, the title above the box.
    EXPECT_GT(lit_in(image, column, static_cast<int>(y0) + 3, static_cast<int>(xw[1] * 319), 255), 20);
    EXPECT_GT(lit_in(image, 0, static_cast<int>(y1), column - 2, static_cast<int>(y0)), 20);
    EXPECT_GT(lit_in(image, column, 0, static_cast<int>(xw[1] * 319), static_cast<int>(y1) - 1), 10);
    // NODATA draws the same box without the data line.
    ASSERT_TRUE(run("plot, [3, 1, 2], title = 'Title', xtitle = 'X', ytitle = 'Y', /nodata"));
    QImage axes_only = picture();
    EXPECT_LT(lit_in(axes_only, 0, 0, 320, 256), lit_in(image, 0, 0, 320, 256));
}

TEST_F(PlotPictures, SymbolsAndOverplotOnZ) {
    ASSERT_TRUE(run("set_plot, 'z' & device, set_resolution = [320, 256]"));
    ASSERT_TRUE(run("plot, [0, 10], /nodata, xstyle = 4, ystyle = 4"));
    EXPECT_EQ(lit_in(picture(), 0, 0, 320, 256), 0);  // no axes at all
    ASSERT_TRUE(run("oplot, [0.5], [5], psym = 6, symsize = 2"));
    QImage image = picture();
    keep(image, "oplot_z.png");
    EXPECT_GT(lit_in(image, 0, 0, 320, 256), 20);
}

TEST_F(PlotPictures, PlotsContinuesFromItsLastPoint) {
    ASSERT_TRUE(run("set_plot, 'z' & device, set_resolution = [320, 256] & erase"));
    ASSERT_TRUE(run("plots, [0, 100], [0, 100], /device & plots, [200], [0], /continue, /device"));
    QImage image = picture();
    keep(image, "plots_z.png");
    // Device y grows upwards: device row r is picture row 255 - r.
    EXPECT_GT(qGray(image.pixel(50, 255 - 50)), 0);
    EXPECT_GT(qGray(image.pixel(150, 255 - 50)), 0);  // on (100, 100)-(200, 0)
    EXPECT_EQ(qGray(image.pixel(150, 255 - 150)), 0);
}

// A core that fails: the job is still closed and its cells released; the routine's error is the
// core's; the next job starts clean.
TEST_F(PlotPictures, AFailingCoreClosesTheJobAndRaisesItsError) {
    ASSERT_TRUE(run("set_plot, 'z'"));
    c_device& d = current_device(s());
    s_plot_job& job = *d.job;
    job.cells[CELL_X].make_vector(DOUBLE, 4, false);
    try {
        run_device_job(d, [&] { raise_error_text(E_RANGE, "core"); });
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_RANGE);
        EXPECT_STREQ(e.text, "core");
    }
    EXPECT_EQ(d.job_depth, 0);
    EXPECT_FALSE(job.cells[CELL_X].is_defined());
    EXPECT_EQ(job.error_flag, 1);
    run_device_job(d, [&] {});
    EXPECT_EQ(job.error_flag, 0);
    // A drawing routine called while a job runs is refused and the job goes on.
    bool refused = false;
    bool kept = false;
    run_device_job(d, [&] {
        job.cells[CELL_Y].make_vector(DOUBLE, 2, false);
        refused = !run("plot, [1, 2]");
        kept = job.cells[CELL_Y].is_defined() && job.cells[CELL_Y].n_elements() == 2;
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(kept);
    EXPECT_NE(output().find("invalid device operation"), std::string::npos);
}

// A font file missing from the installation is an error naming the file, and the session goes on.
TEST_F(PlotPictures, AMissingFontFileIsNamed) {
    const std::filesystem::path install = std::filesystem::path(::testing::TempDir()) / ("tl_plot_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(install / "resources/fonts/hershey");
    std::filesystem::create_directories(install / "resources/fonts/postscript");
    const std::string built = s().install_dir.text();
    const std::string fonts = install.string() + "/resources/fonts/";
    struct s_case {
        std::string statement;
        const char* present;  // the one font file the installation holds, if any
        std::string named;
    };
    const s_case cases[] = {
        {"set_plot, 'z' & plot, [1, 2]", nullptr, "PLOT: internal error: font file not found: " + fonts + "hershey/font3.hf"},
        {"set_plot, 'z' & xyouts, 0.5, 0.5, 'a', /normal", nullptr,
         "XYOUTS: internal error: font file not found: " + fonts + "hershey/font3.hf"},
        {"set_plot, 'z' & xyouts, 0.5, 0.5, '!6a', /normal", "hershey/font3.hf",
         "XYOUTS: internal error: font file not found: " + fonts + "hershey/font6.hf"},
        {"set_plot, 'ps' & device, filename='" + install.string() + "/t.ps' & xyouts, 0.5, 0.5, 'a', /normal, font=0",
         nullptr, "XYOUTS: internal error: font file not found: " + fonts + "postscript/"},
    };
    for (const s_case& c : cases) {
        free_font_list();
        std::filesystem::remove(install / "resources/fonts/hershey/font3.hf");
        if (c.present)
            std::filesystem::copy_file(built + "/resources/fonts/" + c.present, install / "resources/fonts" / c.present);
        s().install_dir.assign_cstr(install.c_str());
        const size_t before = output().size();
        EXPECT_FALSE(run(c.statement.c_str())) << c.statement;
        EXPECT_NE(output().find(c.named, before), std::string::npos) << output().substr(before);
        s().install_dir.assign_cstr(built.c_str());
        EXPECT_TRUE(run("set_plot, 'z' & plot, [1, 2]"));
    }
    run("set_plot, 'z'");
    free_font_list();
    std::filesystem::remove_all(install);
}

// A fixed plot on a 320 x 256 Z device, pixel for pixel against its stored picture (Z draws
// without antialiasing). TL_PLOT_FIXTURES=<dir> writes the pictures instead.
TEST_F(PlotPictures, FixedPlotsMatchTheirPictures) {
    const struct {
        const char* name;
        const char* commands;
    } cases[] = {
        {"plot_box", "plot, [3, 1, 2], title = 'Title', xtitle = 'X', ytitle = 'Y'"},
        {"plot_symbols", "plot, findgen(8), psym = -4, xstyle = 1, ystyle = 1, charsize = 0.8"},
        {"plot_log_histogram", "plot, [1, 5, 30, 200], /ylog, psym = 10, xticks = 3, ytickname = ['a', 'b', 'c']"},
    };
    const std::string dir = std::string(TL_SOURCE_DIR) + "/tests/gui/fixtures/";
    for (const auto& c : cases) {
        ASSERT_TRUE(run("set_plot, 'z' & device, set_resolution = [320, 256] & !p.multi = 0"));
        ASSERT_TRUE(run(c.commands)) << c.name;
        QImage image = picture().convertToFormat(QImage::Format_Grayscale8);
        if (const char* out = std::getenv("TL_PLOT_FIXTURES")) {
            image.save(QString::fromUtf8(out) + "/" + c.name + ".png");
            continue;
        }
        QImage stored(QString::fromStdString(dir + c.name + ".png"));
        ASSERT_FALSE(stored.isNull()) << c.name;
        stored = stored.convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(stored.size(), image.size()) << c.name;
        int differing = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) differing += image.pixelColor(x, y) != stored.pixelColor(x, y);
        EXPECT_EQ(differing, 0) << c.name;
    }
}

class PlotWindow : public PlotPictures {
protected:
    void set_environment() override { env_.set("QT_QPA_PLATFORM", "offscreen"); }
};

// On the window device the core's error comes out of the routine after the window's paint call:
// what was drawn until then is in the window.
TEST_F(PlotWindow, AnErrorInTheCoreSurfacesAfterTheWindowWasPainted) {
    ASSERT_TRUE(run("set_plot, 'win' & window, 0, xsize = 320, ysize = 256"));
    EXPECT_FALSE(run("plot, [3, 1, 2], xtickformat = 'no_such_label_function'"));
    EXPECT_NE(output().find("NO_SUCH_LABEL_FUNCTION"), std::string::npos);
    c_device& d = current_device(s());
    EXPECT_EQ(d.job_depth, 0);
    EXPECT_EQ(d.job->error_flag, 1);
    QImage image = picture();
    keep(image, "plot_window_error.png");
    EXPECT_GT(lit_in(image, 0, 0, 320, 256), 100);  // the page erased and the X axis line drawn
    EXPECT_TRUE(run("plot, [3, 1, 2]"));
    EXPECT_EQ(d.job->error_flag, 0);
}

}  // namespace
}  // namespace tl::test
