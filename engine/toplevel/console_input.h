// Console line input (console mode): the line editor on a terminal, plain lines from a pipe or
// file. Both the session's prompt and READ from unit 0 read through here.
#pragma once

#include "core/engine_string.h"
#include "session/module_hooks.h"
#include "toplevel/console_history.h"

namespace tl {

// Loads the history, installs the Ctrl+C handler and becomes the units' interactive reader.
// Called when the console interactive source is made; later calls only reload nothing.
void console_input_start();

// One line without its line end; false at the end of the input. On a terminal the editor shows
// the prompt; otherwise nothing is shown and the line is read as it comes (a CR before the LF
// is dropped). Ctrl+C while a line is typed abandons it: the result is an empty line (READ from
// unit 0 is interrupted instead). Text typed on a terminal comes as the bytes of the
// environment's character set (UTF-8 where it names none).
bool console_read_line(const char* prompt, c_string<512>& line);

// Whether standard input is a terminal: console_read_line then shows its prompt and the line.
bool console_on_terminal();

// Whether Ctrl+C abandoned the line console_read_line gave last.
bool console_line_abandoned();

// After a hang-up or termination (SIGHUP, SIGTERM): saves the history as EXIT does and ends the
// process with status 128 + the signal's number. Otherwise does nothing. Console reads call it
// before and after they wait.
void console_end_if_signalled();

// Writes the console history to history_file() (see c_history::save).
void console_save_history();

// The console's history (loaded by console_input_start).
c_history& console_history();

}  // namespace tl
