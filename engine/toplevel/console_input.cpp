#include "toplevel/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <editline/readline.h>

#include "host/interrupt_flag.h"
#include "io/console_port.h"
#include "system/system_info_routines.h"
#include "toplevel/console_key.h"

namespace tl {

namespace {

c_history history;
bool started = false;
bool editor_ready = false;
bool line_abandoned = false;

// The editor's key source: waits for a key on standard input, doing the idle work meanwhile;
// Ctrl+C ends the line, which the caller then drops.
int editor_getc(std::FILE*) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt_wake_fd(), POLLIN, 0}};
        const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
        const int ready = poll(fds, count, console_idle_work ? 1 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        if (ready == 0) {
            console_idle_work();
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

// Piped input with nothing buffered: the idle work goes on until more arrives.
void wait_for_piped_input() {
    if (!console_idle_work) return;
    while (stdin->_IO_read_ptr >= stdin->_IO_read_end) {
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
    rl_outstream = stdout;
    using_history();
    stifle_history(int(c_history::limit));
    for (uint32_t i = 0; i < history.size(); ++i) add_history(history.at(i).c_str());
}

bool editor_read_line(const char* prompt, c_string<512>& line) {
    prepare_editor();
    line_abandoned = false;
    drain_interrupt_wakes();
    char* text = readline(prompt ? prompt : "");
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
    const std::string_view typed(text);
    if (history.add(typed)) add_history(text);
    line.assign(text, uint32_t(typed.size()));
    std::free(text);
    return true;
}


// READ from unit 0 comes through the same reader as the prompt.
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
    return got;
}

}  // namespace

void console_input_start() {
    if (started) return;
    started = true;
    // Loaded whatever -no-history says; that switch only keeps the file from being written.
    c_host_text path = history_file();
    history.load(path.c_str());
    install_interrupt_handler();
    set_interactive_reader(&units_read_line);
    set_console_key_reader(&console_read_key);
}

bool console_read_line(const char* prompt, c_string<512>& line) {
    line.clear();
    console_flush_all();
    if (isatty(STDIN_FILENO)) return editor_read_line(prompt, line);
    wait_for_piped_input();
    return read_stdin_line(line);
}

void console_save_history() {
    c_host_text path = history_file();
    history.save(path.c_str());
}

c_history& console_history() { return history; }

}  // namespace tl
