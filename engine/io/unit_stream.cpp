/*
 * Moves bytes and lines between memory and an open unit, whatever lies behind it: console, window,
 * file, pipe, gzip file, socket or string. Byte reads and writes, and the line reader, switch on
 * the unit's kind, and they share its stream pointer and offsets. Field reading sits above the
 * line reader: it keeps one current line in the unit and hands out the part not yet consumed,
 * which callers then advance over. The opening routines for strings, sockets and pipes reset a
 * closed unit, attach the resource and mark it open. Failures are raised as exceptions, so
 * routines that hold resources release them in a catch block and rethrow.
 */
#include "io/unit_stream.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/string_list.h"
#include "io/console_port.h"
#include "io/socket_port.h"
#include "io/unit_text_out.h"

namespace tl {
namespace {

// One untyped stream pointer serves several kinds of unit, and these four accessors cast it
// without a check. Which one is valid depends on u.kind, so test the kind before calling: a gzip
// handle read as a C stream would be undefined behaviour.
FILE* c_stream(const file_unit& u) { return static_cast<FILE*>(u.stream); }
gzFile gz_stream(const file_unit& u) { return static_cast<gzFile>(u.stream); }
c_string<512>& write_buffer(const file_unit& u) { return *static_cast<c_string<512>*>(u.stream); }
const char* read_source(const file_unit& u) { return static_cast<const char*>(u.stream); }

// A large write to a regular file reserves its blocks first, so the file system lays them out in
// one piece instead of extending the file page by page; the size stays as it is until written.
constexpr uint64_t preallocated_write_bytes = uint64_t(1) << 20;

// Anything but a regular file is left alone, as is a stream whose position cannot be told. The
// space is counted from the current position, which is why the range test subtracts it: at 10
// bytes below INT64_MAX, a write of 11 is not reserved, since the end offset would overflow off_t.
void reserve_for_write(FILE* f, uint64_t n) {
    const int fd = fileno(f);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const off_t at = ftello(f);
    if (at < 0 || n > uint64_t(INT64_MAX - at)) return;
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, at, off_t(n));  // only a hint: the write itself reports
}

// The C stream a read uses; for a pipe its read side becomes the current stream.
FILE* read_stream(file_unit& u) {
    // Pipes keep separate read and write streams, and unit_write_bytes makes the opposite switch,
    // so u.stream names the side used last. The result can be null when the pipe has no read side.
    if (u.kind == UK_PIPE) u.stream = u.pipe_read;
    return c_stream(u);
}

// Reads a line through a character source: LF, CR LF and a lone CR end it (a CR LF pair that
// straddles a buffer refill is still one line end). Returns false when nothing at all could
// be read.
template <typename Source>
bool read_line_chars(Source& src, c_string<256>& line, bool* cut_by_end = nullptr) {
    // Characters gather here and are appended 4096 at a time, so the string does not grow for each
    // one. For "ab\r\ncd" the first call gives "ab" and the second "cd"; an empty line gives true
    // with no text, which keeps it apart from the end of the data.
    char piece[4096];
    uint32_t n = 0;
    bool any = false;
    if (cut_by_end) *cut_by_end = false;
    for (;;) {
        const int c = src.get();
        if (c < 0) {
            if (cut_by_end) *cut_by_end = true;
            break;
        }
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // Looking past the CR is the only way to tell CR LF from a lone CR. A character that
            // belongs to the next line goes back to the source, while an end of data here still
            // leaves a complete line.
            const int next = src.get();
            if (next >= 0 && next != '\n') src.unget(next);
            break;
        }
        piece[n++] = char(c);
        if (n == sizeof piece) {
            line.append(piece, n);
            n = 0;
        }
    }
    if (n) line.append(piece, n);
    return any;
}

// Character source for read_line_chars over a C stream, needed where the buffer-scanning reader
// below is not compiled. The unlocked read takes no stream lock, so no other thread may use the
// stream meanwhile.
struct s_file_source {
    FILE* f;
    int get() {
        const int c = getc_unlocked(f);
        return c == EOF ? -1 : c;
    }
    void unget(int c) { std::ungetc(c, f); }
};

