// The value widgets on an in-process session, on Qt's offscreen platform: typing into text
// widgets and combo boxes, clicks on list rows, slider moves, mouse presses on draw widgets,
// table cells and tab positions, and the dialogs answered from a timer.
#include "session/started_session_test.h"

#include "exec/execute_text.h"
#include "widgets/dialogs.h"
#include "widgets/qt_application.h"
#include "widgets/widget.h"
#include "widgets/widget_draw.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_lists.h"
#include "widgets/widget_slider.h"
#include "widgets/widget_table.h"
#include "widgets/widget_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Runs statements in the session and checks them from two sides: the Qt peers of the widgets and
// the records in the widget event queue. Variables set by one statement stay available to later
// ones, which is how a test creates "t" and then asks for its id.
class WidgetKinds : public StartedSessionTest {
protected:
    void TearDown() override {
        // Undoes the switch that answer() turns on. The queue is then destroyed, so unread records
        // do not reach the next test, and both happen before the session itself is torn down.
        answer_dialogs_without_display(false);
        widget_event_queue_destroy();
        StartedSessionTest::TearDown();
    }
    bool run(const std::string& text) { return execute_text(*s().executor, text.c_str(), false, false, false) == 1; }
    template <class T>
    T* widget(int32_t id) {
        // The cast is unchecked: T has to be the class of the widget that the id was created as.
        return static_cast<T*>(widget_by_id(s(), id));
    }
    // Reads a number, mostly a widget id, back from the session by printing it. Parsing starts at
    // the old value of "printed", so nothing else may have been printed since the last long_of or
    // print call.
    int32_t long_of(const char* name) {
        EXPECT_TRUE(run(std::string("print, ") + name + ", format='(I0)'"));
        const std::string text = output().substr(printed);
        printed = output().size();
        return std::stoi(text);
    }
    // Moves "printed" forward first, so earlier output is left out. Trailing line ends are removed
    // but leading blanks are kept, which is why expected values carry their column padding, such
    // as "           1".
    std::string print(const std::string& expression) {
        printed = output().size();
        EXPECT_TRUE(run("print, " + expression));
        std::string text = output().substr(printed);
        printed = output().size();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Every queued record as "type:v1,v2[,text]".
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        // Popping empties the queue, so each call reports what came since the previous one. Draw
        // records show five values, for example "5:0,1,10,79,1"; the others show two, for example
        // "11:0,10".
        s_widget_event r;
        while (widget_event_pop(r)) {
            std::string e = std::to_string(r.type) + ":" + std::to_string(r.values[0]) + "," + std::to_string(r.values[1]);
            if (r.type == event_type::E_DDRAW)
                e += "," + std::to_string(r.values[2]) + "," + std::to_string(r.values[3]) + "," +
                     std::to_string(r.values[4]);
            if (!r.text.empty()) e += "," + r.text;
            out.push_back(e);
        }
        return out;
    }
    // Answers the next modal dialog from the event loop.
    void answer(std::function<void(QWidget*)> act) {
        // Call this before the statement that opens the dialog, since that statement does not
        // return until the dialog closes. The application has to exist before a timer can be
        // started.
        start_qt_application(0);
        answer_dialogs_without_display(true);
        // Fires from the dialog's own event loop while the statement is still blocked. The action
        // is copied into the timer, but locals it captures by reference must live until the
        // statement has returned.
        QTimer::singleShot(50, [act] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            act(modal);
            // A dialog the action did not close fails the test instead of waiting forever.
            QTimer::singleShot(2000, [modal] {
                // The dialog may already be destroyed by now, so its pointer is just compared
                // until it proves to be the active modal widget.
                if (QApplication::activeModalWidget() != modal) return;
                ADD_FAILURE() << "dialog still open: " << modal->metaObject()->className();
                // Rejecting the visible dialogs ends their event loops, so the blocked statement
                // returns and the test can go on to report its failure.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
            });
        });
    }
    // Offset in the session's output up to which long_of and print have read.
    size_t printed = 0;
};

