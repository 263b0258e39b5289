#include "io/unit_text_out.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>

#include "convert/number_to_text.h"
#include "core/error.h"
#include "core/error_record.h"
#include "host/interrupt_flag.h"
#include "host/terminal_charset.h"
#include "io/console_port.h"
#include "io/socket_port.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"

namespace tl {
namespace {

constexpr char blanks32[] = "                                ";

FILE* out_stream(file_unit& u) {
    if (u.kind == UK_PIPE) {
        u.stream = u.pipe_write;
        return u.pipe_write;
    }
    return static_cast<FILE*>(u.stream);
}

c_string<512>& write_buffer(file_unit& u) { return *static_cast<c_string<512>*>(u.stream); }

void check_text_unit(const file_unit& u) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.xdr || u.rawio) raise_unit_error(IO_INVOP, u);
    if (!unit_kind_info(u.kind).writable) raise_unit_error(IO_NOWRITE, u);
}

// The text as it stands, by kind; no column bookkeeping.
void emit(file_unit& u, const char* text, uint64_t n) {
    if (n == 0) return;
    switch (u.kind) {
    case UK_CONSOLE_OUT:
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE:
    case UK_PIPE: {
        FILE* f = out_stream(u);
        if (u.kind == UK_CONSOLE_OUT) console_order(f);
        unit_switch_direction(u, 2);
        // Fewer bytes taken than given is a write error, as for raw writes; the stream is cleared
        // so the next write reports its own result.
        if (std::fwrite(text, 1, n, f) != n && u.lun >= 1) {
            std::clearerr(f);
            raise_unit_error(IO_WRITE, u);
        }
        break;
    }
    case UK_WINDOW_OUT:
        if (console_window) {
            u.width = console_window->columns();
            console_window->write(text, uint32_t(n));
        }
        break;
    case UK_GZIP_WRITE:
        if (!u.stream) raise_unit_error(IO_BAD, u);
        if (gzwrite(static_cast<gzFile>(u.stream), text, unsigned(n)) != int(n)) raise_unit_error(IO_WRITE, u);
        break;
    case UK_STRING_WRITE:
        write_buffer(u).append(text, uint32_t(n));
        u.write_offset = write_buffer(u).length();
        break;
    case UK_SOCKET:
        socket_send(u.socket_stream, text, n);
        break;
    default:
        raise_unit_error(IO_NOWRITE, u);
    }
}

// One line end; a string unit with a forward unit hands its finished text on.
void emit_line_end(file_unit& u) {
    if (u.kind == UK_WINDOW_OUT) {
        if (console_window) console_window->write_line("", 0);
        if (u.auto_flush) unit_flush(u);
        return;
    }
    if (u.kind == UK_STRING_WRITE) {
        c_string<512>& b = write_buffer(u);
        b.push_char('\n');
        u.write_offset = b.length();
        if (u.forward_unit) {
            unit_write_bytes(*u.forward_unit, b.text(), b.length());
            b.clear();
            u.write_offset = 0;
        }
        return;
    }
    emit(u, "\n", 1);
}

// A C stream that has failed after a write.
void check_stream_state(file_unit& u, bool any_lun) {
    if (u.kind != UK_CONSOLE_OUT && u.kind != UK_FILE_WRITE && u.kind != UK_FILE_UPDATE && u.kind != UK_PIPE)
        return;
    if (!any_lun && u.lun < 1) return;
    FILE* f = out_stream(u);
    if (f && std::ferror(f)) raise_unit_error(IO_BAD, u);
}

// A string unit positioned inside its text overwrites it first; the part that does not fit
// is left in text and n.
bool overwrite_inside(file_unit& u, const char*& text, uint64_t& n) {
    if (u.kind != UK_STRING_WRITE) return false;
    c_string<512>& b = write_buffer(u);
    if (u.write_offset >= b.length()) return false;
    const uint64_t room = b.length() - u.write_offset;
    const uint64_t k = n < room ? n : room;
    b.overwrite(u.write_offset, text, uint32_t(k));
    u.write_offset += uint32_t(k);
    text += k;
    n -= k;
    return n == 0;
}

void wrap_if_needed(file_unit& u, uint64_t first) {
    if (u.column == 0) return;
    if (uint64_t(uint32_t(u.wrap_width)) >= uint64_t(u.column) + first) return;
    emit_line_end(u);
    u.column = 0;
    if (&u == journal_unit) {
        emit(u, ";", 1);
        u.column = 1;
    }
}

bool copies_to_journal(const file_unit& u) { return u.lun < 0 && journal_unit && journal_unit != &u; }