#ifdef __GLIBC__
// A file line taken straight from the C library's read buffer, the line end found with memchr:
// the same lines as the character loop (LF, CR LF and a lone CR end one), in pieces per buffer.
bool read_file_line(FILE* f, c_string<256>& line) {
    bool any = false;
    for (;;) {
        // These glibc fields bound the bytes already buffered but not yet consumed. Moving the
        // read pointer is what consumes them, so each path that takes text must also set it.
        char* p = f->_IO_read_ptr;
        char* const end = f->_IO_read_end;
        if (p >= end) {
            // An empty buffer: one character through the library refills it.
            const int c = getc_unlocked(f);
            if (c == EOF) return any;
            // The character goes back because it is part of the line; the next pass finds it at
            // the front of the refilled buffer.
            std::ungetc(c, f);
            continue;
        }
        any = true;
        const size_t n = size_t(end - p);
        char* stop = static_cast<char*>(std::memchr(p, '\n', n));
        // The CR search stops at the LF, so whichever end comes first wins. In "a\rb\n" the LF is
        // at 3 and the CR at 1, so the line is "a" and "b" is left for the next call.
        char* const cr = static_cast<char*>(std::memchr(p, '\r', stop ? size_t(stop - p) : n));
        if (cr) stop = cr;
        // No line end in this buffer: all of it is taken and the loop refills, so a line may span
        // any number of buffers.
        if (!stop) {
            line.append(p, uint32_t(n));
            f->_IO_read_ptr = end;
            continue;
        }
        line.append(p, uint32_t(stop - p));
        f->_IO_read_ptr = stop + 1;
        // The test of *stop must come before the next getc_unlocked, which may refill the buffer
        // and overwrite the byte that stop points to.
        if (*stop == '\r') {
            const int next = getc_unlocked(f);
            if (next != EOF && next != '\n') std::ungetc(next, f);
        }
        return true;
    }
}
#endif

struct s_gzip_source {
    gzFile f;
    int get() { return gzgetc(f); }
    void unget(int c) { gzungetc(c, f); }
};

// The offset is a reference to the unit's own read offset, so consuming characters moves the unit
// and nothing has to be copied back. Bytes pass through unsigned char so that 0xE9 comes out as
// 233 and not as a negative number, which would mean the end. An unget is valid only after a get
// that returned a character.
struct s_text_source {
    const char* text;
    uint32_t length;
    uint32_t& offset;
    int get() { return offset < length ? static_cast<unsigned char>(text[offset++]) : -1; }
    void unget(int) { --offset; }
};

bool is_separator(char c) { return char_has_class(c, CHAR_SEPARATOR); }

// A read of nothing: the end of the data (0 when allowed) or a read error.
int32_t nothing_read(const file_unit& u, bool at_end_ok, bool at_end) {
    if (at_end && at_end_ok) return 0;
    raise_unit_error(IO_READ, u);
}

// The stream is stored before the name is built, so if building the name throws, the caller's
// catch block finds the stream in the unit and destroys it. The name is joined from the four
// pieces: host "h", separator "." and port "80" give "h.80".
void open_socket_unit(file_unit& u, s_socket_stream* stream, const char* name_first, const char* separator,
                      const char* name_second, const char* suffix) {
    u.socket_stream = stream;
    u.kind = UK_SOCKET;
    u.open = 1;
    u.free = 0;
    u.name.assign_cstr(name_first);
    u.name.append_cstr(separator);
    u.name.append_cstr(name_second);
    u.name.append_cstr(suffix);
}

// Socket failures leave nothing behind and the unit closed and free.
void drop_socket_parts(file_unit& u) {
    socket_stream_destroy(u.socket_stream);
    socket_client_destroy(u.socket_client);
    socket_listener_destroy(u.socket_listener);
    // The pointers are cleared once their objects are gone, so that nothing later can reach or
    // destroy them a second time.
    u.socket_stream = nullptr;
    u.socket_client = nullptr;
    u.socket_listener = nullptr;
    unit_reset(u);
}

// After a short raw read: whether the data are at their end (rather than failing).
bool read_at_end(file_unit& u) {
    switch (u.kind) {
    case UK_CONSOLE_IN:
    case UK_FILE_READ:
    case UK_FILE_UPDATE:
    case UK_PIPE: {
        FILE* f = read_stream(u);
        return f && std::feof(f) && !std::ferror(f);
    }
    case UK_GZIP_READ: return u.stream && gzeof(gz_stream(u));
    // Reading from memory cannot fail midway, so a short count there can only mean the text ran
    // out.
    case UK_STRING_READ: return true;
    case UK_SOCKET: return socket_at_end(u.socket_stream);
    default: return false;
    }
}

