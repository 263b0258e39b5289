// What the units need of the console: the console window (window mode only) and the
// interactive input that console-input units read lines from. The session installs both;
// until then there is no window and lines come from standard input.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/engine_string.h"

namespace tl {

struct s_console_window {
    void (*process_events)();
    int32_t (*columns)();  // text columns of the output pane
    void (*write)(const char* text, uint32_t length);
    void (*write_line)(const char* text, uint32_t length);  // an empty text ends the current line
    void (*set_prompt)(const char* text);
    void (*set_font)(const char* family, int32_t size, int32_t weight, bool italic);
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

}  // namespace tl
