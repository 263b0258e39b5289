// The Z and WIN devices through a started session: drawing, read-back, image placement and
// clipping, rectangle copies. WIN runs on Qt's offscreen platform.
#include "session/started_session_test.h"

#include "core/data_cell.h"
#include "core/dims.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_xwin.h"
#include "graphics/qt/device_z.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/device_keywords.h"
#include "graphics/qt/qt_drawing.h"
#include "graphics/qt/qt_flags_kept.h"
#include "graphics/qt/window.h"
#include "widgets/qt_application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cfenv>
#include <cstdlib>
#include <vector>

namespace tl::test {
namespace {

// Copies the cell's bytes out, so the result outlives a release of the cell. The element count
// serves as the byte count, which holds only for cells of byte type, such as the pictures read
// back here.
std::vector<uint8_t> bytes_of(const c_data& cell) {
    const auto* b = static_cast<const uint8_t*>(cell.address());
    return {b, b + cell.n_elements()};
}

// Lists the extents with the fastest-varying one first: a true colour read of 4 x 4 pixels with
// the colours interleaved by pixel gives {3, 4, 4}.
std::vector<int64_t> extents_of(const c_data& cell) {
    std::vector<int64_t> e;
    for (uint32_t i = 0; i < cell.dims->n_dims; ++i) e.push_back(cell.dims->extent(i));
    return e;
}

class GraphicsDevices : public StartedSessionTest {
protected:
    // Makes the named device current and returns a reference into the session, not a copy, so
    // tests can set fields such as erase_color on it directly.
    c_device& select(const char* name) {
        device_select(s(), name, false);
        return current_device(s());
    }
    // Reads a rectangle within a job of its own. Rows count from the bottom, and the cell is
    // filled by read_image and left to the caller to release.
    void read(c_device& d, int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color, int32_t order,
              int32_t channel, c_data& out) {
        run_device_job(d, [&] { d.read_image(x0, y0, nx, ny, true_color, order, channel, 0, out); });
    }
    // Draws bytes as an image in one job. Both size pairs passed to draw_image are the same, so
    // one data element lands on one pixel. A position of -1 means that x and y give the place; 0
    // and up pick a grid cell.
    void tv(c_device& d, int32_t position, int32_t x, int32_t y, int32_t columns, int32_t rows, int32_t true_color,
            int32_t order, int32_t channel, const uint8_t* data) {
        run_device_job(d, [&] {
            d.draw_image(position, x, y, columns, rows, columns, rows, true_color, order, channel, 0, data);
        });
    }
};

// Flags raised inside a call into the Qt side stay there; the engine's outlive the call, and
// engine work run inside it (a WIN device job drawn in a paint event) raises flags of the engine's.
TEST(QtFlagsKept, QtFlagsStayBehindAndEngineWorkInsideACallCounts) {
    // The checks mask with these four flags, so FE_INEXACT, which ordinary arithmetic raises all
    // the time, cannot disturb them.
    constexpr int all = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID | FE_UNDERFLOW;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_OVERFLOW);
    {
        const c_qt_flags_kept call;
        std::feraiseexcept(FE_INVALID);
        {
            const c_engine_flags_scope job;
            // The job sees the engine's overflow but not the FE_INVALID raised in the surrounding
            // call: entering the scope brings the engine's flags back.
            EXPECT_EQ(std::fetestexcept(all), FE_OVERFLOW);
            std::feraiseexcept(FE_DIVBYZERO);
            {
                // A second call nested in the job has the same effect as the outer one: its
                // underflow is gone at the closing brace, while the job's division by zero stays.
                const c_qt_flags_kept drawing;
                std::feraiseexcept(FE_UNDERFLOW);
            }
            EXPECT_EQ(std::fetestexcept(all), FE_OVERFLOW | FE_DIVBYZERO);
        }
        // Back in the outer call, its own flags are in force again: FE_INVALID has returned and
        // the job's FE_DIVBYZERO is held back until the call ends.
        EXPECT_EQ(std::fetestexcept(all), FE_OVERFLOW | FE_INVALID);
    }
    // The end of the outer call drops FE_INVALID and lets out the flag the job raised, so the
    // engine ends up with overflow and division by zero.
    EXPECT_EQ(std::fetestexcept(all), FE_OVERFLOW | FE_DIVBYZERO);
    // Engine work outside every call changes nothing.
    {
        const c_engine_flags_scope job;
        std::feraiseexcept(FE_INVALID);
    }
    EXPECT_EQ(std::fetestexcept(all), FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    // Floating-point flags belong to the thread, so they are cleared here to keep them out of the
    // tests that run next.
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST_F(GraphicsDevices, ZEraseAndReadBackWithoutStartingQt) {
    c_device& d = select("z");
    // The low byte of a colour is red, so 255 is pure red: the true colour read gives 255, 0, 0
    // and the green channel gives 0. The plain read gives 255 and not an average of the three,
    // which would be 85.
    d.erase_color = 255;
    run_device_job(d, [&] { d.erase(); });
    c_data grey, rgb, row;
    read(d, 0, 0, 640, 512, 0, 0, 0, grey);
    EXPECT_EQ(extents_of(grey), (std::vector<int64_t>{640, 512}));
    for (uint8_t v : bytes_of(grey)) ASSERT_EQ(v, 255);
    read(d, 0, 0, 640, 512, 1, 0, 0, rgb);
    EXPECT_EQ(extents_of(rgb), (std::vector<int64_t>{3, 640, 512}));
    const std::vector<uint8_t> b = bytes_of(rgb);
    EXPECT_EQ((std::vector<uint8_t>{b[0], b[1], b[2]}), (std::vector<uint8_t>{255, 0, 0}));
    read(d, 0, 5, 10, 1, 0, 0, 0, row);
    EXPECT_EQ(extents_of(row), (std::vector<int64_t>{10, 1}));  // the trailing 1 is kept
    // Channels are read as the window device reads them.
    c_data green;
    read(d, 0, 0, 2, 2, 0, 0, 2, green);
    EXPECT_EQ(bytes_of(green), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(qt_application_started(), 0);
    grey.release(), rgb.release(), row.release(), green.release();
}

// Data rows 0..3 hold 10, 20, 30, 40: row 0 is the bottom row unless ORDER is set.
TEST_F(GraphicsDevices, ZImagesAreClippedAndOrderedFromTheRowsThatShow) {
    c_device& d = select("z");
    run_device_job(d, [&] { d.erase(); });
    const uint8_t data[4][2] = {{10, 10}, {20, 20}, {30, 30}, {40, 40}};
    struct s_case {
        int32_t y, order;
        std::vector<uint8_t> bottom_up;  // rows 0, 1, ... of the device
    };
    const s_case cases[] = {
        {0, 0, {10, 20, 30, 40}},
        {0, 1, {40, 30, 20, 10}},
        {-2, 0, {30, 40, 0, 0}},   // the two bottom data rows are cut
        {-2, 1, {20, 10, 0, 0}},   // with ORDER the rows that fall inside still show: start at rows-1-skip
    };
    for (const s_case& c : cases) {
        // The cut cases expect 0 in the rows the image does not reach, so the picture of the
        // previous case has to be erased first.
        run_device_job(d, [&] { d.erase(); });
        tv(d, -1, 0, c.y, 2, 4, 0, c.order, 0, &data[0][0]);
        c_data column;
        read(d, 0, 0, 1, 4, 0, 0, 0, column);
        EXPECT_EQ(bytes_of(column), c.bottom_up) << c.y << " " << c.order;
        column.release();
    }
}

TEST_F(GraphicsDevices, ImagePlacementInTheGridAndAtTheEdges) {
    struct s_case {
        int32_t position, x, y, width;
        int32_t at_x, at_y, shown, skip;
    };
    // Six images of width 100 fit across 640, so position 7 is column 1 of row 1: x is 100 and y
    // is 512 - 2 * 50 = 412. At x -10 the first 10 columns are skipped and 90 are shown from x 0;
    // at x 630 just 10 are left before the edge.
    const s_case cases[] = {
        {0, 0, 0, 100, 0, 462, 100, 0},     // first grid cell: top left
        {7, 0, 0, 100, 100, 412, 100, 0},   // second row of six
        {-1, -10, 0, 100, 0, 0, 90, 10},    // from the eleventh column on
        {-1, 630, 0, 100, 630, 0, 10, 0},   // ten columns fit
        {3, 0, 0, 700, 0, 412, 640, 0},     // wider than the area: one image a row
    };
    for (const s_case& c : cases) {
        s_image_place p;
        ASSERT_TRUE(place_image(c.position, c.x, c.y, c.width, 50, 640, 512, p));
        EXPECT_EQ(p.x, c.at_x) << c.position << " " << c.x;
        EXPECT_EQ(p.y, c.position == 3 ? 512 - 50 * 4 : c.at_y) << c.position;
        EXPECT_EQ(p.width, c.shown) << c.position << " " << c.x;
        EXPECT_EQ(p.skip_x, c.skip) << c.position << " " << c.x;
    }
    s_image_place p;
    // Column 640 is one past the last, 639, so nothing of the image shows. The call returns false,
    // and the place is not looked at.
    EXPECT_FALSE(place_image(-1, 640, 0, 10, 10, 640, 512, p));
}

TEST_F(GraphicsDevices, TrueColourInterleavingsGiveOnePicture) {
    c_device& d = select("z");
    // Pixel (i, j) of a 4 x 2 image: red i, green j, blue 9.
    std::vector<uint8_t> pixel(24), row(24), image(24);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const uint8_t c[3] = {uint8_t(i), uint8_t(j), 9};
            for (int k = 0; k < 3; ++k) {
                pixel[size_t(3 * (4 * j + i) + k)] = c[k];
                row[size_t(4 * (3 * j + k) + i)] = c[k];
                image[size_t(8 * k + 4 * j + i)] = c[k];
            }
        }
    std::vector<uint8_t> first;
    for (int32_t true_color = 1; true_color <= 3; ++true_color) {
        run_device_job(d, [&] { d.erase(); });
        const std::vector<uint8_t>& data = true_color == 1 ? pixel : (true_color == 2 ? row : image);
        tv(d, -1, 0, 0, 4, 2, true_color, 0, 0, data.data());
        c_data out;
        // The read always asks for interleaving by pixel, whatever layout was drawn, so the three
        // results can be compared byte for byte. The first is checked against its input and then
        // serves as the reference for the other two.
        read(d, 0, 0, 4, 2, 1, 0, 0, out);
        const std::vector<uint8_t> got = bytes_of(out);
        out.release();
        if (true_color == 1) {
            first = got;
            EXPECT_EQ(got, pixel);  // rows from the bottom, as drawn
        } else {
            EXPECT_EQ(got, first) << true_color;
        }
    }
}

TEST_F(GraphicsDevices, HelpTexts) {
    EXPECT_EQ(select("z").help_text(),
              "Current graphics device: Z\n    Resolution (X,Y): 640x512 pixels\n    Z buffering: off (not implemented yet)\n");
    EXPECT_EQ(select("null").help_text(), "Current graphics device: NULL\n");
    // Selecting these devices and asking for their help text must not bring up the Qt application.
    EXPECT_EQ(qt_application_started(), 0);
}

TEST_F(GraphicsDevices, ZResetKeepsTheSizeOfItsImage) {
    c_device& d = select("z");
    c_data size;
    size.make_vector(LONG, 2, false);
    static_cast<int32_t*>(size.address())[0] = 100;
    static_cast<int32_t*>(size.address())[1] = 30;
    // The two longs show up as x_size and y_size below. They must survive leaving the device and
    // coming back, which also has to yield the same device object.
    d.set_keyword(50, &size);
    run_device_job(d, [&] { d.erase(); });
    select("null");
    c_device& again = select("z");
    EXPECT_EQ(&again, &d);
    EXPECT_EQ(again.x_size, 100);
    EXPECT_EQ(again.y_size, 30);
    size.release();
}

class WindowDevice : public GraphicsDevices {
protected:
    // Qt reads this variable when the application object is constructed, so it has to be set
    // before anything starts Qt.
    void set_environment() override { env_.set("QT_QPA_PLATFORM", "offscreen"); }
};

TEST_F(WindowDevice, EraseCopyAndReadBackOnTheDefaultWindow) {
    c_device& d = select("win");
    // With decomposed at 0 the help text says Combined. It is set to 1 afterwards so that
    // erase_color is taken as red, green and blue bytes and not as a table index.
    d.decomposed = 0;
    EXPECT_EQ(d.help_text(), "Current graphics device: WIN\n    Visual Class: TrueColor\n    Bits Per RGB: 8 (8/8/8)\n"
                             "    Graphics pixels: Combined\n");
    d.decomposed = 1;
    d.erase_color = 0x0000FF;  // red, decomposed
    ASSERT_EQ(d.ready(), 1);
    run_device_job(d, [&] { d.erase(); });
    EXPECT_EQ(d.x_size, 400);
    c_data red;
    read(d, 0, 0, 4, 4, 1, 0, 0, red);
    EXPECT_EQ(extents_of(red), (std::vector<int64_t>{3, 4, 4}));
    EXPECT_EQ((std::vector<uint8_t>{bytes_of(red)[0], bytes_of(red)[1], bytes_of(red)[2]}),
              (std::vector<uint8_t>{255, 0, 0}));
    // A copy reaching past the source's left edge fills the destination black first and copies
    // the source's first 40 columns to destination x 10.
    std::vector<uint8_t> stripe(50 * 50, 128);
    run_device_job(d, [&] { d.draw_image(-1, 0, 0, 50, 50, 50, 50, 0, 0, 0, 0, stripe.data()); });
    // The source columns run from -10 to 39 and go to destination columns 100 to 149. The ten that
    // do not exist give line[0] to line[9], and source column 0 arrives at line[10].
    run_device_job(d, [&] { d.copy_area(-10, 0, 50, 50, 100, 100, -1); });
    c_data copied;
    read(d, 100, 100, 50, 1, 0, 0, 0, copied);
    const std::vector<uint8_t> line = bytes_of(copied);
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(line[9], 0);
    EXPECT_EQ(line[10], 128);
    EXPECT_EQ(line[49], 128);
    // Line style 1 draws dashes of 1 and gaps of 5.
    run_device_job(d, [&] {
        d.set_color(0xFFFFFF, -1);
        d.set_linestyle(1);
        d.draw_line(0, 300, 0, 399, 300, 0);
    });
    c_data dashes;
    // One dash and one gap make a period of 6 pixels, so pixels 0 and 6 are lit and pixel 3 is in
    // a gap.
    read(d, 0, 300, 12, 1, 0, 0, 2, dashes);  // green: the red background reads 0
    const std::vector<uint8_t> dash = bytes_of(dashes);
    EXPECT_EQ(dash[0], 255);
    EXPECT_EQ(dash[3], 0);
    EXPECT_EQ(dash[6], 255);
    if (const char* dir = std::getenv("TL_GRAPHICS_ARTIFACTS")) {
        c_data shot;
        // Order 1 puts the top row first, as QImage expects. The rows are packed without padding,
        // so the stride is given as 3 * x_size. QImage uses the cell's memory without copying it,
        // so the cell is released only after the save.
        read(d, 0, 0, d.x_size, d.y_size, 1, 1, 0, shot);
        QImage image(static_cast<const uchar*>(shot.address()), d.x_size, d.y_size, 3 * d.x_size,
                     QImage::Format_RGB888);
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/graphics_window.png"));
        shot.release();
    }
    red.release(), copied.release(), dashes.release();
}

TEST_F(WindowDevice, AResizedWindowKeepsItsPictureAtTheTopLeftOnTheBackground) {
    c_device& d = select("win");
    ASSERT_EQ(d.ready(), 1);
    d.erase_color = 0x0000FF;
    run_device_job(d, [&] { d.erase(); });
    auto* window = static_cast<c_window*>(drawable_by_window_index(s(), 0));
    ASSERT_NE(window, nullptr);
    *static_cast<int32_t*>(s().sysvars.sysvar_tag_address("!P", "BACKGROUND")) = 0xFF0000;  // blue
    window->resize(600, 500);
    // The resize is completed by events, so the event loop has to run before the size and the
    // pixels are checked.
    process_gui_events(0.1);
    ASSERT_EQ(window->get_width(), 600);
    c_data corner, beyond;
    // Rows count from the bottom, so in a window 500 high the top row is 499. The old picture
    // stays at the top left, which gives it new row numbers.
    read(d, 0, 499, 1, 1, 1, 0, 0, corner);   // the old top-left pixel
    read(d, 599, 0, 1, 1, 1, 0, 0, beyond);   // new area at the bottom right
    EXPECT_EQ(bytes_of(corner), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(bytes_of(beyond), (std::vector<uint8_t>{0, 0, 255}));
    corner.release(), beyond.release();
}

// A job repaints what it touched, widened by a pixel, in window rows.
TEST_F(WindowDevice, TheTouchedRectangleCoversWhatAJobDrew) {
    c_device& d = select("win");
    ASSERT_EQ(d.ready(), 1);
    run_device_job(d, [&] { d.draw_line(10.5, 10, 0, 20.2, 30, 0); });
    // The window is 400 high, so y 30 is window row 369 and y 10 is row 389; a pixel more on each
    // side gives 368 and 390. In x, 10.5 and 20.2 fall in columns 10 and 20, which become 9 and
    // 21.
    EXPECT_EQ((std::vector<int32_t>(d.touched, d.touched + 4)), (std::vector<int32_t>{9, 368, 21, 390}));
    const double x[3] = {100, 150, 120}, y[3] = {5, 5, 40}, z[3] = {0, 0, 0};
    run_device_job(d, [&] { d.fill_polygon(3, x, y, z); });
    EXPECT_EQ((std::vector<int32_t>(d.touched, d.touched + 4)), (std::vector<int32_t>{99, 358, 151, 395}));
    run_device_job(d, [] {});  // nothing drawn: the empty rectangle stays empty
    // A left edge greater than the right edge marks an empty rectangle. It also shows that a job
    // does not inherit the rectangle of the one before.
    EXPECT_GT(d.touched[0], d.touched[2]);
}

TEST_F(WindowDevice, StartsMakeOneApplicationAndAShutdownANewTable) {
    start_qt_application(0);
    QCoreApplication* first = QCoreApplication::instance();
    int32_t count = 0, primary = -1;
    const s_screen_info* table = qt_screen_table(count, primary);
    start_qt_application(0);
    // The same pointer shows that a repeated start leaves the screen table alone.
    EXPECT_EQ(qt_screen_table(count, primary), table);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(primary, 0);
    // An argument of 1 shuts down: the started state goes to 0 and the screen table is emptied.
    // The next start fills the table again, and the application instance is still the first one.
    start_qt_application(1);
    EXPECT_EQ(qt_application_started(), 0);
    qt_screen_table(count, primary);
    EXPECT_EQ(count, 0);
    start_qt_application(0);
    EXPECT_EQ(QCoreApplication::instance(), first);
    qt_screen_table(count, primary);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(primary_screen().available_width, 800);
}

// On a real X server (graphics_xvfb_check.sh): what needs one, placement and grabbing a window
// that keeps no backing image.
class XcbWindow : public GraphicsDevices {
protected:
    // The skip returns before the base SetUp, so no session is started and the test body does not
    // run. GoogleTest still calls TearDown after a skip, so a base class TearDown has to cope with
    // that.
    void SetUp() override {
        if (!std::getenv("TL_GRAPHICS_XCB")) GTEST_SKIP() << "needs an X server";
        GraphicsDevices::SetUp();
    }
};

TEST_F(XcbWindow, AWindowWithoutBackingImageIsReadFromTheScreen) {
    c_device& d = select("win");
    // Qt needs its application object before a widget can be made, so it is started ahead of
    // window_create.
    start_qt_application(0);
    window_create(s(), 3, 0, 0, 100, 50, 200, 100, "");
    d.erase_color = 0x00FF00;  // green
    ASSERT_EQ(d.ready(), 1);
    run_device_job(d, [&] { d.erase(); });
    c_data out;
    read(d, 10, 10, 4, 4, 1, 0, 0, out);
    EXPECT_EQ(extents_of(out), (std::vector<int64_t>{3, 4, 4}));
    const std::vector<uint8_t> b = bytes_of(out);
    EXPECT_EQ((std::vector<uint8_t>{b[0], b[1], b[2]}), (std::vector<uint8_t>{0, 255, 0}));
    out.release();
}

TEST_F(XcbWindow, WindowPositionCountsFromTheBottomOfTheScreen) {
    c_device& d = select("win");
    start_qt_application(0);
    window_create(s(), 1, 0, 1, 100, 50, 200, 100, "");
    ASSERT_EQ(d.ready(), 1);
    c_data position;
    // The value comes back through the same call that sets keywords: the cell passed in is filled
    // with two 16-bit integers, x and then y.
    d.set_keyword(DK_GET_WINDOW_POSITION, &position);
    const auto* v = static_cast<const int16_t*>(position.address());
    const s_screen_info screen = primary_screen();
    EXPECT_EQ(v[0], 100);
    // The 50 passed to window_create and the window's height of 100 are both taken off: with an
    // available height of 600 the result would be 450.
    EXPECT_EQ(v[1], screen.available_height - 50 - 100);
    position.release();
}

}  // namespace
}  // namespace tl::test