// A listening socket unit takes connections, not data: its reads fail as a socket transfer
// does, before anything is read or written.
void refuse_listener(const file_unit& u) {
    if (u.kind == UK_SOCKET && u.socket_listener) raise_error(E_SOCKET);
}

}  // namespace

// Insists on all n bytes, where unit_read_bytes accepts fewer for most kinds. With 5 bytes left in
// a file and n = 8, the inner call returns normally with 5, then this raises IO_EOF; a shortfall
// that is not at the end raises IO_READ. The count is stored before either error leaves, so the
// caller can see how much of the buffer was filled.
void unit_read_whole(file_unit& u, void* buffer, uint64_t n, uint64_t* count) {
    uint64_t got = 0;
    try {
        unit_read_bytes(u, buffer, n, &got);
    } catch (...) {
        if (count) *count = got;
        throw;
    }
    if (count) *count = got;
    if (got < n) raise_unit_error(read_at_end(u) ? IO_EOF : IO_READ, u);
}

void unit_require_readable(const file_unit& u) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    // The window's input line holds no bytes to read.
    if (u.kind == UK_WINDOW_IN) raise_unit_error(IO_INVOP, u);
    if (!unit_kind_info(u.kind).readable) raise_unit_error(IO_NOREAD, u);
    refuse_listener(u);
}

// Line input makes no sense on a unit in XDR or raw mode, so both are refused as invalid
// operations. Unlike unit_require_readable, there is no separate refusal of the window's input
// line, which unit_read_line can serve.
void unit_require_text_readable(const file_unit& u) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.xdr || u.rawio || !unit_kind_info(u.kind).readable) raise_unit_error(IO_INVOP, u);
    refuse_listener(u);
}

// Reads up to n bytes and records the number in last_count and, if given, in count. Both are
// zeroed before the checks, so a refused read leaves 0 and not the count of an earlier transfer.
// For files and sockets a partial read is a success, and an error is raised when nothing arrives
// although n is above 0.
void unit_read_bytes(file_unit& u, void* buffer, uint64_t n, uint64_t* count) {
    u.last_count = 0;
    if (count) *count = 0;
    unit_require_readable(u);
    char* out = static_cast<char*>(buffer);
    switch (u.kind) {
    case UK_CONSOLE_IN:
    case UK_FILE_READ:
    case UK_FILE_UPDATE:
    case UK_PIPE: {
        FILE* f = read_stream(u);
        if (!f || std::ferror(f)) return;
        // Pending output is flushed before the read can block, so a prompt shows before input is
        // awaited.
        if (u.kind == UK_CONSOLE_IN) console_flush_all();
        // C requires a flush or a reposition between writing and reading on an update stream. Here
        // 1 stands for reading; unit_write_bytes passes 2 for writing.
        unit_switch_direction(u, 1);
        const size_t got = std::fread(out, 1, n, f);
        u.last_count = int64_t(got);
        if (count) *count = got;
        if (n > 0 && (got == 0 || std::ferror(f))) raise_unit_error(std::feof(f) ? IO_EOF : IO_READ, u);
        return;
    }
    case UK_GZIP_READ: {
        if (!u.stream) raise_unit_error(IO_BAD, u);
        uint64_t got = 0;
        while (got < n) {
            // gzread takes an unsigned length and returns an int, so a request is split into
            // pieces of at most 1 << 30 bytes; 2.5 GiB goes as two full pieces and a half one. The
            // counts are updated after each piece, so they are right if a later one fails. Running
            // out before n bytes raises, unlike a partial file read.
            const uint64_t want = n - got < (1u << 30) ? n - got : (1u << 30);
            const int r = gzread(gz_stream(u), out + got, unsigned(want));
            if (r <= 0) {
                if (gzip_data_damaged(u)) raise_gzip_damage(u);
                raise_unit_error(IO_READ, u);
            }
            got += uint64_t(r);
            u.last_count = int64_t(got);
            if (count) *count = got;
        }
        return;
    }
    case UK_STRING_READ: {
        const uint32_t length = text_length(read_source(u));
        const uint64_t left = u.read_offset < length ? length - u.read_offset : 0;
        // The request is clamped to the text left: with "hello" at offset 3 and n = 10, left is 2
        // and 2 bytes are copied. At the end this returns 0 without an error, which
        // unit_read_whole then turns into IO_EOF.
        const uint64_t k = n < left ? n : left;
        if (k) std::memcpy(out, read_source(u) + u.read_offset, k);
        u.read_offset += uint32_t(k);
        u.last_count = int64_t(k);
        if (count) *count = k;
        return;
    }
    case UK_SOCKET: {
        const uint64_t got = socket_receive(u.socket_stream, out, n, n);
        u.last_count = int64_t(got);
        if (count) *count = got;
        if (got == 0 && n > 0) raise_unit_error(socket_at_end(u.socket_stream) ? IO_EOF : IO_READ, u);
        return;
    }
    default:
        raise_unit_error(IO_NOREAD, u);
    }
}

