// Widgets on an in-process session, on Qt's offscreen platform: user actions done through Qt
// (clicks, triggered menu entries, moves, resizes, closes) and the events they queue, the
// layouts of bases and the font texts.
#include "session/started_session_test.h"

#include "core/error.h"
#include "exec/execute_text.h"
#include "widgets/font_name.h"
#include "widgets/native_base.h"
#include "widgets/native_button.h"
#include "widgets/qt_application.h"
#include "widgets/widget.h"
#include "widgets/widget_base.h"
#include "widgets/widget_button.h"
#include "widgets/widget_event_queue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>

#include <string>
#include <vector>

namespace tl::test {
namespace {

// The tests name widgets by number: in each test the ids count up from 1 in creation order, so a
// base with two buttons is 1, 2, 3. Adding a widget to a script shifts the ids of those created
// after it, and the expected event strings with them.
class Widgets : public StartedSessionTest {
protected:
    void TearDown() override {
        // The queue is reached without a session argument, so it is cleared here explicitly,
        // before the base class takes the session down.
        widget_event_queue_destroy();
        StartedSessionTest::TearDown();
    }
    // True when the executor reports 1. A script joins its statements with & so that one call can
    // build and realize a whole tree.
    bool run(const std::string& text) { return execute_text(*s().executor, text.c_str(), false, false, false) == 1; }
    c_widget* widget(int32_t id) { return widget_by_id(s(), id); }
    // The cast is unchecked: the id must belong to a button. A null from the lookup stays null.
    c_widget_button* button(int32_t id) { return static_cast<c_widget_button*>(widget(id)); }
    c_widget_base* base(int32_t id) { return static_cast<c_widget_base*>(widget(id)); }
    // Every queued event as "id:select" (button events) or "id:name" through WIDGET_EVENT.
    std::string drain() {
        // The session's output accumulates over a test, so the length is noted first and only the
        // text printed after it is returned.
        const size_t before = output().size();
        // With /nowait an event whose id is 0 means that the queue is empty, which ends the loop.
        // Draining consumes the events, so a second call reports only what was queued since.
        EXPECT_TRUE(run("while 1 do begin & ev = widget_event(/nowait) & if ev.id eq 0 then break & "
                        "if tag_names(ev, /structure_name) eq 'WIDGET_BUTTON' then print, ev.id, ev.select, "
                        "format='(I0,\":\",I0)' else print, ev.id, tag_names(ev, /structure_name), "
                        "format='(I0,\":\",A)' & endwhile"));
        std::string text = output().substr(before);
        // Each event was printed on its own line; turning the newlines into blanks is why the
        // expected strings end in a space.
        for (char& c : text)
            if (c == '\n') c = ' ';
        return text;
    }
};

TEST_F(Widgets, LookupOfUnknownIds) {
    // -1 stands for an id that is not found.
    EXPECT_EQ(widget_find_by_id(s(), 12345), -1);
    ASSERT_TRUE(run("a = widget_base() & b = widget_base() & c = widget_base()"));
    // The result is a zero-based position and not an id: id 2 is the second widget, at position 1.
    EXPECT_EQ(widget_find_by_id(s(), 2), 1);
    EXPECT_EQ(widget_find_by_id(s(), 3), 2);
    EXPECT_EQ(widget_find_by_id(s(), 12345), -1);
    ASSERT_TRUE(run("widget_control, b, /destroy"));
    EXPECT_EQ(widget_find_by_id(s(), 2), -1);
    // Destroying b closes the gap, so id 3 moves from position 2 to 1. A position must therefore
    // not be kept across a destroy, while the id stays good.
    EXPECT_EQ(widget_find_by_id(s(), 3), 1);
}

TEST_F(Widgets, FontSpecs) {
    struct s_case {
        const char* text;
        const char* family;
        int32_t size;
        bool bold, italic;
    };
    // The size follows the @ and the style flags follow the size. Without a usable number the size
    // is 10, as for name@ and name@x. An @ with nothing before it is no separator, so @12 is a
    // family name as a whole. A blank and a minus sign before the digits are accepted, giving -3.
    const s_case cases[] = {
        {"Helvetica", "Helvetica", 10, false, false}, {"name@14/i", "name", 14, false, true},
        {"name@12/b/i", "name", 12, true, true},      {"name@9", "name", 9, false, false},
        {"name@", "name", 10, false, false},          {"name@x", "name", 10, false, false},
        {"@12", "@12", 10, false, false},             {"name@ -3", "name", -3, false, false},
    };
    for (const s_case& c : cases) {
        const s_font_spec f = parse_font_spec(c.text);
        EXPECT_EQ(f.family, c.family) << c.text;
        EXPECT_EQ(f.size, c.size) << c.text;
        EXPECT_EQ(f.bold, c.bold) << c.text;
        EXPECT_EQ(f.italic, c.italic) << c.text;
    }
    // A style flag with no @ before it is refused, as in name/b and a/b@12, and so is name@ab,
    // although name@x above passes with the default size.
    for (const char* bad : {"name/b", "name@ab", "a/b@12"}) {
        try {
            parse_font_spec(bad);
            // Reached only when the parse returned instead of throwing.
            ADD_FAILURE() << bad;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INTERN) << bad;
            // The text field ends after the colon and the blank; the refused spec is not part of
            // it.
            EXPECT_STREQ(e.text, "invalid font spec: ") << bad;
        }
    }
}

TEST_F(Widgets, RadioAndCheckSelectSequences) {
    ASSERT_TRUE(run("e = widget_base(/exclusive) & r1 = widget_button(e, value='a') & "
                    "r2 = widget_button(e, value='b', /no_release) & r3 = widget_button(e, value='c') & "
                    "widget_control, e, /realize"));
    // Clicks go to r1, r2, r3 and r1 again. Selecting a radio button first queues the release of
    // the one that was on: 2:1, then 2:0 3:1. Button 3 has /no_release, so the third click gives
    // 4:1 with no 3:0, and the last gives 4:0 2:1.
    for (int32_t id : {2, 3, 4, 2}) button(id)->radio_peer->click();
    EXPECT_EQ(drain(), "2:1 2:0 3:1 4:1 4:0 2:1 ");
    ASSERT_TRUE(run("n = widget_base(/nonexclusive) & c1 = widget_button(n, value='x') & "
                    "c2 = widget_button(n, value='y') & widget_control, n, /realize"));
    // The parent's kind decides which peer a button gets: radio_peer under an exclusive base,
    // check_peer under a nonexclusive one. The base took id 5, so the buttons are 6 and 7.
    ASSERT_NE(button(6)->check_peer, nullptr);
    // Check buttons toggle independently: two clicks switch 6 on and off, and the click on 7
    // queues nothing for 6.
    button(6)->check_peer->click();
    button(7)->check_peer->click();
    EXPECT_EQ(drain(), "6:1 6:0 7:1 ");
    EXPECT_TRUE(button(7)->check_peer->isChecked());
    ASSERT_TRUE(run("widget_control, c2, set_button=0"));
    EXPECT_FALSE(button(7)->check_peer->isChecked());
}

TEST_F(Widgets, PushButtonPressAndRelease) {
    ASSERT_TRUE(run("b = widget_base(/row) & p = widget_button(b, value='plain') & "
                    "q = widget_button(b, value='both', /pushbutton_events) & widget_control, b, /realize"));
    // A mouse click is a press followed by a release, yet a plain button queues one event for the
    // pair.
    QTest::mouseClick(button(2)->text_peer, Qt::LeftButton);
    EXPECT_EQ(drain(), "2:1 ");
    QTest::mouseClick(button(3)->text_peer, Qt::LeftButton);
    // With /pushbutton_events the same click gives two events, select 1 for the press and 0 for
    // the release.
    EXPECT_EQ(drain(), "3:1 3:0 ");
    ASSERT_TRUE(run("widget_control, q, pushbutton_events=0"));
    // The setting can be cleared on an existing button, which then goes back to one event per
    // click.
    button(3)->text_peer->click();
    EXPECT_EQ(drain(), "3:1 ");
}

TEST_F(Widgets, MenuBarMenusSubmenusAndEntries) {
    // The menu bar itself takes id 2, which makes File 3, Open 4, Recent 5, one 6 and Keep 7.
    ASSERT_TRUE(run("b = widget_base(mbar=mb) & f = widget_button(mb, value='File') & "
                    "o = widget_button(f, value='Open', accelerator='Ctrl+O') & r = widget_button(f, value='Recent') & "
                    "r1 = widget_button(r, value='one') & k = widget_button(f, value='Keep', /checked_menu, /separator) & "
                    "widget_control, k, /set_button & widget_control, b, /realize"));
    QMenuBar* bar = base(1)->main_peer->menuBar();
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(bar->actions()[0]->text(), "File");
    std::vector<std::string> entries;
    // The separator is an action of its own placed before Keep, so Keep stands at index 3 and not
    // 2. Entries that open a submenu are marked, because their action carries a menu.
    for (QAction* a : file->actions())
        entries.push_back(a->isSeparator() ? "-" : (a->menu() ? "menu " : "") + a->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Open", "menu Recent", "-", "Keep"}));
    EXPECT_EQ(file->actions()[0]->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(file->actions()[1]->menu()->actions()[0]->text(), "one");
    QAction* keep = file->actions()[3];
    EXPECT_TRUE(keep->isCheckable());
    EXPECT_TRUE(keep->isChecked());
    // Triggering the action stands in for the user's choice without opening the menu; it must
    // queue the entry's own id, also from inside a submenu.
    file->actions()[0]->trigger();
    file->actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(drain(), "4:1 6:1 ");
}

TEST_F(Widgets, RowsColumnsAndFreePlacement) {
    // Five buttons in two rows are filled row by row with three in the first: ids 2, 3 and 4 share
    // one y, ids 5 and 6 the next.
    ASSERT_TRUE(run("b = widget_base(row=2) & for i = 1, 5 do x = widget_button(b, value='b' + strtrim(i, 2)) & "
                    "widget_control, b, /realize"));
    std::vector<int> y;
    for (int32_t id = 2; id <= 6; ++id) y.push_back(button(id)->text_peer->y());
    EXPECT_EQ(y[0], y[1]);
    EXPECT_EQ(y[1], y[2]);
    EXPECT_EQ(y[3], y[4]);
    EXPECT_LT(y[0], y[3]);
    EXPECT_LT(button(2)->text_peer->x(), button(3)->text_peer->x());
    // The rows share their columns, so the first button of the second row lines up with the first
    // button of the first.
    EXPECT_EQ(button(2)->text_peer->x(), button(5)->text_peer->x());

    ASSERT_TRUE(run("c = widget_base(column=1) & for i = 1, 4 do x = widget_button(c, value='c') & "
                    "widget_control, c, /realize"));
    // The base is id 7 and its buttons 8 to 11. The loop stops at 10 because each step compares a
    // button with the one after it.
    for (int32_t id = 8; id <= 10; ++id) {
        EXPECT_EQ(button(id)->text_peer->x(), button(id + 1)->text_peer->x());
        EXPECT_LT(button(id)->text_peer->y(), button(id + 1)->text_peer->y());
    }
    // An exclusive base without ROW or COLUMN is one column.
    ASSERT_TRUE(run("e = widget_base(/exclusive) & x = widget_button(e, value='1') & x = widget_button(e, value='2') & "
                    "widget_control, e, /realize"));
    EXPECT_EQ(button(13)->radio_peer->x(), button(14)->radio_peer->x());
    EXPECT_LT(button(13)->radio_peer->y(), button(14)->radio_peer->y());

    ASSERT_TRUE(run("f = widget_base() & x = widget_button(f, value='at', xoffset=30, yoffset=40, xsize=50, ysize=25) & "
                    "widget_control, f, /realize"));
    const QRect at = button(16)->text_peer->geometry();
    // In a base without a layout the offsets and sizes are taken as given, relative to the base.
    EXPECT_EQ(at, QRect(30, 40, 50, 25));
    // The minimum size counts the button's extent but not its offset: 50 by 25, not 80 by 65.
    EXPECT_EQ(base(15)->child_peer->minimumSize(), QSize(50, 25));
}

TEST_F(Widgets, UnitsAndTopLevelGeometry) {
    ASSERT_TRUE(run("b = widget_base(units=1, xsize=2, ysize=1) & widget_control, b, /realize & "
                    "widget_control, b, tlb_get_size=size & print, size"));
    // UNITS=1 is inches at 85 pixels each, so 2 by 1 gives 170 by 85.
    EXPECT_NE(output().find("170          85"), std::string::npos) << output();
    ASSERT_TRUE(run("c = widget_base(units=2, xsize=1, ysize=3) & widget_control, c, /realize"));
    // UNITS=2 is centimetres, 85 / 2.54 = 33.46 pixels each. One gives 33 and three give 100;
    // multiplying an already rounded 33 would give 99.
    EXPECT_EQ(base(2)->main_peer->size(), QSize(33, 100));
    ASSERT_TRUE(run("x = widget_button(c, value='x') & widget_control, x, tlb_set_xoffset=100"));
    // A top-level setting given through the button x acts on the window that holds it, base 2.
    EXPECT_EQ(base(2)->main_peer->x(), 100);
}

TEST_F(Widgets, TopLevelMoveSizeAndKillRequests) {
    ASSERT_TRUE(run("b = widget_base(/tlb_size_events, /tlb_move_events, /tlb_kill_request_events, xsize=200, ysize=100) & "
                    "widget_control, b, /realize"));
    // Drops whatever realizing the window queued, so that the events drained below come from the
    // resize, move and close alone.
    widget_event_queue_destroy();
    c_native_base_main* window = base(1)->main_peer;
    window->resize(300, 150);
    window->move(40, 50);
    // Qt delivers these changes through its event loop, so it has to run before the queue is read.
    process_gui_events(0.1);
    window->close();
    process_gui_events(0.1);
    // The resize arrives as WIDGET_BASE, the move as WIDGET_TLB_MOVE and the close as
    // WIDGET_KILL_REQUEST.
    EXPECT_EQ(drain(), "1:WIDGET_BASE 1:WIDGET_TLB_MOVE 1:WIDGET_KILL_REQUEST ");
    ASSERT_TRUE(run("widget_control, b, send_event={id: 0L, top: 0L, handler: 0L} & ev = widget_event(/nowait)"));
    // With kill requests on, closing only queued an event and the base still exists.
    ASSERT_NE(widget(1), nullptr);
    // Without kill requests, closing the window destroys the tree.
    ASSERT_TRUE(run("widget_control, b, tlb_kill_request_events=0"));
    window->close();
    process_gui_events(0.1);
    EXPECT_EQ(widget(1), nullptr);
}

TEST_F(Widgets, ToolTipsAndLabelsArePlainText) {
    ASSERT_TRUE(run("b = widget_base() & t = widget_button(b, value='<b>bold</b>', tooltip='<img src=\"/etc/x\">') & "
                    "widget_control, b, /realize"));
    // Qt shows a tooltip that looks like markup as rich text, which could load the named image.
    // The text is therefore stored escaped.
    EXPECT_EQ(button(2)->text_peer->toolTip(), "&lt;img src=&quot;/etc/x&quot;&gt;");
    // A push button draws its text literally, so escaping here would show the entities to the
    // user.
    EXPECT_EQ(button(2)->text_peer->text(), "<b>bold</b>");
}

TEST_F(Widgets, ButtonValueChangesForm) {
    ASSERT_TRUE(run("b = widget_base(/row) & t = widget_button(b, value='text') & widget_control, b, /realize"));
    ASSERT_NE(button(2)->text_peer, nullptr);
    ASSERT_TRUE(run("widget_control, t, set_value=bytarr(2, 16)"));
    // Changing from text to picture replaces the native widget: the old peer pointer becomes null.
    // Peers must be fetched again after SET_VALUE, as these tests do.
    EXPECT_EQ(button(2)->text_peer, nullptr);
    ASSERT_NE(button(2)->image_peer, nullptr);
    // Two bytes of 8 pixels make the bitmap 16 wide, with 16 rows; the peer is 2 pixels larger in
    // each direction. The equal maximum below keeps its height fixed.
    EXPECT_EQ(button(2)->image_peer->minimumSize(), QSize(18, 18));
    EXPECT_EQ(button(2)->image_peer->maximumHeight(), 18);
    ASSERT_TRUE(run("widget_control, t, set_value='again'"));
    ASSERT_NE(button(2)->text_peer, nullptr);
    EXPECT_EQ(button(2)->text_peer->text(), "again");
    // The rebuilt peer must still be connected to the event queue under the same id.
    button(2)->text_peer->click();
    EXPECT_EQ(drain(), "2:1 ");
}

// Minimizing needs a real window system (widgets_xvfb_check.sh runs these on Xvfb).
TEST_F(Widgets, XcbIconifyAndRestore) {
    if (!std::getenv("TL_WIDGETS_XCB")) GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(run("b = widget_base(/tlb_iconify_events, xsize=120, ysize=80) & widget_control, b, /realize"));
    widget_event_queue_destroy();
    ASSERT_TRUE(run("widget_control, b, /iconify"));
    c_native_base_main* window = base(1)->main_peer;
    // The X server answers in its own time: wait for each state instead of a fixed pause.
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->isMinimized(); }, 10000));
    // The restore goes through Qt, as a user's would, while the minimizing came from the program;
    // both must queue an event.
    window->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isMinimized(); }, 10000));
    // Until both events are queued; what came is checked below.
    static_cast<void>(QTest::qWaitFor([] { return widget_event_queue_size() >= 2; }, 10000));
    const size_t before = output().size();
    ASSERT_TRUE(run("while 1 do begin & ev = widget_event(/nowait) & if ev.id eq 0 then break & print, ev.iconified & endwhile"));
    std::string text = output().substr(before);
    for (char& c : text)
        if (c == '\n') c = ' ';
    // The first event has iconified 1 and the second 0. Each value is printed 8 characters wide,
    // and the newlines have become blanks.
    EXPECT_EQ(text, "       1        0 ");
}

