// CURSOR's waits on the window device, driven by synthetic mouse events on Qt's offscreen
// platform; closing the window during a wait ends it with -1, -1.
#include "session/started_session_test.h"

#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/qt/window.h"
#include "widgets/qt_application.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace tl::test {
namespace {

class CursorWindow : public StartedSessionTest {
protected:
    void set_environment() override { env_.set("QT_QPA_PLATFORM", "offscreen"); }
    c_device& window_device() {
        device_select(s(), "win", false);
        c_device& d = current_device(s());
        EXPECT_EQ(d.ready(), 1);
        return d;
    }
    c_window* window() { return static_cast<c_window*>(drawable_by_window_index(s(), 0)); }
    // Reads the cursor in the given mode while `events` runs from the event loop.
    // A wait that never ends closes the window after 5 s, so the test fails instead of hanging.
    void read(c_device& d, int32_t mode, const std::function<void()>& events, int32_t& x, int32_t& y) {
        QTimer::singleShot(30, events);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            if (c_window* w = window()) w->close();
        });
        watchdog.start(5000);
        x = y = -2;
        // As CURSOR does it: no drawing job (the window may go during the wait).
        d.begin_job();
        d.set_cursor(1, -1, -1);
        d.read_cursor(x, y, mode);
        d.end_job();
    }
};

TEST_F(CursorWindow, WaitModesEndOnTheirEvents) {
    c_device& d = window_device();
    c_window* w = window();
    ASSERT_NE(w, nullptr);
    const int32_t h = w->get_height();
    struct s_case {
        const char* what;
        int32_t mode;
        std::function<void()> events;
        int32_t x, y, button;
    };
    const s_case cases[] = {
        {"WAIT on a press", 1, [w] { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 20)); }, 10, h - 21, 1},
        {"DOWN on a press", 3, [w] { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(30, 5)); }, 30, h - 6, 4},
        {"UP on a release", 4,
         [w] {
             QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 1));
             QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(40, 50));
         },
         40, h - 51, 1},
        {"CHANGE on a move", 2, [w] { QTest::mouseMove(w, QPoint(9, 11)); }, 9, h - 12, 0},
        {"a key ends a wait", 1, [w] { QTest::keyClick(w, Qt::Key_A); }, 9, h - 12, 0},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t x, y;
        read(d, c.mode, c.events, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(sysvar_long(s(), "!MOUSE", "X"), c.x);
        EXPECT_EQ(sysvar_long(s(), "!MOUSE", "BUTTON"), c.button);
        // A press leaves the button recorded as down, which would end the next wait at once; a
        // move clears it.
        QTest::mouseMove(w, QPoint(c.x + 1, 3));
        QTest::mouseMove(w, QPoint(c.x, h - 1 - c.y));
        process_gui_events(0.05);
    }
}

TEST_F(CursorWindow, ClosingTheWindowEndsTheWait) {
    c_device& d = window_device();
    c_window* w = window();
    ASSERT_NE(w, nullptr);
    int32_t x, y;
    read(d, 1, [w] { w->close(); }, x, y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(sysvar_long(s(), "!MOUSE", "Y"), -1);
    EXPECT_EQ(drawable_by_window_index(s(), 0), nullptr);
}

// On a real X server (graphics_xvfb_check.sh): TVCRS really moves the pointer, and CURSOR reads
// it back where it was put.
class XcbCursor : public StartedSessionTest {
protected:
    void SetUp() override {
        if (!std::getenv("TL_GRAPHICS_XCB")) GTEST_SKIP() << "needs an X server";
        StartedSessionTest::SetUp();
    }
};

TEST_F(XcbCursor, ThePointerMovesWhereTvcrsPutsIt) {
    device_select(s(), "win", false);
    c_device& d = current_device(s());
    ASSERT_EQ(d.ready(), 1);
    c_window* w = static_cast<c_window*>(drawable_by_window_index(s(), 0));
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    process_gui_events(0.2);
    const int32_t h = w->get_height();
    int32_t x = -2, y = -2;
    d.begin_job();
    d.set_cursor(1, 100, h - 1 - 50);
    process_gui_events(0.1);
    d.read_cursor(x, y, 0);
    d.end_job();
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
}

}  // namespace
}  // namespace tl::test