// Writes all n bytes or raises. last_count stays 0 until the transfer has succeeded, and only then
// does the journal get its copy, so a failed write is neither counted nor journaled.
void unit_write_bytes(file_unit& u, const void* bytes, uint64_t n) {
    u.last_count = 0;
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    const char* in = static_cast<const char*>(bytes);
    switch (u.kind) {
    case UK_WINDOW_OUT:
        if (console_window) console_window->write(in, uint32_t(n));
        break;
    case UK_CONSOLE_OUT:
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE:
    case UK_PIPE: {
        FILE* f = u.kind == UK_PIPE ? u.pipe_write : c_stream(u);
        // The write side becomes the current stream, the counterpart of read_stream. A pipe opened
        // for reading only has none and is refused just below.
        if (u.kind == UK_PIPE) u.stream = f;
        if (!f) raise_unit_error(IO_NOWRITE, u);
        if (u.kind == UK_CONSOLE_OUT) console_order(f);
        unit_switch_direction(u, 2);
        if (n >= preallocated_write_bytes && (u.kind == UK_FILE_WRITE || u.kind == UK_FILE_UPDATE))
            reserve_for_write(f, n);
        if (std::fwrite(in, 1, n, f) != n) raise_unit_error(IO_WRITE, u);
        break;
    }
    case UK_GZIP_WRITE: {
        if (!u.stream) raise_unit_error(IO_BAD, u);
        uint64_t done = 0;
        while (done < n) {
            const uint64_t piece = n - done < (1u << 30) ? n - done : (1u << 30);
            // gzwrite returns an int, so the piece limit of 1 << 30 also keeps the comparison with
            // int(piece) exact.
            if (gzwrite(gz_stream(u), in + done, unsigned(piece)) != int(piece)) raise_unit_error(IO_WRITE, u);
            done += piece;
        }
        break;
    }
    case UK_STRING_WRITE: {
        c_string<512>& b = write_buffer(u);
        // A write may start inside the existing text, so it is split into an overwrite and an
        // append. With 10 characters, offset 8 and n = 5, room is 2: two characters are replaced,
        // three are added, and the offset becomes 13.
        const uint64_t room = u.write_offset < b.length() ? b.length() - u.write_offset : 0;
        const uint64_t k = n < room ? n : room;
        if (k) b.overwrite(u.write_offset, in, uint32_t(k));
        if (n > k) b.append(in + k, uint32_t(n - k));
        u.write_offset += uint32_t(n);
        break;
    }
    case UK_SOCKET:
        socket_send(u.socket_stream, in, n);
        break;
    default:
        raise_unit_error(IO_NOWRITE, u);
    }
    u.last_count = int64_t(n);
    unit_journal_copy(u, in, n);
}