// ---- the console's open line ----
// LUN -1 and -2 usually share one terminal. The one whose output last left the line unfinished
// (ended with $), 0 when the last output of either ended its line, and the terminal columns the
// unfinished output takes.
int32_t open_line_lun = 0;
int32_t open_line_columns = 0;

bool writes_to_terminal(file_unit& u) {
    if (u.kind != UK_CONSOLE_OUT) return false;
    FILE* f = out_stream(u);
    return f && isatty(fileno(f));
}

int32_t text_columns(const char* text, uint64_t n) {
    uint64_t i = 0;
    while (i < n && text[i] >= 0x20 && text[i] < 0x7f) ++i;
    if (i == n) return int32_t(n);
    return int32_t(i) + display_columns(std::string_view(text + i, n - i));
}

// After output to a unit: tail, the text after its last line end; fresh_line when it began a
// line of the console (the text held a line end, or the unit wrapped before it).
void note_console_output(const file_unit& u, const char* tail, uint64_t n, bool fresh_line) {
    if (u.lun >= 0) return;
    // Whatever Ctrl+C's echo ended, this output stands on the line now.
    interrupt_line_ended.store(0, std::memory_order_relaxed);
    if (u.column == 0) {
        open_line_lun = 0;
        open_line_columns = 0;
        return;
    }
    if (fresh_line || open_line_lun == 0) open_line_columns = 0;
    open_line_columns += text_columns(tail, n);
    open_line_lun = u.lun;
}

// ---- the journal ----

void journal_start_line() {
    if (journal_unit->column == 0) unit_write_text(*journal_unit, ";", 1, true);
}

// The journal's file has taken everything written to it.
bool journal_written_through(file_unit& j) {
    if (j.kind != UK_FILE_WRITE && j.kind != UK_FILE_UPDATE && j.kind != UK_PIPE) return true;
    FILE* f = out_stream(j);
    return f && std::fflush(f) == 0 && !std::ferror(f);
}

void close_failed_journal(file_unit& j) {
    const std::string name(j.name.text(), j.name.length());
    journal_link_set(nullptr);
    try {
        unit_close(j);
    } catch (const c_error&) {
        // The data the file did not take are lost either way; the warning says so.
    }
    file_unit* err = global_lun_table && global_lun_table->created() ? global_lun_table->entry(-2) : nullptr;
    if (!err || !err->open) return;
    const std::string line = "% Warning: can not write journal file " + name + ", journal closed";
    unit_write_message_line(*err, line.data(), line.size());
}

// Every write into the journal: in the file at once (so a session killed after showing output
// has journalled it), and a failure closes the journal instead of failing the output copied.
template <class F>
void journal_write(F&& write) {
    if (!journal_unit) return;
    file_unit& j = *journal_unit;
    bool written = false;
    try {
        write();
        written = journal_written_through(j);
    } catch (const c_error&) {
        written = false;
    }
    if (!written && journal_unit == &j) close_failed_journal(j);
}

// Every line of the text goes into the journal as a comment, also the lines after line ends
// inside it (a report of several lines written at once).
void journal_copy(const char* text, uint64_t n) {
    journal_write([&] {
        while (n > 0) {
            journal_start_line();
            const void* lf = std::memchr(text, '\n', n);
            const uint64_t part = lf ? uint64_t(static_cast<const char*>(lf) - text) + 1 : n;
            unit_write_text(*journal_unit, text, part, false);
            text += part;
            n -= part;
        }
    });
}

// The journal's comment line ends (an empty comment when none is open).
void journal_end_line() {
    journal_write([] {
        journal_start_line();
        unit_newline(*journal_unit);
    });
}

}  // namespace

void unit_write_text(file_unit& u, const char* text, uint64_t n, bool no_scan) {
    check_text_unit(u);
    if (n == 0 || text[0] == 0) return;
    if (overwrite_inside(u, text, n)) return;
    uint64_t first = n;
    int64_t last = -1;
    if (!no_scan) {
        const void* lf = std::memchr(text, '\n', n);
        if (lf) first = uint64_t(static_cast<const char*>(lf) - text);
        for (int64_t i = int64_t(n) - 1; i >= 0; --i)
            if (text[i] == '\n' || text[i] == '\r') {
                last = i;
                break;
            }
    }
    const int32_t before = u.column;
    wrap_if_needed(u, first);
    const bool wrapped = before != 0 && u.column == 0;
    emit(u, text, n);
    if (last >= 0)
        u.column = int32_t(int64_t(n) - last - 1);
    else
        u.column += int32_t(n);
    check_stream_state(u, false);
    note_console_output(u, text + (last + 1), n - uint64_t(last + 1), wrapped || last >= 0);
    if (copies_to_journal(u)) journal_copy(text, n);
}

