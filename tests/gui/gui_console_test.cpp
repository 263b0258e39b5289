// The console window's parts on Qt's offscreen platform: history, columns, output pane, keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "core/error.h"
#include "gui_console.h"
#include "host/interrupt_flag.h"
#include "widgets/qt_application.h"

namespace tl {
namespace {

// Goes through UTF-8 bytes, so results can be compared with literals such as "gr\xC3\xBC" whatever
// the locale.
std::string text_of(const QString& s) { return s.toUtf8().toStdString(); }

// ---- history (no widgets) ----

TEST(GuiHistory, KeepsTheNewest1001Of1011DistinctLines) {
    c_gui_history h;
    for (int i = 0; i < 1011; ++i) h.enter("line " + std::to_string(i));
    ASSERT_EQ(h.size(), 1001u);
    EXPECT_EQ(h.at(0), "line 10");
    EXPECT_EQ(h.at(1000), "line 1010");
}

TEST(GuiHistory, SkipsEmptyLinesAndRepeatsOfTheNewest) {
    c_gui_history h;
    // The second "a" equals the newest entry and is dropped, as is the empty line. The last "a"
    // stays because "b" is the newest by then: repeats are compared with the newest entry, not
    // with the whole history.
    for (const char* line : {"a", "a", "", "b", "a"}) h.enter(line);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h.at(0), "a");
    EXPECT_EQ(h.at(1), "b");
    EXPECT_EQ(h.at(2), "a");
}

TEST(GuiHistory, FileRoundTripKeepsUtf8AndHasNoLimit) {
    char dir[] = "/tmp/tl_gui_historyXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/.tl_history";
    {
        std::ofstream f(path, std::ios::binary);
        // The file mixes a CRLF ending, a blank line and a last line without a line end. The blank
        // line is not counted, so 1 + 1500 + 1 = 1502 entries are expected, more than the 1001
        // that entered lines are held to.
        f << "x = 'gr\xC3\xBC\xC3\x9F'\r\n\n";
        for (int i = 0; i < 1500; ++i) f << "print, " << i << "\n";
        f << "last";
    }
    c_gui_history h;
    h.load(path.c_str());
    ASSERT_EQ(h.size(), 1502u);
    EXPECT_EQ(h.at(0), "x = 'gr\xC3\xBC\xC3\x9F'");
    EXPECT_EQ(h.at(1501), "last");

    h.save(path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The first 18 bytes are 12 for the assignment (the two umlaut letters take two bytes each),
    // one line feed and "print". A carriage return or blank line carried over from the loaded file
    // would shift them.
    EXPECT_EQ(saved.str().substr(0, 18), "x = 'gr\xC3\xBC\xC3\x9F'\nprint");
    EXPECT_EQ(saved.str().substr(saved.str().size() - 5), "last\n");
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(GuiHistory, SavingWhereNoFileCanBeMadeRaisesNoFile) {
    c_gui_history h;
    h.enter("a");
    try {
        h.save("/nonexistent-dir/.tl_history");
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOFILE);
    }
}

// ---- columns ----

TEST(GuiColumns, NinetyFivePercentOfTheWidthOverTheCharacterWidth) {
    // The percentage is cut to a whole number before the division: for width 7, int(6.65) = 6 and
    // 6 / 8 = 0, which is raised to 1.
    struct {
        int32_t width, char_width, columns;
    } const cases[] = {
        {800, 8, 95},   // int(760) / 8
        {101, 10, 9},   // int(95.95) / 10
        {100, 0, 120},  // no character width
        {7, 8, 1},      // narrower than one character: still one column
        {0, 8, 1},
        {-5, 8, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c_gui_output::columns_for(c.width, c.char_width), c.columns) << c.width << " / " << c.char_width;
}

// ---- the window ----

class GuiWindow : public ::testing::Test {
protected:
    void SetUp() override {
        gui = new c_gui1;
        // The flag is global and outlives the window, so a Ctrl+C from an earlier test must not
        // show up in this one.
        interrupt_flag.store(0);
    }
    void TearDown() override {
        // The window is deleted separately and first, while the object that holds its pointer
        // still exists.
        delete gui->main_window;
        delete gui;
    }
    // QTest types ASCII only; other characters come as the key events an input method sends.
    void type(const char* text) {
        for (const QChar c : QString::fromUtf8(text)) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(gui->input, char(c.unicode()));
                continue;
            }
            // Key code 0 leaves the event with its text alone, which is what the line editor
            // inserts.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(gui->input, &press);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(gui->input, k, m); }
    std::string line() const { return text_of(gui->input->text()); }
    std::string last_pane_line() const {
        // Takes what follows the last newline of the pane, so a line end that had already opened
        // an empty block would give "" here.
        const QString all = gui->output->toPlainText();
        return text_of(all.section(QLatin1Char('\n'), -1));
    }

    c_gui1* gui = nullptr;
};

TEST_F(GuiWindow, IsTitledTLWithThePromptLabel) {
    EXPECT_EQ(text_of(gui->main_window->windowTitle()), "TL");
    EXPECT_EQ(text_of(gui->prompt_label->text()), "TL> ");
    EXPECT_TRUE(gui->output->isReadOnly());
    EXPECT_GE(gui->columns(), 1);
    gui->show_prompt("READ> ");
    EXPECT_EQ(text_of(gui->prompt_label->text()), "READ> ");
}

TEST_F(GuiWindow, TextWithoutLineEndJoinsTheNextLine) {
    gui->write("abc", 3);
    gui->write("", 0);
    // The line end finishes "abcdef" without an empty line showing below it, and the next write
    // starts a new line. Lengths are byte counts: "gr\xC3\xBC" is 4 bytes but 3 characters.
    gui->write("def\n", 4);
    EXPECT_EQ(last_pane_line(), "abcdef");
    gui->write("gr\xC3\xBC", 4);
    gui->write_line("n", 1);
    EXPECT_EQ(last_pane_line(), "gr\xC3\xBCn");
}

TEST_F(GuiWindow, KeepsTheNewest1000Lines) {
    for (int i = 0; i < 1005; ++i) {
        const std::string text = "line " + std::to_string(i);
        gui->write_line(text.data(), uint32_t(text.size()));
    }
    EXPECT_EQ(gui->output->blockCount(), 1000);
    EXPECT_EQ(last_pane_line(), "line 1004");
    EXPECT_FALSE(gui->output->toPlainText().contains(QStringLiteral("line 4\n")));
}

TEST_F(GuiWindow, EnterTakesTheLineInUtf8AndKeepsItInTheHistory) {
    gui->input->begin_line();
    type("print, 'gr\xC3\xBC\xC3\x9F'");
    key(Qt::Key_Return);
    EXPECT_EQ(gui->input->line_done, 1);
    EXPECT_EQ(gui->input->entered_line, "print, 'gr\xC3\xBC\xC3\x9F'");
    EXPECT_EQ(line(), "");
    ASSERT_EQ(gui->input->history.size(), 1u);
    EXPECT_EQ(gui->input->history.at(0), "print, 'gr\xC3\xBC\xC3\x9F'");
    // The same line again, and an empty one, add nothing.
    gui->input->begin_line();
    type("print, 'gr\xC3\xBC\xC3\x9F'");
    // Enter submits the repeated line and clears the input, so the Return after it submits an
    // empty one.
    key(Qt::Key_Enter);
    key(Qt::Key_Return);
    EXPECT_EQ(gui->input->history.size(), 1u);
}

TEST_F(GuiWindow, UpKeepsAHalfTypedLineAndDownEndsOnAnEmptyLine) {
    for (const char* text : {"a = 1", "b = 2"}) {
        type(text);
        key(Qt::Key_Return);
    }
    gui->input->begin_line();
    type("c = '\xC3\xA9");
    // The first Up stores the unfinished text as a third entry before it shows "b = 2". That entry
    // is what the second Down reaches again later, and one more Down goes past it to an empty
    // line.
    key(Qt::Key_Up);
    EXPECT_EQ(line(), "b = 2");
    ASSERT_EQ(gui->input->history.size(), 3u);
    EXPECT_EQ(gui->input->history.at(2), "c = '\xC3\xA9");
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Up);  // at the oldest: stays
    EXPECT_EQ(line(), "a = 1");
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(line(), "c = '\xC3\xA9");
    key(Qt::Key_Down);
    EXPECT_EQ(line(), "");
    key(Qt::Key_Down);
    EXPECT_EQ(line(), "");
}

TEST_F(GuiWindow, CtrlCInterruptsWithoutCopyingOtherControlKeysEdit) {
    type("abc");
    // A line editor normally copies on this key. Here it sets the interrupt flag and leaves the
    // text as it was.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(interrupt_flag.load(), 1);
    EXPECT_EQ(line(), "abc");
    interrupt_flag.store(0);
    key(Qt::Key_A, Qt::ControlModifier);  // selects the line, as the line editor does
    // With "abc" selected the typed "x" replaces it. Had Ctrl+A been swallowed, the line would
    // read "abcx".
    type("x");
    EXPECT_EQ(interrupt_flag.load(), 0);
    EXPECT_EQ(line(), "x");
}

TEST_F(GuiWindow, WaitingForAKeyCapturesItWithoutTypingIt) {
    // The waiting call below does not return until a key arrives, so the keys have to come from a
    // timer that fires while it waits. Shift on its own does not end the wait; the Q after it
    // does.
    QTimer::singleShot(20, [this] { key(Qt::Key_Shift); key(Qt::Key_Q, Qt::ShiftModifier); });
    EXPECT_EQ(gui->get_key(true), int32_t(Qt::Key_Q));
    EXPECT_EQ(line(), "");
    type("z");  // after the capture keys are typed again
    EXPECT_EQ(line(), "z");
}

TEST_F(GuiWindow, APollDoesNotSwallowTheNextKey) {
    // A poll that finds nothing returns -1 but leaves the input capturing. K is therefore held for
    // the next poll and does not appear in the line.
    EXPECT_EQ(gui->get_key(false), -1);
    key(Qt::Key_K);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(gui->get_key(false), int32_t(Qt::Key_K));
    EXPECT_EQ(gui->get_key(false), -1);
    // A key captured after a poll that no call takes is typed when the next line is read.
    key(Qt::Key_M);
    // The poll before this captured M, so starting a line has to hand it back as typed text and
    // end the capture.
    gui->input->begin_line();
    EXPECT_EQ(line(), "m");
    EXPECT_EQ(gui->input->key_mode, 0);
}

TEST_F(GuiWindow, RecallListsTheHistoryOldestFirst) {
    for (const char* text : {"one", "tw\xC3\xB6"}) {
        type(text);
        key(Qt::Key_Return);
    }
    c_string_list list;
    list.init();
    // An entry put in beforehand shows that the recall replaces the list's contents and does not
    // append to them.
    list.push_cstr("stale");
    gui->recall(list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_STREQ(list.at(0), "one");
    EXPECT_STREQ(list.at(1), "tw\xC3\xB6");
    list.release();
}

}  // namespace
}  // namespace tl

int main(int argc, char** argv) {
    // No display is needed: the widgets draw on Qt's offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Must follow the setenv, because Qt picks its platform when the application object is made,
    // and must precede the tests, because widgets cannot be created without that object.
    tl::start_qt_application();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