// Returns 1 with the line, without its line end, or 0 when the end of the data is reached and
// allowed by at_end_ok; other failures raise. The line is cleared first, so one string can be
// reused from call to call and never shows old text.
int32_t unit_read_line(file_unit& u, c_string<256>& line, bool at_end_ok) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.xdr || u.rawio) raise_unit_error(IO_INVOP, u);
    line.clear();
    switch (u.kind) {
    case UK_CONSOLE_IN:
    case UK_WINDOW_IN:
        if (!interactive_read_line(u.prompt.text(), line)) return nothing_read(u, at_end_ok, true);
        break;
    case UK_GZIP_READ: {
        if (!u.stream) raise_unit_error(IO_BAD, u);
        s_gzip_source src{gz_stream(u)};
        bool cut = false;
        const bool got = read_line_chars(src, line, &cut);
        // A line cut off by damaged data is taken, and the read fails on it.
        if (cut && gzip_data_damaged(u)) raise_gzip_damage(u);
        if (!got) return nothing_read(u, at_end_ok, gzeof(gz_stream(u)) != 0);
        break;
    }
    case UK_STRING_READ: {
        const uint32_t length = text_length(read_source(u));
        if (u.read_offset >= length) raise_unit_error(IO_READ, u);
        s_text_source src{read_source(u), length, u.read_offset};
        read_line_chars(src, line);
        break;
    }
    case UK_SOCKET:
        if (socket_read_line(u.socket_stream, line, at_end_ok) == 0) return 0;
        break;
    case UK_FILE_READ:
    case UK_FILE_UPDATE:
    case UK_PIPE: {
        FILE* f = read_stream(u);
        if (!f) raise_unit_error(IO_NOREAD, u);
        unit_switch_direction(u, 1);
#ifdef __GLIBC__
        const bool got = read_file_line(f, line);
#else
        s_file_source src{f};
        const bool got = read_line_chars(src, line);
#endif
        if (!got) {
            // The line readers report an error and the end of the data alike, as nothing read. The
            // error flag is therefore tested first, or a failing disk would pass for a normal end
            // of file.
            if (std::ferror(f)) raise_unit_error(IO_READ, u);
            return nothing_read(u, at_end_ok, std::feof(f) != 0);
        }
        // An error after some characters were read also fails the call, so a truncated line is not
        // handed on as a whole one.
        if (std::ferror(f)) raise_unit_error(IO_READ, u);
        break;
    }
    default:
        raise_unit_error(IO_NOREAD, u);
    }
    // Lines typed or piped in may still carry a CR at either end.
    uint32_t length = line.length();
    // The length is reduced along with the string, so a line of a lone CR becomes empty here and
    // the second test is skipped. "\rab\r" comes out as "ab".
    if (length && line.text()[length - 1] == '\r') line.set_length(--length);
    if (length && line.text()[0] == '\r') line.erase(0, 1);
    return 1;
}

// Points text at the unread part of the current line and returns its length, reading a new line
// when none is left. With skip, separators are passed over, and so are lines made up of nothing
// else; without it an empty line is returned as length 0. The pointer goes into u.line, so it
// holds only until that line is replaced.
int64_t unit_next_field(file_unit& u, const char*& text, bool skip) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.rawio) raise_unit_error(IO_INVOP, u);
    if (skip) unit_skip_separators(u);
    if (u.chars_left < 1) {
        if (!unit_kind_info(u.kind).readable) raise_unit_error(IO_INVOP, u);
        const bool window_prompt = u.lun == 0 && console_window && console_window->set_prompt;
        if (window_prompt) {
            char shown[8] = "       ";
            // The prompt is set right-aligned in seven columns: "? " has k = 2 and is copied to
            // position 5, after five blanks. A longer prompt keeps its first seven characters, and
            // the eighth byte remains the terminator.
            const uint32_t k = u.prompt.length() < 7 ? u.prompt.length() : 7;
            std::memcpy(shown + 7 - k, u.prompt.text(), k);
            console_window->set_prompt(shown);
        }
        // The new line is read into the spare string and swapped in once it is usable, so a failed
        // read leaves the current line intact. Swapping also lets the two buffers be reused in
        // turn.
        c_string<256>& fresh = u.spare_line;
        try {
            for (;;) {
                // With at_end_ok false the end of the data raises, which is what ends this loop
                // when only blank lines remain.
                unit_read_line(u, fresh, false);
                int64_t pos = 0, left = fresh.length();
                if (skip)
                    while (left > 0 && is_separator(fresh.text()[pos])) {
                        ++pos;
                        --left;
                    }
                if (!skip || left > 0) {
                    u.line.swap(fresh);
                    u.input_pos = pos;
                    u.chars_left = left;
                    break;
                }
            }
        } catch (...) {
            fresh.clear();
            // The window's standard prompt has to come back on the error path too, or the unit's
            // prompt would stay on show after the failed read.
            if (window_prompt) console_window->set_prompt("TL> ");
            throw;
        }
        if (window_prompt) console_window->set_prompt("TL> ");
    }
    text = u.line.text() + u.input_pos;
    return u.chars_left;
}

// Consumes n characters of the current line. The position and the count move together, so their
// sum stays the line's length; going beyond the end raises IO_READ.
void unit_advance(file_unit& u, int64_t n) {
    u.input_pos += n;
    u.chars_left -= n;
    if (u.chars_left < 0) raise_error(IO_READ);
}