using V = std::vector<std::string>;

TEST_F(WidgetKinds, TypingIntoTextWidgets) {
    ASSERT_TRUE(run("b = widget_base() & t = widget_text(b, /editable) & a = widget_text(b, /editable, /all_events) "
                    "& widget_control, b, /realize"));
    auto* plain = widget<c_widget_text>(long_of("t"))->peer;
    auto* all = widget<c_widget_text>(long_of("a"))->peer;
    // Without ALL_EVENTS Return is reported as character 10 and inserts nothing.
    QTest::keyClicks(plain, "x");
    QTest::keyClick(plain, Qt::Key_Return);
    QTest::keyClick(plain, Qt::Key_Enter);
    EXPECT_EQ(plain->toPlainText(), "x");
    EXPECT_EQ(drain(), (V{"11:0,10", "11:0,10"}));
    QTest::keyClicks(all, "ab");
    QTest::keyClick(all, Qt::Key_Return);
    // Inserted text is reported as one record of type 12 with its offset, not as single
    // characters. "ab" and the line end take offsets 0 to 2, so "xyz" starts at 3. The text is
    // then 6 long, and Backspace removes one character at 5, giving "13:5,1".
    all->insertPlainText("xyz");
    QTest::keyClick(all, Qt::Key_Backspace);
    EXPECT_EQ(drain(), (V{"11:0,97", "11:1,98", "11:2,10", "12:3,0,xyz", "13:5,1"}));
    // Values set by a statement queue nothing; the records stand for what the user does. The array
    // becomes one line per element, and /append adds "r" as a further line.
    ASSERT_TRUE(run("widget_control, a, set_value=['p', 'q'] & widget_control, a, set_value='r', /append"));
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(all->toPlainText(), "p\nq\nr");
}

TEST_F(WidgetKinds, XcbKeyboardFocusOfTextWidgets) {
    if (!std::getenv("TL_WIDGETS_XCB")) GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(run("b = widget_base(/column) & t = widget_text(b, /kbrd_focus_events) & u = widget_text(b) & "
                    "widget_control, b, /realize"));
    auto* first = widget<c_widget_text>(long_of("t"))->peer;
    auto* second = widget<c_widget_text>(long_of("u"))->peer;
    // The X server answers in its own time: wait for each step instead of a fixed pause.
    first->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first->window(), 10000));
    const auto focus_on = [](QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 10000);
    };
    // Focus goes to the second box first, so that giving it to the first one is a real change. The
    // drain after this drops whatever activation and this step have queued.
    ASSERT_TRUE(focus_on(second));
    drain();
    ASSERT_TRUE(focus_on(first));
    ASSERT_TRUE(focus_on(second));
    // Until both events are queued; what came is checked below.
    static_cast<void>(QTest::qWaitFor([] { return widget_event_queue_size() >= 2; }, 10000));
    // The first box asked for focus events and reports gaining (1) and then losing (0) the focus.
    // The second did not ask, so its own changes are absent.
    EXPECT_EQ(drain(), (V{"7:1,0", "7:0,0"}));
}

TEST_F(WidgetKinds, TextBoxesKeepTheirFirstContentSizeOrTheGivenOne) {
    ASSERT_TRUE(run("b = widget_base() & t = widget_text(b, value='x') & g = widget_text(b, xsize=300, ysize=90) & "
                    "widget_control, b, /realize"));
    auto* small = widget<c_widget_text>(long_of("t"))->peer;
    // Without a given size the one-letter content limits the box, so a layout cannot stretch it
    // across the window.
    EXPECT_LT(small->maximumWidth(), 100);
    auto* given = widget<c_widget_text>(long_of("g"))->peer;
    EXPECT_EQ(given->size(), QSize(300, 90));
}

