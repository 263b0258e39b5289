/*
 * Builds the console window and joins it to the engine's console seams. install_window_console
 * only registers window_source; its open function later starts Qt, creates the window and
 * registers the port table and the unit reader. Waiting for a line or a key is a loop on the
 * calling thread that runs Qt events until the input line's key handler sets line_done. Output
 * passes through the ports to the pane, which holds unfinished text until its line ends.
 */
#include "gui_console.h"

#include <chrono>
#include <thread>

#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/error.h"
#include "exec/machine_run.h"
#include "host/host_files.h"
#include "host/interrupt_flag.h"
#include "io/console_port.h"
#include "session/session.h"
#include "toplevel/console_history.h"
#include "toplevel/console_input.h"
#include "toplevel/input_sources.h"
#include "toplevel/session_lifecycle.h"
#include "widgets/qt_application.h"

namespace tl {

c_gui1* gui_console = nullptr;

namespace {

// A waiting round spends up to this long on Qt events and then sleeps as long, so signals and idle
// work come round about every 20 ms when no handler takes longer.
constexpr int32_t event_slice_ms = 10;

void pause_slice() { std::this_thread::sleep_for(std::chrono::milliseconds(event_slice_ms)); }

}  // namespace

// ---- the window ------------------------------------------------------------------------------------

void c_gui_main_window::closeEvent(QCloseEvent* event) {
    event->accept();
    // Runs inside Qt's event processing, so closing the window also works while read_line or
    // get_key is still waiting further down the stack.
    end_session(process_exit_status);
}

c_gui1::c_gui1() {
    main_window = new c_gui_main_window;
    main_window->setWindowTitle(QString::fromLatin1(title));
    central = new c_gui_window(main_window);
    main_window->setCentralWidget(central);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    output = new c_gui_output(central);
    output->setFont(fixed);
    output->update_columns();
    output->setReadOnly(true);
    output->setLineWrapMode(QPlainTextEdit::NoWrap);
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    output->setMaximumBlockCount(c_gui_output::max_lines);

    prompt_label = new QLabel(QString::fromLatin1(prompt), central);
    prompt_label->setFont(fixed);
    input = new c_gui_input(central);
    input->setFont(fixed);

    auto* line_row = new QHBoxLayout;
    line_row->addWidget(prompt_label);
    line_row->addWidget(input);
    auto* column = new QVBoxLayout;
    column->addWidget(output);
    column->addLayout(line_row);
    central->setLayout(column);

    const s_screen_info screen = primary_screen();
    // An available area of 1920 by 1080 gives a window of 784 by 810.
    main_window->setGeometry(100, 100, int(screen.available_width * 0.2 + 400), int(screen.available_height * 0.75));
    main_window->move(100, 100);
    process_gui_events(0.0);
    main_window->showNormal();
    process_gui_events(0.0);
    input->setFocus();
    // The first count was taken before the pane had been laid out and shown; this one uses its
    // width on screen.
    output->update_columns();
}

void c_gui1::process_events() { process_gui_events(event_slice_ms / 1000.0); }

int32_t c_gui1::columns() { return output->column_count; }

void c_gui1::write(const char* text, uint32_t n) {
    if (n == 0) return;
    // Just the last character decides; line ends further in stay in the text. Writing "ab" leaves
    // it pending, and "c" with a line end then shows the single line "abc". The zero check above
    // keeps this index from wrapping.
    if (text[n - 1] == '\n')
        output->append_line(text, n - 1);
    else
        output->pending.append(text, n);
}

void c_gui1::write_line(const char* text, uint32_t n) { output->append_line(text, n); }

void c_gui1::show_prompt(const char* text) { prompt_label->setText(QString::fromUtf8(text)); }

void c_gui1::set_font(const char* family, int32_t size, bool bold, bool italic) {
    QFont font(QString::fromUtf8(family), size, bold ? 700 : 400, italic);
    input->setFont(font);
    output->setFont(font);
}

const std::string& c_gui1::read_line() {
    input->begin_line();
    while (!input->line_done) {
        console_end_if_signalled();  // a hang-up or termination ends the session
        if (console_idle_work) console_idle_work();
        // Event processing can return early when nothing is pending, so the pause below keeps the
        // loop from spinning. It is skipped once the line is done, so Enter is answered without
        // delay.
        process_gui_events(event_slice_ms / 1000.0);
        if (!input->line_done) pause_slice();
    }
    // Refers to the input line's own string, which the next Enter overwrites; the readers below
    // copy it at once.
    return input->entered_line;
}

int32_t c_gui1::get_key(bool wait) {
    // A key that arrived after an earlier poll gave up is taken straight away, without waiting.
    if (!input->key_captured()) {
        // The last read leaves this at 1 after Enter, and the key handler captures only while it
        // is 0.
        input->line_done = 0;
        input->history_cursor = input->history.size();
        input->key_mode = c_gui_input::key_mode_capture;
        // One pass before the first test lets a poll find a key press already queued.
        process_gui_events(0.0);
        while (!input->line_done) {
            console_end_if_signalled();
            if (!wait) return -1;  // the capture stays on for the key that comes next
            process_gui_events(event_slice_ms / 1000.0);
            if (!input->line_done) pause_slice();
        }
    }
    // The mode now holds Qt's key code, 65 for the A key. Setting it back to 0 returns the keys
    // that follow to normal editing.
    const int32_t code = input->key_mode;
    input->key_mode = 0;
    input->line_done = 0;
    input->captured_text.clear();
    return code;
}

void c_gui1::recall(c_string_list& list) const {
    list.release();
    list.init();
    const c_gui_history& history = input->history;
    for (uint32_t i = 0; i < history.size(); ++i) list.push(history.at(i).data(), uint32_t(history.at(i).size()));
}

// ---- the seams -------------------------------------------------------------------------------------

namespace {

// Where the history file stands: loaded when readable, written when missing or writable.
struct s_history_place {
    c_host_text path;
    bool loadable = false;
    bool writable = false;
};

s_history_place history_place() {
    s_history_place place;
    place.path = history_file();
    if (place.path.empty()) return place;
    const s_file_info info = file_info(place.path.c_str());
    place.loadable = info.exists && info.regular && info.read;
    // A missing file is not loaded but may be created, a read-only one is loaded but not written
    // back, and a directory is neither.
    place.writable = !info.exists || (info.regular && info.write);
    return place;
}

c_gui1& the_console() {
    // A port used before window_open has built the window ends in an error instead of a null
    // dereference.
    if (!gui_console) raise_error_text(E_INTERN, "no console window");
    return *gui_console;
}

const s_console_window window_ports = {
    .process_events = [] { the_console().process_events(); },
    .columns = [] { return the_console().columns(); },
    .write = [](const char* text, uint32_t n) { the_console().write(text, n); },
    .write_line = [](const char* text, uint32_t n) { the_console().write_line(text, n); },
    .set_prompt = [](const char* text) { the_console().show_prompt(text); },
    .set_font = [](const char* family, int32_t size, int32_t weight, bool italic) {
        // The weight shrinks to a yes or no, which set_font turns into 700 or 400: 600 shows as
        // 400, 900 as 700.
        the_console().set_font(family, size, weight >= 700, italic);
    },
    .get_key = [](bool wait) { return the_console().get_key(wait); },
    .recall = [](c_string_list& list) { the_console().recall(list); },
};

// READ from unit 0 waits for the input line as the prompt does; the unit layer shows its prompt.
bool window_units_read_line(const char*, c_string<256>& line) {
    const std::string& typed = the_console().read_line();
    line.assign(typed.data(), uint32_t(typed.size()));
    return true;
}

void window_open() {
    const s_history_place place = history_place();
    if (console_window) raise_error(E_INTERN);
    set_qt_window_mode();
    start_qt_application();
    // Widgets need the Qt application, so it starts first; the ports follow because they reach the
    // window through this pointer.
    gui_console = new c_gui1;
    set_console_window(&window_ports);
    set_interactive_reader(&window_units_read_line);
    // Ctrl+C from a terminal interrupts as the window's does, a hang-up or termination ends the
    // session as closing the window does; SIGPIPE is ignored as in console mode.
    install_ending_handlers();
    // Key events reach the window at the executor's periodic event check too.
    run_hooks.process_events = process_gui_events;
    module_hooks.free_console_screens = &qt_shutdown;
    // The history cursor is still 0 here; begin_line moves it past the loaded entries.
    if (history_enabled && place.loadable) gui_console->input->history.load(place.path.c_str());
}

bool window_read_line(c_string<512>& line) {
    const std::string& typed = the_console().read_line();
    line.assign(typed.data(), uint32_t(typed.size()));
    // True on every return: closing the window or a termination signal ends the session, not the
    // input.
    return true;
}

void window_save_history() {
    if (!gui_console || !history_enabled) return;
    // Looked up afresh, so a file created or made read-only since window_open is judged as it
    // stands now.
    const s_history_place place = history_place();
    if (place.path.empty() || !place.writable) return;
    gui_console->input->history.save(place.path.c_str());
}

const s_window_input window_source = {&window_open, &window_read_line, &window_save_history};

}  // namespace

void install_window_console() { window_input = &window_source; }

}  // namespace tl