void unit_skip_separators(file_unit& u) {
    const char* t = u.line.text();
    while (u.chars_left > 0 && is_separator(t[u.input_pos])) {
        ++u.input_pos;
        --u.chars_left;
    }
}

void unit_skip_token(file_unit& u) {
    if (u.chars_left <= 0) return;
    const char* t = u.line.text();
    // A closing parenthesis already ends its token, so nothing after it is skipped: in "(1,2)3" at
    // position 5 the "3" is kept for the next field.
    if (u.input_pos > 0 && t[u.input_pos - 1] == ')') return;
    // Drops the rest of a partly consumed token. In "12abc,7" at position 2, if the comma is a
    // separator, "abc" is skipped and the position stops at 5, on the comma.
    while (u.chars_left > 0 && !is_separator(t[u.input_pos]) && t[u.input_pos] != 0) {
        ++u.input_pos;
        --u.chars_left;
    }
}

// A source text is not copied: the unit keeps the pointer, so the text must stay alive and
// unchanged while the unit reads it. A null source reads as empty text. For writing, the unit gets
// a buffer of its own.
void unit_open_string(file_unit& u, const char* source, int32_t kind) {
    if (u.open) raise_unit_error(IO_USED, u);
    unit_reset(u);
    if (kind == UK_STRING_READ) {
        u.stream = const_cast<char*>(source ? source : empty_text());
        u.read_offset = 0;
    } else if (kind == UK_STRING_WRITE) {
        auto* b = mem_alloc<c_string<512>>(1);
        // The buffer comes from mem_alloc and is zeroed before its first use as a string object;
        // the line readers elsewhere start their strings from the same zeroed state with {}.
        std::memset(static_cast<void*>(b), 0, sizeof *b);
        u.stream = b;
        u.write_offset = 0;
    } else {
        raise_error_text(E_INTERN, "not a string unit kind");
    }
    u.kind = kind;
    u.open = 1;
    u.free = 0;
}

const char* unit_string_text(const file_unit& u) {
    if (!u.open || u.kind != UK_STRING_WRITE) raise_unit_error(IO_INVOP, u);
    return write_buffer(u).text();
}

int64_t unit_string_lines(const file_unit& u, c_data& variable) {
    const char* text = unit_string_text(u);
    const uint32_t length = text_length(text);
    if (length == 0) {
        variable.set_empty_string();
        return 0;
    }
    int64_t lines = 0;
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] == '\n') ++lines;
    // A last line without a line feed still counts: "a\r\nb" has one LF and gives 2 lines, while
    // "a\n" gives 1.
    if (text[length - 1] != '\n') ++lines;
    // The vector is built aside and moved into the variable at the end, so a failure while filling
    // it releases the partial result and leaves the variable as it was.
    c_data result;
    result.make_vector(STRING, lines, false);
    auto* elements = static_cast<c_string<32>*>(result.value.block.data);
    uint32_t start = 0;
    try {
        for (int64_t k = 0; k < lines; ++k) {
            uint32_t end = start;
            while (end < length && text[end] != '\n') ++end;
            uint32_t stop = end;
            // A CR is dropped only right before an LF. One at the very end of the text, with no LF
            // after it, is kept as data.
            if (end < length && stop > start && text[stop - 1] == '\r') --stop;
            elements[k].assign(text + start, stop - start);
            start = end + 1;
        }
    } catch (...) {
        result.release();
        throw;
    }
    variable.move(result);
    return lines;
}

void unit_string_clear(file_unit& u) {
    if (!u.open || u.kind != UK_STRING_WRITE) raise_unit_error(IO_INVOP, u);
    // Emptied, not given up: a journal kept in it stays.
    const bool journal = journal_unit == &u;
    unit_close(u);
    unit_open_string(u, nullptr, UK_STRING_WRITE);
    if (journal) journal_link_set(&u);
}

// Connects to the host and port and makes the unit a socket unit. The client is stored in the unit
// as soon as it exists, so if a later step throws, drop_socket_parts finds and releases it.
// Setting its descriptor to -1 leaves the stream as the one holder of the connection.
void unit_open_connect(file_unit& u, const char* host, const char* port, int32_t ip_version) {
    if (u.open) raise_unit_error(IO_USED, u);
    unit_reset(u);
    try {
        u.socket_client = socket_connect(host, port, ip_version);
        const int fd = u.socket_client->fd;
        u.socket_client->fd = -1;  // the stream owns it now
        s_socket_stream* stream = socket_stream_create(fd, u.lun);
        open_socket_unit(u, stream, host, ".", port, "");
    } catch (...) {
        drop_socket_parts(u);
        throw;
    }
}

