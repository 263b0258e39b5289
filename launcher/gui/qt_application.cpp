#include "qt_application.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QScreen>

#include "core/error.h"

namespace tl {

namespace {

std::vector<s_qt_screen> screens;
QtMessageHandler previous_handler = nullptr;

// Qt gives up with a fatal message when no platform can be started (an X display that does not
// answer); that becomes our display error instead of an abort.
void starting_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previous_handler) previous_handler(type, context, message);
        return;
    }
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

void record_screens() {
    screens.clear();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect area = primary->availableGeometry();
        screens.push_back({int32_t(area.width()), int32_t(area.height())});
    }
}

}  // namespace

void start_qt_application() {
    if (!QCoreApplication::instance()) {
        // Qt keeps references to both for the application's whole life.
        static int argc = 1;
        static char name[] = "tl64_gui";
        static char* argv[] = {name, nullptr};
        previous_handler = qInstallMessageHandler(&starting_message_handler);
        new QApplication(argc, argv);
        qInstallMessageHandler(previous_handler);
        // Numbers are read and written in the C locale whatever the desktop's is.
        std::setlocale(LC_NUMERIC, "C");
    }
    if (screens.empty()) record_screens();
}

s_qt_screen primary_screen() { return screens.empty() ? s_qt_screen{0, 0} : screens.front(); }

void process_qt_events(int32_t milliseconds) {
    if (!QCoreApplication::instance()) return;
    if (milliseconds > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void qt_shutdown() { screens.clear(); }

}  // namespace tl
