// What the units need of the console: the console window (window mode only) and the
// interactive input that console-input units read lines from. The session installs both;
// until then there is no window and lines come from standard input.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/engine_string.h"
#include "core/string_list.h"

namespace tl {

struct s_console_window {
    void (*process_events)();
    int32_t (*columns)();  // text columns of the output pane
    void (*write)(const char* text, uint32_t length);
    void (*write_line)(const char* text, uint32_t length);  // an empty text ends the current line
    void (*set_prompt)(const char* text);
    void (*set_font)(const char* family, int32_t size, int32_t weight, bool italic);
    // GET_KBRD's key capture: the key's code, or -1 when wait is false and no key is pending.
    int32_t (*get_key)(bool wait);
    // The command history, oldest first, into list (emptied first).
    void (*recall)(c_string_list& list);
};

// Null in console mode.
extern const s_console_window* console_window;
void set_console_window(const s_console_window* window);

// Reads one line (without its line end) showing the prompt; false at the end of the input.
using interactive_line_reader = bool (*)(const char* prompt, c_string<256>& line);
// nullptr restores the standard-input reader.
void set_interactive_reader(interactive_line_reader reader);
bool interactive_read_line(const char* prompt, c_string<256>& line);

// Standard output and error keep program order when merged: the other stream's pending
// output is written before this one is used.
void console_order(FILE* stream);
// Both console streams flushed (before a prompt, a read, a child process, exit).
void console_flush_all();

// One line of standard input without its line end (LF or CR LF); false at the end of the input.
template <uint32_t N>
bool read_stdin_line(c_string<N>& line) {
    char piece[1024];
    uint32_t n = 0;
    bool any = false;
    for (;;) {
        const int c = getc_unlocked(stdin);
        if (c == EOF) break;
        any = true;
        if (c == '\n') break;
        piece[n++] = char(c);
        if (n == sizeof piece) {
            line.append(piece, n);
            n = 0;
        }
    }
    if (n) line.append(piece, n);
    if (line.length() && line.text()[line.length() - 1] == '\r') line.set_length(line.length() - 1);
    return any;
}

}  // namespace tl