TEST_F(WidgetKinds, EditableAndLabelFonts) {
    // The font string reads as family, "@", point size and then "/b" for bold. Qt's family()
    // returns the name that was asked for, so the check does not depend on Courier being
    // installed.
    ASSERT_TRUE(run("b = widget_base() & t = widget_text(b) & l = widget_label(b, value='x', font='Courier@14/b') "
                    "& widget_control, b, /realize"));
    auto* text = widget<c_widget_text>(long_of("t"))->peer;
    EXPECT_TRUE(text->isReadOnly());
    ASSERT_TRUE(run("widget_control, t, /editable"));
    EXPECT_FALSE(text->isReadOnly());
    const QFont f = widget<c_widget_label>(long_of("l"))->peer->font();
    EXPECT_EQ(f.family(), "Courier");
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_EQ(widget<c_widget_label>(long_of("l"))->peer->textFormat(), Qt::PlainText);
}

TEST_F(WidgetKinds, ListClicksAndDoubleClicks) {
    ASSERT_TRUE(run("b = widget_base() & l = widget_list(b, value=['a', 'b', 'c'], ysize=200) & "
                    "m = widget_list(b, value=['a', 'b'], /multiple) & widget_control, b, /realize"));
    auto* list = widget<c_widget_list>(long_of("l"))->peer;
    const QPoint row1 = list->visualItemRect(list->item(1)).center();
    // Item views take mouse input on their viewport, and visualItemRect gives viewport
    // coordinates, so the click goes there and not to the list. The record holds the row and then
    // the number of clicks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(drain(), (V{"8:1,1"}));
    // Qt's simulated double click includes ordinary presses too, which may queue single-click
    // records. The checks therefore ask for "8:1,2" as the last record and for exactly one of it.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1);
    const V events = drain();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "8:1,2");
    EXPECT_EQ(std::count(events.begin(), events.end(), "8:1,2"), 1);
    EXPECT_EQ(print("widget_info(l, /list_select)"), "           1");
    EXPECT_EQ(widget<c_widget_list>(long_of("m"))->peer->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(WidgetKinds, ListTopAndExtendedSelection) {
    ASSERT_TRUE(run("b = widget_base() & l = widget_list(b, value='row ' + strtrim(indgen(100), 2), ysize=120) & "
                    "m = widget_list(b, value=['a', 'b', 'c', 'd'], /multiple, ysize=150) & widget_control, b, /realize"));
    auto* list = widget<c_widget_list>(long_of("l"))->peer;
    process_gui_events(0.1);
    EXPECT_EQ(print("widget_info(l, /list_top)"), "           0");
    ASSERT_TRUE(run("widget_control, l, set_list_top=0"));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // A hundred rows do not fit in 120 pixels, so there is something to scroll. The exact top row
    // depends on the font's height, hence the loose checks that follow.
    ASSERT_TRUE(run("widget_control, l, set_list_top=50"));
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_GT(long_of("widget_info(l, /list_top)"), 0);
    auto* multi = widget<c_widget_list>(long_of("m"))->peer;
    QTest::mouseClick(multi->viewport(), Qt::LeftButton, {}, multi->visualItemRect(multi->item(0)).center());
    // Shift extends the selection from row 0 to row 2, and the Ctrl click below takes row 1 out
    // again, which leaves 0 and 2.
    QTest::mouseClick(multi->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      multi->visualItemRect(multi->item(2)).center());
    EXPECT_EQ(print("widget_info(m, /list_select)"), "           0           1           2");
    QTest::mouseClick(multi->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      multi->visualItemRect(multi->item(1)).center());
    EXPECT_EQ(print("widget_info(m, /list_select)"), "           0           2");
    // Each click names the row that was clicked, even the Ctrl click that deselected row 1. The
    // click count is 1, and the selection as a whole has to be asked for with LIST_SELECT.
    EXPECT_EQ(drain(), (V{"8:0,1", "8:2,1", "8:1,1"}));
}

TEST_F(WidgetKinds, DropListAndComboBoxEvents) {
    ASSERT_TRUE(run("b = widget_base() & d = widget_droplist(b, value=['x', 'y'], title='Mode:') & "
                    "c = widget_combobox(b, value=['a', 'b'], /editable) & widget_control, b, /realize"));
    auto* drop = widget<c_widget_droplist>(long_of("d"));
    ASSERT_NE(drop->peer->label, nullptr);
    EXPECT_EQ(drop->peer->label->text(), "Mode:");
    // The index is changed through Qt and not by WIDGET_CONTROL, so it is reported like a choice
    // made by the user.
    drop->box()->setCurrentIndex(1);
    EXPECT_EQ(drain(), (V{"6:1,0"}));
    auto* combo = widget<c_widget_combobox>(long_of("c"))->peer;
    combo->setCurrentIndex(1);
    EXPECT_EQ(drain(), (V{"3:1,0,b"}));
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "new");
    QTest::keyClick(combo, Qt::Key_Return);
    // Text that is not in the list comes with index -1 and the text itself. The keypad Enter below
    // finds the text unchanged and queues nothing, and the count of 2 shows that typed text is not
    // added to the list.
    EXPECT_EQ(drain(), (V{"3:-1,0,new"}));
    QTest::keyClick(combo, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(combo->count(), 2);
}

TEST_F(WidgetKinds, SliderRangesStepsAndReports) {
    ASSERT_TRUE(run("b = widget_base() & s = widget_slider(b) & f = widget_slider(b, maximum=5) & "
                    "g = widget_slider(b, /drag, scroll=7) & n = widget_slider(b, /suppress_value) & "
                    "widget_control, b, /realize"));
    auto* s0 = widget<c_widget_slider>(long_of("s"))->peer;
    EXPECT_EQ(s0->slider->minimum(), 0);
    EXPECT_EQ(s0->slider->maximum(), 100);
    EXPECT_EQ(s0->slider->pageStep(), 10);
    // The default page step is a tenth of the range: 100 / 10 = 10 for the first slider, while 5 /
    // 10 = 0 is raised to 1 here. SCROLL=7 takes the place of this default.
    EXPECT_EQ(widget<c_widget_slider>(long_of("f"))->peer->slider->pageStep(), 1);
    auto* dragged = widget<c_widget_slider>(long_of("g"))->peer;
    EXPECT_EQ(dragged->slider->pageStep(), 7);
    EXPECT_EQ(widget<c_widget_slider>(long_of("n"))->peer->spin, nullptr);
    // Without DRAG a drag reports once, at release; with DRAG every position.
    for (auto* peer : {s0, dragged}) {
        // Marking the handle as held makes the position changes count as a drag, and releasing it
        // ends the drag. The plain slider goes first and yields just its final 30; the other
        // yields 20 and 30 and nothing more at release.
        peer->slider->setSliderDown(true);
        peer->slider->setSliderPosition(20);
        peer->slider->setSliderPosition(30);
        peer->slider->setSliderDown(false);
    }
    EXPECT_EQ(drain(), (V{"10:30,0", "10:20,0", "10:30,0"}));
    EXPECT_EQ(s0->spin->value(), 30);
    s0->spin->selectAll();
    QTest::keyClicks(s0->spin, "42");
    QTest::keyClick(s0->spin, Qt::Key_Return);
    // Typing into the number field reports once, with 42, and not a 4 on the way. The slider
    // follows the field.
    EXPECT_EQ(drain(), (V{"10:42,0"}));
    EXPECT_EQ(s0->slider->value(), 42);
    // Setting the value from a statement moves both the slider and the number field but queues no
    // event.
    ASSERT_TRUE(run("widget_control, s, set_value=20"));
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(s0->slider->value(), 20);
    EXPECT_EQ(s0->spin->value(), 20);
}

// Bounds at the ends of the 32-bit range: the span needs 64 bits, a tenth of it fits in 32.
TEST_F(WidgetKinds, SliderFullRangePageStep) {
    // The lowest value is written as -2147483647L-1 because 2147483648 on its own does not fit a
    // 32-bit long.
    ASSERT_TRUE(run("b = widget_base() & s = widget_slider(b, minimum=-2147483647L-1, maximum=2147483647L) & "
                    "z = widget_slider(b, minimum=-2147483647L-1, maximum=0) & widget_control, b, /realize"));
    auto* full = widget<c_widget_slider>(long_of("s"))->peer;
    EXPECT_EQ(full->slider->minimum(), INT32_MIN);
    EXPECT_EQ(full->slider->maximum(), INT32_MAX);
    // The span is 4294967295, and a tenth of it, cut to a whole number, is 429496729. For the
    // slider ending at 0 the span is 2147483648, which gives 214748364.
    EXPECT_EQ(full->slider->pageStep(), 429496729);
    EXPECT_EQ(widget<c_widget_slider>(long_of("z"))->peer->slider->pageStep(), 214748364);
    ASSERT_TRUE(run("widget_control, s, set_value=2147483647L"));
    EXPECT_EQ(full->slider->value(), INT32_MAX);
    EXPECT_EQ(full->spin->value(), INT32_MAX);
}

TEST_F(WidgetKinds, DrawWidgetMouseAndViewport) {
    ASSERT_TRUE(run("b = widget_base() & d = widget_draw(b, xsize=200, ysize=100, /button_events, /motion_events) & "
                    "a = widget_draw(b, xsize=400, ysize=300, x_scroll_size=100, y_scroll_size=80, /app_scroll) & "
                    "widget_control, b, /realize"));
    auto* draw = widget<c_widget_draw>(long_of("d"))->peer;
    EXPECT_EQ(draw->width(), 200);
    QTest::mousePress(draw, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseRelease(draw, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mousePress(draw, Qt::RightButton, {}, QPoint(0, 99));
    QTest::mousePress(draw, Qt::MiddleButton, {}, QPoint(5, 0));
    // Rows are counted from the bottom: in a height of 100, Qt's y of 20 becomes 99 - 20 = 79, 99
    // becomes 0 and 0 becomes 99. The values are 0 for a press or 1 for a release, the pressed
    // state, x, y and the button, where left is 1, middle 2 and right 4.
    EXPECT_EQ(drain(), (V{"5:0,1,10,79,1", "5:1,0,10,79,1", "5:0,1,0,0,4", "5:0,1,5,99,2"}));
    auto* scrolled = widget<c_widget_draw>(long_of("a"))->peer;
    ASSERT_NE(scrolled->scroll_area, nullptr);
    // The scrolling area is 20 pixels larger each way than the visible size asked for: 100 + 20 by
    // 80 + 20.
    EXPECT_EQ(scrolled->scroll_area->size(), QSize(120, 100));
    QScrollBar* bar = scrolled->scroll_area->verticalScrollBar();
    // A scroll bar signals real changes only, so it is moved to 5 before it goes back to 0. Each
    // move should queue one record.
    bar->setValue(5);
    bar->setValue(0);
    const V events = drain();
    ASSERT_EQ(events.size(), 2u);
    // Kind 3 is a scroll. The vertical position is measured from the bottom as well, so the bar's
    // 0 at the top is reported as the bar's maximum.
    EXPECT_EQ(events[1], "5:3,1,0," + std::to_string(bar->maximum()) + ",0");
}

TEST_F(WidgetKinds, TableCellsAndTabPositions) {
    ASSERT_TRUE(run("b = widget_base() & t = widget_table(b, value=findgen(3, 2)) & e = widget_tab(b, location=7) & "
                    "n = widget_tab(b, location=-2) & p = widget_base(e, title='One') & q = widget_base(e, title='Two') "
                    "& widget_control, b, /realize"));
    auto* table = widget<c_widget_table>(long_of("t"))->peer;
    EXPECT_EQ(table->model->rowCount(), 2);
    EXPECT_EQ(table->model->columnCount(), 3);
    // FINDGEN(3, 2) makes 3 columns and 2 rows, the first index running along a row. Row 1, column
    // 2 therefore holds 1 * 3 + 2 = 5.
    EXPECT_EQ(table->model->data(table->model->index(1, 2), Qt::DisplayRole).toFloat(), 5.0f);
    // No value is offered for editing and no action starts an editor, so this table's cells can be
    // read but not changed by the user.
    EXPECT_FALSE(table->model->data(table->model->index(1, 2), Qt::EditRole).isValid());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    auto* east = widget<c_widget_tab>(long_of("e"))->peer;
    // A LOCATION outside the range is held to its nearest end: 7 ends up on the right side and -2
    // at the top.
    EXPECT_EQ(east->tabPosition(), QTabWidget::East);
    EXPECT_EQ(widget<c_widget_tab>(long_of("n"))->peer->tabPosition(), QTabWidget::North);
    ASSERT_EQ(east->count(), 2);
    EXPECT_EQ(east->tabText(0), "One");
    EXPECT_EQ(east->tabText(1), "Two");
    ASSERT_TRUE(run("widget_control, t, set_value=fltarr(4, 5)"));
    EXPECT_EQ(table->model->rowCount(), 5);
}

// Without VALUE the grid is empty; SET_VALUE fills it later.
TEST_F(WidgetKinds, TableWithoutValueRealizesEmpty) {
    ASSERT_TRUE(run("b = widget_base() & t = widget_table(b) & widget_control, b, /realize"));
    auto* table = widget<c_widget_table>(long_of("t"))->peer;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model->rowCount(), 0);
    EXPECT_EQ(table->model->columnCount(), 0);
    // The peer fetched before this statement is used again after it, so the value has to fill the
    // existing grid in place.
    ASSERT_TRUE(run("widget_control, t, set_value=findgen(3, 2)"));
    EXPECT_EQ(table->model->rowCount(), 2);
    EXPECT_EQ(table->model->data(table->model->index(1, 2), Qt::DisplayRole).toFloat(), 5.0f);
}

// Gives null when the dialog is not a message box or does not have that button. The case loop
// below clicks the result directly, so each case has to name a button that its call shows.
QPushButton* button_of(QWidget* modal, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? qobject_cast<QPushButton*>(box->button(which)) : nullptr;
}

TEST_F(WidgetKinds, MessageBoxButtonsAndDefaults) {
    struct s_case {
        const char* call;
        QMessageBox::StandardButton click;
        QMessageBox::StandardButton expected_default;  // NoButton: none set
        const char* result;
    };
    // A question defaults to Yes, and DEFAULT_NO wins over DEFAULT_CANCEL when both are set.
    // DEFAULT_CANCEL without CANCEL leaves no default, and CANCEL on its own does not take the
    // default away from OK.
    const s_case cases[] = {
        {"dialog_message('x', /question, /cancel)", QMessageBox::Cancel, QMessageBox::Yes, "Cancel"},
        {"dialog_message('x', /question, /cancel)", QMessageBox::No, QMessageBox::Yes, "No"},
        {"dialog_message('x', /question)", QMessageBox::Yes, QMessageBox::Yes, "Yes"},
        {"dialog_message('x', /question, /default_no, /default_cancel, /cancel)", QMessageBox::Yes, QMessageBox::No,
         "Yes"},
        {"dialog_message('x', /default_cancel)", QMessageBox::Ok, QMessageBox::NoButton, "OK"},
        {"dialog_message('x', /error, /information, /cancel)", QMessageBox::Ok, QMessageBox::Ok, "OK"},
    };
    for (const s_case& c : cases) {
        QMessageBox::StandardButton seen_default = QMessageBox::NoButton;
        // Capturing by reference works because print returns after the dialog has closed, while
        // both locals are still in scope.
        answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failed assertion leaves just this lambda. The dialog then stays open until the
            // second timer in answer() rejects it.
            ASSERT_NE(box, nullptr);
            if (box->defaultButton()) seen_default = box->standardButton(box->defaultButton());
            button_of(modal, c.click)->click();
        });
        EXPECT_EQ(print(c.call), c.result) << c.call;
        EXPECT_EQ(seen_default, c.expected_default) << c.call;
    }
    // An information box despite ERROR, and text that looks like HTML shown as typed.
    answer([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->windowTitle(), "Information");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), "<b>bold</b>\nline two");
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(print("dialog_message(['<b>bold</b>', 'line two'], /error, /information)"), "OK");
    answer([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Mine");
        // Closing the window without pressing a button answers No when the question has no Cancel
        // button.
        modal->close();
    });
    EXPECT_EQ(print("dialog_message('x', title='Mine', /question)"), "No");
}

