#include "widgets/qt_application.h"

#include "core/error.h"
#include "core/memory.h"
#include "exec/machine_run.h"
#include "graphics/qt/qt_flags_kept.h"
#include "host/host_detect.h"
#include "session/module_hooks.h"
#include "widgets/widget_dispatch.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

namespace tl {

namespace {

int32_t started = 0;
bool window_mode = false;
QEventLoop* event_loop = nullptr;
int32_t screen_count = 0;
int32_t primary_index = 0;
s_screen_info* screen_table = nullptr;
bool pumping = false;
bool constructing = false;
bool message_pending = false;
// What Qt says while the application is made is printed once it stands: a platform that
// cannot start ends in the display error alone.
std::string construction_messages;

[[noreturn]] void display_error() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    std::string text;
    try {
        raise_error_text(E_DISPLAY, display ? display : "");
    } catch (const c_error& e) {
        text = error_message_text(e, nullptr);
    }
    std::fflush(stderr);
    std::fprintf(stdout, "%% Error: %s\n", text.c_str());
    std::fflush(stdout);
    _exit(1);
}

// Qt's own diagnostics on standard output; critical and fatal ones are raised later, in engine
// code, never through Qt's frames. A platform that cannot start is the display error.
void qt_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (constructing && type == QtFatalMsg) display_error();
    const QByteArray text = message.toUtf8();
    const char* format = nullptr;
    switch (type) {
        case QtDebugMsg: format = "Debug: %s\n"; break;
        case QtWarningMsg: format = "Warning: %s\n"; break;
        case QtCriticalMsg: format = "Critical: %s\n"; break;
        case QtFatalMsg: format = "Fatal: %s\n"; break;
        case QtInfoMsg: format = "Info: %s\n"; break;
        default: return;
    }
    if (constructing) {
        char line[1024];
        std::snprintf(line, sizeof line, format, text.constData());
        construction_messages += line;
        return;
    }
    std::fflush(stderr);
    std::fprintf(stdout, format, text.constData());
    std::fflush(stdout);
    if (type == QtCriticalMsg || type == QtFatalMsg) message_pending = true;
}

// With no platform named, a display selects xcb; without one the console runs offscreen.
void choose_platform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return;
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    else if (!window_mode)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else
        display_error();
}

// Trees registered without blocking get their events while the console waits for input.
// No event loop ever runs for good here, so the objects given to deleteLater (the windows of
// destroyed widget trees) are deleted after each pump, outside every Qt handler.
void delete_later_objects() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void console_idle() {
    process_gui_events(0.0);
    dispatch_console_widget_events();
}

}  // namespace

void set_qt_window_mode() { window_mode = true; }

int32_t qt_application_started() { return started; }

void start_qt_application(int32_t mode) {
    if (mode == 1) {
        if (!started) return;
        mem_free(screen_table);
        screen_table = nullptr;
        screen_count = 0;
        started = 0;
        return;
    }
    if (mode != 0 || started) return;
    qInstallMessageHandler(&qt_message_handler);
    if (!QCoreApplication::instance()) {
        choose_platform();
        // Qt keeps references to both for the application's whole life: the process's own.
        static int argc = 1;
        static char name[] = "tl64";
        static char* fallback[] = {name, nullptr};
        static char** argv = fallback;
        if (const s_host_info* host = host_info(); host && host->argv && host->argc > 0) {
            argc = host->argc;
            argv = host->argv;
        }
        constructing = true;
        new QApplication(argc, argv, QT_VERSION);
        constructing = false;
        if (!construction_messages.empty()) {
            std::fflush(stderr);
            std::fputs(construction_messages.c_str(), stdout);
            std::fflush(stdout);
            construction_messages.clear();
        }
        // Numbers are read and written in the C locale whatever the desktop's is.
        std::setlocale(LC_NUMERIC, "C");
    }
    primary_index = 0;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int32_t count = int32_t(screens.size());
    const size_t bytes = sizeof(s_screen_info) * size_t(count > 0 ? count : 1);
    auto* table = static_cast<s_screen_info*>(mem_alloc_zeroed(bytes));
    if (!table) raise_error_number(E_OOM, int64_t(bytes));
    for (int32_t i = 0; i < count; ++i) {
        QScreen* s = screens[i];
        const QRect g = s->geometry();
        const QRect a = s->availableGeometry();
        table[i] = s_screen_info{0,          g.left(),   g.top(),      g.right() - g.left() + 1, g.bottom() - g.top() + 1,
                                 a.left(),   a.top(),    a.right() - a.left() + 1, a.bottom() - a.top() + 1,
                                 s->devicePixelRatio(), s};
        if (s == primary) primary_index = i;
    }
    screen_table = table;
    screen_count = count;
    if (!event_loop) event_loop = new QEventLoop;
    started = 1;
    // Windows stay alive at the prompt and while statements run; the engine's flags are kept.
    run_hooks.process_events = flags_kept<process_gui_events>;
    // The windowed console pumps while it waits for a line; widget events are dispatched there too.
    console_idle_work = window_mode ? flags_kept<dispatch_console_widget_events> : flags_kept<console_idle>;
    raise_pending_qt_message();
}

const s_screen_info* qt_screen_table(int32_t& count, int32_t& primary) {
    count = screen_count;
    primary = primary_index;
    return screen_table;
}

s_screen_info primary_screen() {
    if (screen_count == 0) return s_screen_info{0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, nullptr};
    return screen_table[primary_index];
}

void process_gui_events(double seconds) {
    if (!event_loop || pumping) return;
    pumping = true;
    struct s_unmark {
        ~s_unmark() { pumping = false; }
    } unmark;
    event_loop->processEvents(QEventLoop::AllEvents, int(seconds * 1000.0));
    delete_later_objects();
}

void wait_gui_events(double seconds) {
    if (!event_loop || pumping) return;
    pumping = true;
    struct s_unmark {
        ~s_unmark() { pumping = false; }
    } unmark;
    // Sleeps until an event arrives or the time is up, instead of spinning.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(int(seconds * 1000.0));
    event_loop->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    delete_later_objects();
}

void raise_pending_qt_message() {
    if (!message_pending) return;
    message_pending = false;
    raise_error(E_INTERN);
}

void qt_shutdown() { start_qt_application(1); }

}  // namespace tl