void unit_write_line(file_unit& u, const char* text, uint64_t n) {
    check_text_unit(u);
    const char* original = text;
    const uint64_t original_n = n;
    if (u.kind == UK_WINDOW_OUT) {
        if (console_window) console_window->write_line(text, uint32_t(n));
        if (u.auto_flush) unit_flush(u);
    } else {
        overwrite_inside(u, text, n);
        wrap_if_needed(u, n);
        emit(u, text, n);
        emit_line_end(u);
        check_stream_state(u, false);
    }
    u.column = 0;
    note_console_output(u, "", 0, true);
    if (copies_to_journal(u)) {
        journal_copy(original, original_n);
        journal_end_line();
    }
}

void unit_journal_copy(const file_unit& u, const char* bytes, uint64_t n) {
    if (n && copies_to_journal(u)) journal_copy(bytes, n);
}

void journal_write_line(const char* text, uint64_t n) {
    journal_write([&] {
        if (journal_unit->column != 0) unit_newline(*journal_unit);
        unit_write_line(*journal_unit, text, n);
    });
}

void unit_start_message(file_unit& u) {
    if (u.lun >= 0) return;
    const bool echo_ended_line = interrupt_line_ended.exchange(0, std::memory_order_relaxed) != 0;
    const int32_t lun = open_line_lun;
    open_line_lun = 0;
    open_line_columns = 0;
    file_unit* open = lun != 0 && global_lun_table && global_lun_table->created() ? global_lun_table->entry(lun) : nullptr;
    if (open && open->open && open->column != 0) {
        // Ctrl+C's echo has ended the line on the terminal already (not in a file the unit writes).
        if (!echo_ended_line || !writes_to_terminal(*open)) emit_line_end(*open);
        open->column = 0;
    }
    if (journal_unit && journal_unit->column != 0) journal_end_line();
}

void unit_write_message_line(file_unit& u, const char* text, uint64_t n) {
    unit_start_message(u);
    unit_write_line(u, text, n);
}

void console_line_ended() {
    open_line_lun = 0;
    open_line_columns = 0;
}

int32_t console_open_columns() { return open_line_lun != 0 ? open_line_columns : 0; }

void unit_newline(file_unit& u) {
    check_text_unit(u);
    emit_line_end(u);
    u.column = 0;
    check_stream_state(u, u.kind == UK_CONSOLE_OUT);
    note_console_output(u, "", 0, true);
    if (copies_to_journal(u)) journal_end_line();
}

void unit_write_cstr(file_unit& u, const char* text, bool no_scan) {
    unit_write_text(u, text, std::strlen(text), no_scan);
}

void unit_write_line_cstr(file_unit& u, const char* text) { unit_write_line(u, text, std::strlen(text)); }

void unit_write_blanks(file_unit& u, int64_t count) {
    while (count > 0) {
        const int64_t piece = count < 32 ? count : 32;
        unit_write_text(u, blanks32, uint64_t(piece), true);
        count -= piece;
    }
}

void unit_write_int(file_unit& u, int32_t value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    unit_write_text(u, digits, uint64_t(n), true);
}

void unit_write_uint(file_unit& u, uint32_t value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", value);
    unit_write_text(u, digits, uint64_t(n), true);
}

void unit_write_int_line(file_unit& u, int32_t value) {
    unit_write_int(u, value);
    unit_newline(u);
}

void unit_write_double(file_unit& u, double value) {
    c_string<96> text = double_to_text_g(value);
    try {
        unit_write_text(u, text.text(), text.length(), true);
    } catch (...) {
        text.release();
        throw;
    }
    text.release();
}

void unit_set_gui_font(file_unit& u, const char* font) {
    if (!console_window || !console_window->set_font) return;
    char family[256] = {};
    int32_t size = 10;
    bool bold = false, italic = false;
    size_t i = 0, k = 0;
    while (font[i] && font[i] != '@' && font[i] != '/' && k + 1 < sizeof family) family[k++] = font[i++];
    if (font[i] == '@') {
        ++i;
        int32_t n = 0;
        bool any = false;
        while (font[i] >= '0' && font[i] <= '9' && n < 10000) {
            n = n * 10 + (font[i++] - '0');
            any = true;
        }
        if (any && n > 0) size = n;
    }
    while (font[i]) {
        if (font[i] == '/' && (font[i + 1] == 'b' || font[i + 1] == 'B')) bold = true;
        if (font[i] == '/' && (font[i + 1] == 'i' || font[i + 1] == 'I')) italic = true;
        ++i;
    }
    console_window->set_font(family, size, bold ? 700 : 400, italic);
    unit_flush(u);
}

}  // namespace tl
