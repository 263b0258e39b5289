// Test driver preloaded into tl64_gui: once Qt starts it waits for the console window, types
// statements into the input line, presses Ctrl+C during a long loop (the routine gui_spin), saves a screenshot and the
// pane's text into $TL_GUI_ARTIFACTS, then closes the window (which ends the process).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

constexpr int tick_ms = 100;

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "driver FAILED: %s\n", why);
    std::fflush(stderr);
    _exit(3);
}

struct s_console {
    QMainWindow* window = nullptr;
    QPlainTextEdit* pane = nullptr;
    QLineEdit* input = nullptr;
    QLabel* label = nullptr;
};

s_console find_console() {
    s_console c;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(w);
        if (!window || !window->isVisible() || window->windowTitle() != QLatin1String("TL")) continue;
        c.window = window;
        c.pane = window->findChild<QPlainTextEdit*>();
        c.input = window->findChild<QLineEdit*>();
        c.label = window->findChild<QLabel*>();
    }
    return c;
}

bool pane_has_line(const s_console& c, const QString& line) {
    return c.pane->toPlainText().split(QLatin1Char('\n')).contains(line);
}

bool pane_has(const s_console& c, const char* text) { return c.pane->toPlainText().contains(QLatin1String(text)); }

void type_line(const s_console& c, const char* text) {
    QTest::keyClicks(c.input, QLatin1String(text));
    QTest::keyClick(c.input, Qt::Key_Return);
}

// Each stage is polled until it says it is done; a stage that runs out of time fails the run.
struct s_stage {
    const char* name;
    int seconds;
    std::function<bool(const s_console&, int tries)> step;
};

int settle_ticks = 0;

bool settled() {
    // Lets the engine get back to its prompt after the output it just produced.
    if (++settle_ticks < 5) return false;
    settle_ticks = 0;
    return true;
}

const s_stage stages[] = {
    {"banner", 20, [](const s_console& c, int) {
         return pane_has(c, "You can change this font") && c.label->text() == QLatin1String("TL> ") && settled();
     }},
    {"print", 20, [](const s_console& c, int tries) {
         // A line typed before the prompt waits is not run: type it again now and then.
         if (tries % 30 == 0) type_line(c, "print, 'abc'");
         return pane_has_line(c, QStringLiteral("abc")) && settled();
     }},
    {"long loop", 5, [](const s_console& c, int) {
         // A routine's loop (gui_spin.pro, beside the session) has statement starts on lines of
         // their own, where window events are processed and Ctrl+C takes effect.
         type_line(c, "gui_spin");
         return true;
     }},
    {"interrupt", 30, [](const s_console& c, int tries) {
         if (tries % 5 == 4) QTest::keyClick(c.input, Qt::Key_C, Qt::ControlModifier);
         return pane_has(c, "User interrupt in ") && settled();
     }},
};

void finish(const s_console& c) {
    const char* dir = std::getenv("TL_GUI_ARTIFACTS");
    if (!dir) fail("TL_GUI_ARTIFACTS is not set");
    const QString base = QString::fromLocal8Bit(dir) + QStringLiteral("/gui_console");
    if (!c.window->grab().save(base + QStringLiteral(".png"))) fail("screenshot not saved");
    QFile text(base + QStringLiteral(".txt"));
    if (!text.open(QIODevice::WriteOnly)) fail("pane text not saved");
    text.write(c.pane->toPlainText().toUtf8());
    text.close();
    c.window->close();  // the console ends the process
    fail("the process went on after the window closed");
}

void start_driver() {
    auto* timer = new QTimer;
    auto stage = std::make_shared<size_t>(0);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, stage, tries] {
        const s_console c = find_console();
        if (!c.window) {
            if (++*tries * tick_ms > 20000) fail("no console window");
            return;
        }
        if (!c.pane || !c.input || !c.label) fail("the window lacks its pane, input line or prompt label");
        if (*stage == std::size(stages)) {
            timer->stop();
            finish(c);
        }
        const s_stage& s = stages[*stage];
        if (s.step(c, (*tries)++)) {
            ++*stage;
            *tries = 0;
        } else if (*tries * tick_ms > s.seconds * 1000) {
            std::fprintf(stderr, "pane:\n%s\n", c.pane->toPlainText().toUtf8().constData());
            fail(s.name);
        }
    });
    timer->start(tick_ms);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_driver)
