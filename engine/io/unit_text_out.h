// Text output of units: writing at the column with line wrapping, line ends (LF), the journal
// copy of units with a negative LUN, and the line a message starts on.
#pragma once

#include <cstdint>

#include "core/engine_string.h"
#include "io/file_unit.h"

namespace tl {

// no_scan: the text holds no line end to account for.
void unit_write_text(file_unit& unit, const char* text, uint64_t length, bool no_scan);
void unit_write_line(file_unit& unit, const char* text, uint64_t length);
void unit_newline(file_unit& unit);
void unit_write_cstr(file_unit& unit, const char* text, bool no_scan);
void unit_write_line_cstr(file_unit& unit, const char* text);
template <uint32_t N>
void unit_write_string(file_unit& unit, const c_string<N>& text, bool no_scan) {
    unit_write_text(unit, text.text(), text.length(), no_scan);
}
// Bytes written to the unit as they are (WRITEU, lines finished elsewhere): for a negative LUN
// they go into the journal as comment lines, when one is open.
void unit_journal_copy(const file_unit& unit, const char* bytes, uint64_t length);
// A line of its own in the journal (an input line, JOURNAL's text): output left unfinished
// (ended with $) is ended first, so the line is not swallowed by that output's comment.
// Whatever goes into the journal is in its file at once, an unfinished line too. A journal
// that can no longer be written (a full disk, the file-size limit) is closed with one warning
// naming its file; the write that met the failure goes on without it.
void journal_write_line(const char* text, uint64_t length);

// A message (an error, a warning, a compiler report, the interrupt message, an informational
// line) starts a line of its own: when it goes to LUN -1 or -2, output those units left
// unfinished (ended with $) is ended first, on the console and in the journal. Called before
// the message's first text; the line-writing form does both.
void unit_start_message(file_unit& unit);
void unit_write_message_line(file_unit& unit, const char* text, uint64_t length);
// The console's line was ended where the units do not see it (the terminal echoed a typed line):
// nothing written to LUN -1 or -2 is left unfinished on it.
void console_line_ended();
// The terminal columns of output left unfinished on the console's line, 0 when none is.
int32_t console_open_columns();
// In pieces of at most 32 blanks.
void unit_write_blanks(file_unit& unit, int64_t count);
void unit_write_int(file_unit& unit, int32_t value);
void unit_write_uint(file_unit& unit, uint32_t value);
void unit_write_int_line(file_unit& unit, int32_t value);
// The "%g" text.
void unit_write_double(file_unit& unit, double value);
// Window mode only: "family[@size][/b][/i]" becomes the output pane's font.
void unit_set_gui_font(file_unit& unit, const char* font);

}  // namespace tl
