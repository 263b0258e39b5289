/*
 * Passes requests for a line to a replaceable reader, standard input by default, and holds the
 * console window pointer. The flush functions keep stdout and stderr, which buffer separately, in
 * order.
 */
#include "io/console_port.h"

#include <unistd.h>

namespace tl {

const s_console_window* console_window = nullptr;

namespace {

// Standard input read line by line; a prompt is shown only to a terminal.
bool stdin_read_line(const char* prompt, c_string<256>& line) {
    console_flush_all();
    if (prompt && *prompt && isatty(STDIN_FILENO)) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    }
    line.clear();
    return read_stdin_line(line);
}

interactive_line_reader current_reader = &stdin_read_line;

}  // namespace

void set_console_window(const s_console_window* window) { console_window = window; }

// Null restores the standard input reader, so current_reader can be called unchecked.
void set_interactive_reader(interactive_line_reader reader) {
    current_reader = reader ? reader : &stdin_read_line;
}

bool interactive_read_line(const char* prompt, c_string<256>& line) { return current_reader(prompt, line); }

void console_order(FILE* stream) {
    // Flushing the other stream first puts its pending text ahead of what is written next.
    if (stream == stderr)
        std::fflush(stdout);
    else if (stream == stdout)
        std::fflush(stderr);
}

void console_flush_all() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace tl
