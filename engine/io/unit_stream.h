// How bytes and lines travel through each kind of unit: raw transfers, line reads (LF, CR LF
// and a lone CR end lines), the input cursor over the current line, the units over memory,
// socket and process-pipe units, and reading all lines of a file.
#pragma once

#include <cstdint>

#include "core/engine_string.h"
#include "io/file_unit.h"

namespace tl {

class c_data;

// last_count and *count hold the bytes read, also when an error ends the read.
void unit_read_bytes(file_unit& unit, void* buffer, uint64_t n, uint64_t* count);
// The same for a read that must fill its buffer: fewer than n bytes raise the end-of-file error
// when the data are at their end, the read error otherwise.
void unit_read_whole(file_unit& unit, void* buffer, uint64_t n, uint64_t* count);
void unit_write_bytes(file_unit& unit, const void* bytes, uint64_t n);
// The errors unit_read_bytes raises for a unit it never reads from (IO_NOTOPEN, IO_INVOP for the
// window console, IO_NOREAD for a write-only unit), raised before a read positions the unit.
void unit_require_readable(const file_unit& unit);
// The errors a text read raises for a unit it never reads lines from (IO_NOTOPEN; IO_INVOP for an
// XDR or RAWIO unit and for a write-only kind), raised before the read changes anything.
void unit_require_text_readable(const file_unit& unit);
// The next line without its line end into line; 1, or 0 at the end of the data when at_end_ok.
int32_t unit_read_line(file_unit& unit, c_string<256>& line, bool at_end_ok);

// The rest of the current input line from the cursor (a new line read when none is left);
// returns the characters left. skip: separators are passed over first (and empty lines).
int64_t unit_next_field(file_unit& unit, const char*& text, bool skip);
void unit_advance(file_unit& unit, int64_t n);
void unit_skip_separators(file_unit& unit);
void unit_skip_token(file_unit& unit);

// kind UK_STRING_READ: source is an engine text the caller keeps alive while the unit is open.
// kind UK_STRING_WRITE: source is ignored, an empty buffer is made.
void unit_open_string(file_unit& unit, const char* source, int32_t kind);
// The buffer of a string-write unit as an engine text.
const char* unit_string_text(const file_unit& unit);
// The buffer split into lines (LF or CR LF); the variable becomes a STRING array, or an
// empty scalar STRING for an empty buffer. Returns the line count.
int64_t unit_string_lines(const file_unit& unit, c_data& variable);
void unit_string_clear(file_unit& unit);

// Socket units; the socket layer's errors pass through and leave the unit closed and free. A
// listening unit listens on the loopback address only; a failed accept raises E_SOCKET.
void unit_open_connect(file_unit& unit, const char* host, const char* port, int32_t ip_version);
void unit_open_listen(file_unit& unit, const char* port, int32_t ip_version);
void unit_open_accept(file_unit& unit, file_unit& listening);
// A child process's pipes: the record's read and write descriptors become the unit's streams.
void unit_open_pipe(file_unit& unit, const int32_t (&process)[process_record_words], const char* command);

// The lines of a file as a STRING value (empty scalar when none); the line count.
int64_t read_file_lines(c_data& variable, const char* path);

}  // namespace tl
