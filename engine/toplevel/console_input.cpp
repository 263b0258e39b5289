#include "toplevel/console_input.h"

#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <editline/readline.h>

#include "exec/control_signal.h"
#include "host/terminal_charset.h"
#include "host/interrupt_flag.h"
#include "io/console_port.h"
#include "io/file_unit.h"
#include "io/unit_text_out.h"
#include "session/session.h"
#include "system/system_info_routines.h"
#include "toplevel/console_key.h"
#include "toplevel/editor_bytes.h"
#include "toplevel/editor_display.h"

namespace tl {

namespace {

c_history history;
bool started = false;
bool editor_ready = false;
bool line_abandoned = false;

// ---- the editor's characters ----
// The editor works in wide characters and converts them with the thread's character set, so
// while it runs that set is the terminal's: typed text then reaches the statement byte for byte.

// The thread's locale while the editor runs; the one it replaced, for the idle work.
locale_t outside_locale = locale_t(0);

class c_editor_locale_scope {
public:
    c_editor_locale_scope() { outside_locale = charset_.replaced(); }
    ~c_editor_locale_scope() { outside_locale = locale_t(0); }
    c_editor_locale_scope(const c_editor_locale_scope&) = delete;
    c_editor_locale_scope& operator=(const c_editor_locale_scope&) = delete;

private:
    c_terminal_charset_scope charset_;
};

// Code run while the editor waits (window events, timers) sees the process's locale.
void idle_work_outside_editor() {
    if (outside_locale == locale_t(0)) {
        console_idle_work();
        return;
    }
    const locale_t editor = uselocale(outside_locale);
    try {
        console_idle_work();
    } catch (...) {
        uselocale(editor);
        throw;
    }
    uselocale(editor);
}

// One byte of standard input, doing the idle work meanwhile; Ctrl+C, hang-up and termination
// end the line, which the caller then drops.
int editor_byte() {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt_wake_fd(), POLLIN, 0}};
        const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
        const int ready = poll(fds, count, console_idle_work ? 1 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        if (ready == 0) {
            idle_work_outside_editor();
            continue;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            drain_interrupt_wakes();
            line_abandoned = true;
            return '\n';
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            unsigned char c;
            const ssize_t got = read(STDIN_FILENO, &c, 1);
            if (got == 1) return c;
            if (got < 0 && errno == EINTR) continue;
            return EOF;
        }
    }
}

// Typed bytes not yet given to the editor as characters.
c_typed_characters typed;

// The editor's key source: one character, its bytes decoded in the editor's character set. A
// byte that starts no character there travels as a character of its own (editor_bytes.h).
int editor_getc(std::FILE*) {
    wchar_t character = 0;
    while (!typed.pop(character)) {
        const int byte = editor_byte();
        if (byte == EOF || line_abandoned) {
            typed.clear();
            return byte;
        }
        typed.push(static_cast<unsigned char>(byte));
    }
    return int(character);
}

// Piped input with nothing buffered: the idle work goes on until more arrives.
void wait_for_piped_input() {
    if (!console_idle_work) return;
    while (stdin->_IO_read_ptr >= stdin->_IO_read_end) {
        if (ending_signal.load(std::memory_order_relaxed) != 0) return;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, 1);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
        if (ready == 0) console_idle_work();
    }
}

void prepare_editor() {
    if (editor_ready) return;
    editor_ready = true;
    rl_catch_signals = 0;  // Ctrl+C belongs to the interrupt handler
    rl_getc_function = &editor_getc;
    rl_instream = stdin;
    rl_outstream = editor_output_stream();
    using_history();
    // In a one-byte character set the editor takes the bytes 0x80 to 0x9F for Meta keys; they
    // are text (UTF-8 from a terminal that sends it, say) and go into the line as they come.
    if (MB_CUR_MAX == 1) {
        for (int byte = 0x80; byte < 0xa0; ++byte) {
            char binding[32];
            std::snprintf(binding, sizeof binding, "bind \\\\%03o ed-insert", byte);
            rl_parse_and_bind(binding);
        }
    }
    stifle_history(int(c_history::limit));
    for (uint32_t i = 0; i < history.size(); ++i) add_history(editor_text(history.at(i)).c_str());
}

bool editor_read_line(const char* prompt, c_string<512>& line) {
    const c_editor_locale_scope characters;
    prepare_editor();
    line_abandoned = false;
    drain_interrupt_wakes();
    typed.clear();
    char* text = nullptr;
    {
        const c_editor_display_scope display;
        text = readline(prompt ? prompt : "");
    }
    if (!text) {
        if (!line_abandoned) return false;
        line.clear();
        return true;
    }
    if (line_abandoned) {
        std::free(text);
        line.clear();
        return true;
    }
    // The history keeps the bytes; the editor's own list the line as it edited it.
    const std::string bytes = typed_bytes(text);
    if (history.add(bytes)) add_history(text);
    line.assign(bytes.data(), uint32_t(bytes.size()));
    std::free(text);
    return true;
}

// READ from unit 0 comes through the same reader as the prompt. Ctrl+C while it waits ends the
// READ at once: nothing typed there is taken as data.
bool units_read_line(const char* prompt, c_string<256>& out) {
    c_string<512> line{};
    bool got = false;
    try {
        got = console_read_line(prompt, line);
        out.assign(line.text(), line.length());
    } catch (...) {
        line.release();
        throw;
    }
    line.release();
    if (got && line_abandoned) {
        out.clear();
        line_abandoned = false;
        interrupt_flag.store(1, std::memory_order_relaxed);
        arch::raise_pending_interrupt();
    }
    return got;
}

}  // namespace

void console_input_start() {
    if (started) return;
    started = true;
    // Loaded whatever -no-history says; that switch only keeps the file from being written.
    c_host_text path = history_file();
    history.load(path.c_str());
    install_ending_handlers();
    set_ending_fallback(&end_stuck_session);
    set_interactive_reader(&units_read_line);
    set_console_key_reader(&console_read_key);
}

bool console_read_line(const char* prompt, c_string<512>& line) {
    line.clear();
    console_flush_all();
    // A statement has ended: also the journal's unfinished line (output ending with $) is written.
    if (journal_unit) unit_flush(*journal_unit);
    console_end_if_signalled();
    line_abandoned = false;
    bool got = false;
    if (console_on_terminal()) {
        got = editor_read_line(prompt, line);
        // The typed line's end has ended the terminal's line.
        console_line_ended();
    } else {
        wait_for_piped_input();
        got = read_stdin_line(line);
    }
    console_end_if_signalled();
    return got;
}

bool console_on_terminal() { return isatty(STDIN_FILENO) != 0; }

bool console_line_abandoned() { return line_abandoned; }

void console_end_if_signalled() {
    const int32_t signal_number = ending_signal.load(std::memory_order_relaxed);
    if (signal_number != 0) end_session(128 + signal_number);
}

void console_save_history() {
    c_host_text path = history_file();
    history.save(path.c_str());
}

c_history& console_history() { return history; }

}  // namespace tl