void unit_open_listen(file_unit& u, const char* port, int32_t ip_version) {
    if (u.open) raise_unit_error(IO_USED, u);
    unit_reset(u);
    try {
        // Keeping the listener in the unit is also what marks it as one that takes connections:
        // refuse_listener tests this pointer and rejects reads.
        u.socket_listener = socket_listen("", port, ip_version);
        s_socket_stream* stream = socket_stream_create(u.socket_listener->fd, u.lun);
        open_socket_unit(u, stream, u.socket_listener->host.text(), ":", port, " (listen)");
    } catch (...) {
        drop_socket_parts(u);
        throw;
    }
}

void unit_open_accept(file_unit& u, file_unit& listening) {
    if (u.open) raise_unit_error(IO_USED, u);
    // The error names the listening unit, since that is the wrong one, and it is raised before u
    // is reset. The listening unit itself is not changed, so more connections can be accepted from
    // it.
    if (!listening.open || listening.kind != UK_SOCKET || !listening.socket_listener)
        raise_unit_error(IO_INVOP, listening);
    unit_reset(u);
    try {
        const int fd = socket_accept(listening.socket_listener);
        // Refused here rather than as a puzzling failure of the first transfer.
        if (fd < 0) raise_error(E_SOCKET);
        s_socket_stream* stream = socket_stream_create(fd, u.lun);
        open_socket_unit(u, stream, listening.socket_listener->host.text(), ":",
                         listening.socket_listener->port.text(), "");
    } catch (...) {
        drop_socket_parts(u);
        throw;
    }
}

// A negative descriptor means that side is absent, so a pipe may go one way. If fdopen fails for a
// side that was given, the other stream is closed before the error is raised.
void unit_open_pipe(file_unit& u, const int32_t (&process)[process_record_words], const char* command) {
    if (u.open) raise_unit_error(IO_USED, u);
    unit_reset(u);
    const int read_fd = process[PROCESS_READ_FD];
    const int write_fd = process[PROCESS_WRITE_FD];
    FILE* r = read_fd >= 0 ? fdopen(read_fd, "rb") : nullptr;
    FILE* w = write_fd >= 0 ? fdopen(write_fd, "wb") : nullptr;
    if ((read_fd >= 0 && !r) || (write_fd >= 0 && !w)) {
        if (r) std::fclose(r);
        if (w) std::fclose(w);
        raise_error_text(IO_OPEN, command);
    }
    u.pipe_read = r;
    u.pipe_write = w;
    // Reading is the starting side when there is one; later transfers switch the stream as needed.
    u.stream = r ? r : w;
    std::memcpy(u.process, process, sizeof u.process);
    u.kind = UK_PIPE;
    u.open = 1;
    u.free = 0;
    try {
        // The name is built after the unit is marked open, so if it throws, unit_close can give up
        // the streams and the process record already stored.
        u.name.assign_cstr("<");
        u.name.append_cstr(command);
        u.name.append_cstr(">");
    } catch (...) {
        unit_close(u);
        throw;
    }
}

// Reads a whole file into a string vector and returns the number of lines. They are gathered in a
// list first, because the vector's size must be known when it is made. An empty file gives an
// empty string and 0. The variable is not touched until reading has succeeded.
int64_t read_file_lines(c_data& variable, const char* path) {
    file_unit u;
    unit_init(u);
    c_string_list lines{};
    c_string<256> line{};
    try {
        unit_open(u, path, UK_FILE_READ, 0);
        while (unit_read_line(u, line, true)) lines.push(line.text(), line.length());
        unit_close(u);
        if (lines.count == 0) {
            variable.set_empty_string();
        } else {
            c_data result;
            result.make_vector(STRING, lines.count, false);
            auto* elements = static_cast<c_string<32>*>(result.value.block.data);
            try {
                for (uint32_t i = 0; i < lines.count; ++i) elements[i].assign_text(lines.at(i));
            } catch (...) {
                result.release();
                throw;
            }
            variable.move(result);
        }
    } catch (...) {
        line.release();
        lines.release();
        unit_destroy(u);
        throw;
    }
    // The count is taken before the list is released, as it is the return value.
    const int64_t count = lines.count;
    line.release();
    lines.release();
    unit_destroy(u);
    return count;
}

}  // namespace tl