TEST_F(Widgets, TitleMapSensitivityAndHourglass) {
    ASSERT_TRUE(run("b = widget_base(title='Tamrel window', map=0) & c = widget_base(b, sensitive=0) & "
                    "x = widget_button(c, value='x') & widget_control, b, /realize"));
    c_native_base_main* window = base(1)->main_peer;
    EXPECT_EQ(window->windowTitle(), "Tamrel window");
    // MAP=0 keeps the window hidden even though realizing has created it.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(base(2)->child_peer->isEnabled());
    // MAP acts on the nearest base: for the button that is its own base, not the window.
    ASSERT_TRUE(run("widget_control, x, map=0"));
    // The window is still hidden, so isVisible would be false in any case. isVisibleTo asks
    // whether the base would show if the window did, which isolates the effect of MAP.
    EXPECT_FALSE(base(2)->child_peer->isVisibleTo(window));
    ASSERT_TRUE(run("widget_control, x, /map & widget_control, b, /map"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(base(2)->child_peer->isVisible());
    ASSERT_TRUE(run("widget_control, c, /sensitive"));
    // The button was never made insensitive itself; Qt disables children with their parent, so
    // enabling base 2 brings it back.
    EXPECT_TRUE(button(3)->text_peer->isEnabled());
    ASSERT_TRUE(run("widget_control, /hourglass"));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Qt stacks override cursors. The hourglass is requested a second time here, and one
    // WIDGET_EVENT call must still leave no override cursor behind.
    ASSERT_TRUE(run("widget_control, /hourglass & ev = widget_event(/nowait)"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The array's first row is the bottom of the picture; a bitmap is 8 pixels per byte.
TEST_F(Widgets, ImageButtons) {
    // The array is 2 columns by 3 rows by 3 colour planes. Row 2 is filled in the red plane and
    // row 0 in the blue one, so the picture must be red at the top, y = 0, and blue at the bottom,
    // y = 2.
    ASSERT_TRUE(run("v = bytarr(2, 3, 3) & v[*, 2, 0] = 255 & v[*, 0, 2] = 255 & b = widget_base() & "
                    "i = widget_button(b, value=v) & m = widget_button(b, value=bytarr(2, 16), yoffset=40) & "
                    "widget_control, b, /realize"));
    const QImage rgb = button(2)->image_peer->label->pixmap().toImage();
    ASSERT_EQ(rgb.size(), QSize(2, 3));
    EXPECT_EQ(rgb.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(rgb.pixelColor(1, 2), QColor(0, 0, 255));
    EXPECT_EQ(button(3)->image_peer->label->pixmap().size(), QSize(16, 16));
    EXPECT_EQ(button(3)->image_peer->minimumSize(), QSize(18, 18));
}

// With BITMAP a text names an image file; one that cannot be read gives an empty picture.
TEST_F(Widgets, ImageFileButtons) {
    // Unequal sides make swapped width and height show up.
    QImage picture(5, 7, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const std::string path = scratch_.at("picture.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    ASSERT_TRUE(run("b = widget_base() & f = widget_button(b, value='" + path + "', /bitmap) & "
                    "g = widget_button(b, value='" + scratch_.at("missing.png") + "', /bitmap) & widget_control, b, /realize"));
    EXPECT_EQ(button(2)->image_mode, IMAGE_FILE);
    EXPECT_EQ(button(2)->image_peer->label->pixmap().size(), QSize(5, 7));
    EXPECT_EQ(button(2)->image_width, 5);
    EXPECT_EQ(button(2)->image_height, 7);
    // The unreadable file does not fail the statement: the button is created, with a size of 0 by
    // 0.
    EXPECT_EQ(button(3)->image_width, 0);
    EXPECT_EQ(button(3)->image_height, 0);
    // Without BITMAP the same text is a label.
    ASSERT_TRUE(run("widget_control, f, set_value='label'"));
    ASSERT_NE(button(2)->text_peer, nullptr);
    EXPECT_EQ(button(2)->text_peer->text(), "label");
}

// Destroyed trees leave no window behind once events have run.
TEST_F(Widgets, DestroyedTreesFreeTheirWindows) {
    // Windows still waiting to be deleted must be gone before the count is taken, or their removal
    // during the test would hide a leak.
    process_gui_events(0.1);
    const qsizetype before = QApplication::topLevelWidgets().size();
    ASSERT_TRUE(run("for i = 1, 5 do begin & b = widget_base(/row) & x = widget_button(b, value='x') & "
                    "widget_control, b, /realize & widget_control, b, /destroy & endfor"));
    process_gui_events(0.1);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

}  // namespace
}  // namespace tl::test