TEST_F(WidgetKinds, ColourAndFontChoosers) {
    answer([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Please select a color");
        dialog->setCurrentColor(QColor(255, 0, 0));
        dialog->accept();
    });
    // The colour comes back as one number with red in the lowest byte: pure red is 255 and pure
    // green is 255 * 256 = 65280. A cancelled chooser gives 0, not the colour picked before.
    EXPECT_EQ(print("dialog_pickcolor()"), "         255");
    answer([](QWidget* modal) {
        qobject_cast<QColorDialog*>(modal)->setCurrentColor(QColor(0, 255, 0));
        qobject_cast<QDialog*>(modal)->accept();
    });
    EXPECT_EQ(print("dialog_pickcolor()"), "       65280");
    answer([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(print("dialog_pickcolor()"), "           0");
    answer([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(print("strlen(dialog_pickfont())"), "           0");
    // Weight 700 adds "/b" while 600 does not, and the italic mark comes before the bold one.
    EXPECT_EQ(dialog_font_spec("Arial", 12, false, 700), "Arial@12/b");
    EXPECT_EQ(dialog_font_spec("Arial", 9, true, 700), "Arial@9/i/b");
    EXPECT_EQ(dialog_font_spec("Arial", 9, false, 600), "Arial@9");
}

TEST_F(WidgetKinds, FileChooserFilters) {
    struct s_case {
        QStringList patterns, descriptions;
        bool table;
        QStringList filters;
    };
    // In the list form, several patterns are offered joined in one entry that starts with a blank,
    // then singly, and "*.*" closes the list. A "*.*" given by the caller is neither joined in nor
    // repeated. The table form pairs each pattern with its description and adds no "*.*".
    const s_case cases[] = {
        {{"*.pro", "*.sav"}, {}, false, {" *.pro *.sav", "*.pro", "*.sav", "*.*"}},
        {{"*.*"}, {}, false, {"*.*"}},
        {{"*.pro", "*.*"}, {}, false, {" *.pro", "*.pro", "*.*"}},
        {{"*.pro", "*.txt"}, {"Programs", "Texts"}, true, {"Programs (*.pro)", "Texts (*.txt)"}},
    };
    for (const s_case& c : cases) EXPECT_EQ(dialog_name_filters(c.patterns, c.descriptions, c.table), c.filters);
    EXPECT_EQ(dialog_directory_part("/a/b/c.txt"), "/a/b");
    // A name without a slash has no directory of its own, so the current one stands in for it.
    EXPECT_EQ(dialog_directory_part("c.txt"), QDir::currentPath());
    // The table form read from a two-column STRING array, ';' taken as a blank.
    QStringList seen;
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = dialog->nameFilters();
        dialog->reject();
    });
    // The first row of the array holds the patterns and the second their descriptions. Rejecting
    // the dialog must make both the result and the GET_PATH variable empty strings; the comparison
    // prints as a byte, four columns wide.
    EXPECT_EQ(print("dialog_pickfile(filter=[['*.pro;*.sav', '*.txt'], ['Programs', 'Texts']], get_path=p) eq ''"),
              "   1");
    EXPECT_EQ(seen, (QStringList{"Programs (*.pro *.sav)", "Texts (*.txt)"}));
    EXPECT_EQ(print("p eq ''"), "   1");
}

// What Qt raises inside a dialog never reaches CHECK_MATH (a cancelled file chooser warned of an
// invalid operation); conditions the engine raised before the call outlive it.
TEST_F(WidgetKinds, DialogsKeepTheEnginesFloatingPointFlags) {
    struct s_case {
        const char* statement;
        int raised;  // raised inside the dialog as well, as Qt may
        const char* conditions;
    };
    // The first case relies on whatever Qt raises by itself, and the next two add flags on
    // purpose. In the last one the division by zero comes before the dialog and has to survive,
    // while the FE_INVALID raised inside must not join it.
    const s_case cases[] = {
        {"r = dialog_pickfile(filter=['*.pro', '*.txt']) & m = check_math()", 0, "0"},
        {"r = dialog_pickfile(filter=['*.pro', '*.txt']) & m = check_math()", FE_INVALID | FE_DIVBYZERO, "0"},
        {"r = dialog_pickcolor() & m = check_math()", FE_OVERFLOW, "0"},
        {"x = 1.0 / 0.0 & r = dialog_pickfont() & m = check_math()", FE_INVALID, "2"},
    };
    for (const s_case& c : cases) {
        const int raised = c.raised;
        answer([raised](QWidget* modal) {
            // Runs while the dialog is open, so the flags are raised within the call, where Qt's
            // own would be.
            if (raised) std::feraiseexcept(raised);
            qobject_cast<QDialog*>(modal)->reject();
        });
        printed = output().size();
        ASSERT_TRUE(run(c.statement)) << c.statement;
        // Looks at this statement's output alone, since "printed" was moved just before. No
        // floating point warning may be printed either.
        EXPECT_EQ(output().substr(printed).find("floating point"), std::string::npos) << c.statement;
        EXPECT_EQ(print("m, format='(I0)'"), c.conditions) << c.statement;
    }
}

// What a user types into the file name field, then Return.
void type_file_name(QFileDialog* dialog, const QString& text) {
    // This is the object name of the field in Qt's own file dialog; a native platform dialog has
    // no such child, and the lookup would give null.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(WidgetKinds, FileChooserPathsAndGetPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The accented name checks that a path survives the trip from Qt to the session's strings and
    // back to the file system, which FILE_TEST confirms below.
    const QString name = dir.path() + QString::fromUtf8("/d\xc3\xa9j\xc3\xa0.txt");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement.
    QFile(dir.path() + "/b.txt").open(QIODevice::WriteOnly);
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        type_file_name(dialog, QFileInfo(name).fileName());
    });
    ASSERT_TRUE(run("f = dialog_pickfile(path='" + dir.path().toStdString() + "', /must_exist, get_path=p)"));
    EXPECT_EQ(print("f"), name.toStdString());
    // GET_PATH returns the directory without a slash at its end, equal to the path passed in.
    EXPECT_EQ(print("p"), dir.path().toStdString());
    EXPECT_EQ(print("file_test(f)"), "           1");
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Qt's dialog takes several files as quoted names separated by blanks, and the session
        // then receives an array with one element per file.
        type_file_name(dialog, "\"b.txt\" \"" + QFileInfo(name).fileName() + "\"");
    });
    ASSERT_TRUE(run("f = dialog_pickfile(path='" + dir.path().toStdString() + "', /multiple_files)"));
    EXPECT_EQ(print("n_elements(f)"), "           2");
}

}  // namespace
}  // namespace tl::test
