/*
 * Manages the life of a file unit: opening, positioning, end-of-data tests, flushing, closing and
 * the reset in between. A unit keeps one untyped stream pointer whose real type follows from its
 * kind, so the functions switch on the kind and cast accordingly; pipes and sockets keep their
 * handles in fields of their own. Opening resets the record first and marks it open only when
 * everything has succeeded, and closing resets it again, so a closed record carries nothing over.
 * Failures are mostly raised as errors with the unit number, while the noexcept functions swallow
 * them.
 */
#include "io/file_unit.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "host/host_files.h"
#include "io/console_port.h"
#include "io/socket_port.h"
#include "io/unit_text_out.h"
#include "session/system_variables.h"

namespace tl {

// The unit that now serves as the journal, or null. It is to be changed through journal_link_set,
// which keeps !JOURNAL in step with it.
file_unit* journal_unit = nullptr;

namespace {

// These four casts read the same pointer as different types and check nothing, so the caller must
// have looked at the kind first.
FILE* c_stream(const file_unit& u) { return static_cast<FILE*>(u.stream); }
gzFile gz_stream(const file_unit& u) { return static_cast<gzFile>(u.stream); }
c_string<512>* write_buffer(const file_unit& u) { return static_cast<c_string<512>*>(u.stream); }
const char* read_source(const file_unit& u) { return static_cast<const char*>(u.stream); }

void check_open(const file_unit& u) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
}
// Raw units are refused with IO_INVOP even though they are open, so the functions that start with
// this check need not deal with them.
void check_positionable(const file_unit& u) {
    check_open(u);
    if (u.rawio) raise_unit_error(IO_INVOP, u);
}

// The name as written, without leading "./" pairs.
const char* strip_dot_slash(const char* name) {
    while (std::strlen(name) > 2 && name[0] == '.' && name[1] == '/') name += 2;
    // The length test leaves a bare "./" alone, so the name never becomes empty; "././a" becomes
    // "a".
    return name;
}

FILE* open_c(const char* name, const char* mode) {
    for (;;) {
        // An open interrupted by a signal is tried again. Other failures return null with errno
        // still set for the caller.
        FILE* f = std::fopen(name, mode);
        if (f || errno != EINTR) return f;
    }
}

// The first bytes of a gzip file.
bool has_gzip_signature(const char* name, const file_unit& u) {
    // The "e" in the mode closes the descriptor when a child program is started, so children do
    // not inherit it.
    FILE* f = open_c(name, "rbe");
    if (!f) raise_error_text(IO_OPEN, name);
    unsigned char head[2] = {0, 0};
    const size_t got = std::fread(head, 1, 2, f);
    std::fclose(f);
    // A file of fewer than two bytes, an empty one included, is an error here and not taken as
    // plain text.
    if (got < 2) raise_unit_error(IO_BAD, u);
    return head[0] == 0x1F && head[1] == 0x8B;
}

// The kind goes in and out: a gzip read of a file without the mark becomes UK_FILE_READ. The
// caller must store the returned kind with the stream, as the pointer is then a FILE and not a
// gzFile.
void* open_stream(file_unit& u, const char* name, int32_t& kind, int32_t flags) {
    const bool append = (flags & UNIT_OPEN_APPEND) != 0;
    switch (kind) {
    case UK_GZIP_READ:
        if (has_gzip_signature(name, u)) return gzopen(name, "rb");
        kind = UK_FILE_READ;
        return open_c(name, "rbe");
    case UK_FILE_READ:
        return open_c(name, "rbe");
    case UK_FILE_WRITE: {
        FILE* f = open_c(name, append ? "abe" : "wbe");
        // Append mode puts writes at the end by itself; the seek makes the position reported
        // before the first write the end as well.
        if (f && append) fseeko(f, 0, SEEK_END);
        return f;
    }
    case UK_FILE_UPDATE: {
        if (flags & UNIT_OPEN_TRUNCATE) return open_c(name, "w+be");
        // "r+" does not create a file, so a missing one is made and closed first. It is then
        // reopened with "r+" because "a+" would force later writes to the end, wherever the unit
        // is positioned.
        if (!file_info(name).exists) {
            FILE* made = open_c(name, append ? "a+be" : "w+be");
            if (!made) return nullptr;
            std::fclose(made);
        }
        FILE* f = open_c(name, "r+be");
        if (f && append) fseeko(f, 0, SEEK_END);
        return f;
    }
    case UK_GZIP_WRITE:
        if (append) raise_unit_error(IO_INVOP, u);
        return gzopen(name, "wb");
    default:
        raise_error_text(E_INTERN, "unit kind");
    }
}

// Ends the child of a pipe unit; nonzero when it was ended.
int32_t end_child(file_unit& u) {
    const pid_t pid = pid_t(u.process[PROCESS_PID]);
    if (u.pipe_write) std::fclose(u.pipe_write);
    u.pipe_write = nullptr;
    int32_t result = 0;
    // kill treats zero and negative numbers as process groups, so only a real process number may
    // reach it.
    if (pid > 0) {
        // ESRCH means that the process is already gone, which counts as ended.
        result = (kill(pid, SIGKILL) == 0 || errno == ESRCH) ? 1 : 0;
        int status = 0;
        // Collects the exit status so that no zombie process remains; a wait broken off by a
        // signal is repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (u.pipe_read) std::fclose(u.pipe_read);
    u.pipe_read = nullptr;
    return result;
}

// Closes the stream of a record; false when buffered output could not be written.
bool close_stream(file_unit& u, int32_t& result) {
    bool ok = true;
    switch (u.kind) {
    case UK_FILE_READ:
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE:
        // The close comes first in the expression, so it runs for each of these kinds. Its failure
        // matters only where something was written.
        ok = std::fclose(c_stream(u)) == 0 || u.kind == UK_FILE_READ;
        break;
    case UK_GZIP_READ:
    case UK_GZIP_WRITE:
        if (!u.stream) raise_unit_error(IO_BAD, u);
        ok = gzclose(gz_stream(u)) == Z_OK || u.kind == UK_GZIP_READ;
        break;
    // The source text is not freed here; the unit only reads from it.
    case UK_STRING_READ:
        break;
    case UK_STRING_WRITE:
        if (auto* b = write_buffer(u)) {
            // The buffer owns its characters and is itself allocated, so both are given back, the
            // characters first.
            b->release();
            mem_free(b);
        }
        break;
    case UK_SOCKET:
        socket_stream_destroy(u.socket_stream);
        socket_client_destroy(u.socket_client);
        socket_listener_destroy(u.socket_listener);
        // Cleared so that a later close or reset cannot reach the destroyed objects.
        u.socket_stream = nullptr;
        u.socket_client = nullptr;
        u.socket_listener = nullptr;
        break;
    case UK_PIPE:
        result = end_child(u);
        break;
    default:
        // Console and window units end up here: they cannot be closed this way.
        raise_unit_error(IO_INVOP, u);
    }
    // Cleared even when the close reported a failure, since the stream can no longer be used after
    // it.
    u.stream = nullptr;
    return ok;
}

}  // namespace

[[noreturn]] void raise_unit_error(int32_t code, const file_unit& unit) { raise_error_number(code, unit.lun); }

// Sets the pointer before the variable, so the link holds even if the variable cannot be written.
// !JOURNAL receives the unit number, or 0 when the journal ends.
void journal_link_set(file_unit* unit) noexcept {
    journal_unit = unit;
    try {
        if (c_sysvar_table* vars = system_variables())
            if (c_data* lun = vars->find("!JOURNAL")) lun->set_long(unit ? unit->lun : 0);
    } catch (...) {
        // Without the system variables (the session is ending) there is nothing to keep in step.
    }
}

void unit_init(file_unit& u) {
    // unit_reset tests jpeg_state and clears the texts, so the bytes must be defined before it
    // runs. Use this only on a record that owns nothing yet, because owned pointers would be
    // overwritten.
    std::memset(static_cast<void*>(&u), 0, sizeof u);
    u.lun = private_lun;
    unit_reset(u);
}

// Called by unit_reset for a state still attached to the unit. It is null until a function is
// installed, hence the check before the call.
void (*unit_jpeg_state_free)(void* state) = nullptr;

// Puts the fields back to those of a closed unit but closes no stream, so that must have happened
// before. The unit number is kept, and the texts are only cleared; unit_destroy releases them.
void unit_reset(file_unit& u) {
    if (u.jpeg_state && unit_jpeg_state_free) unit_jpeg_state_free(u.jpeg_state);
    u.jpeg_state = nullptr;
    u.stream = nullptr;
    u.pipe_read = u.pipe_write = nullptr;
    u.socket_stream = nullptr;
    u.socket_listener = nullptr;
    u.socket_client = nullptr;
    u.kind = UK_CLOSED;
    u.open = 0;
    u.free = 1;
    u.swap_endian = 0;
    u.print_overload = 1;
    u.delete_on_close = 0;
    u.width = 80;
    u.wrap_width = 80;
    u.column = 0;
    u.input_pos = 0;
    u.chars_left = -1;
    u.auto_flush = 1;
    u.rawio = u.xdr = u.f77 = 0;
    u.f77_length = u.f77_trailer = u.f77_consumed = 0;
    u.f77_start = u.f77_end = 0;
    u.transfer_count = 0;
    u.last_count = 0;
    u.read_offset = u.write_offset = 0;
    u.forward_unit = nullptr;
    u.last_direction = 0;
    u.damage_reported = 0;
    u.path.clear();
    u.name.clear();
    u.prompt.clear();
    u.line.clear();
    u.spare_line.clear();
    std::memset(u.process, 0, sizeof u.process);
}

void unit_destroy(file_unit& u) {
    // Standard units have the numbers 0, -1 and -2 and are passed over, which leaves the process
    // streams open. Sockets and pipes are named separately because their stream pointer can be
    // null while they hold handles.
    if (u.open && u.lun > 0 && (u.stream || u.kind == UK_SOCKET || u.kind == UK_PIPE)) {
        try {
            unit_close(u);
        } catch (const c_error&) {
            // A private record goes away whatever its stream says.
        }
    }
    // Frees the buffer of a string unit that the step above passed over for its number. A unit
    // closed there has open at 0 by now, so the buffer is not freed twice.
    if (u.open && u.kind == UK_STRING_WRITE) {
        int32_t ignored = 0;
        close_stream(u, ignored);
    }
    u.path.release();
    u.name.release();
    u.prompt.release();
    u.line.release();
    u.spare_line.release();
}

// On any error after the reset the record is back in its closed state, and a stream that was
// already opened has been closed.
void unit_open(file_unit& u, const char* name, int32_t kind, int32_t flags) {
    if (u.open) raise_unit_error(IO_USED, u);
    if (!name || !*name) raise_error(IO_EMPTY);
    unit_reset(u);
    u.f77 = (flags & UNIT_OPEN_F77) ? 1 : 0;
    u.xdr = (flags & UNIT_OPEN_XDR) ? 1 : 0;
    u.rawio = (flags & UNIT_OPEN_RAWIO) ? 1 : 0;
    try {
        // The absolute path is kept so that reopening or deleting the file later still finds it
        // after the current directory has changed.
        c_host_text absolute = full_path(name);
        int32_t opened_kind = kind;
        void* stream = open_stream(u, name, opened_kind, flags);
        if (!stream) raise_error_text(IO_OPEN, name);
        // Stream and kind are stored before the texts, whose assignment may throw: the handler
        // needs both to close the stream properly.
        u.stream = stream;
        u.kind = opened_kind;
        u.path.assign(absolute.c_str(), absolute.length());
        u.name.assign_cstr(strip_dot_slash(name));
        u.open = 1;
        u.free = 0;
    } catch (...) {
        if (u.stream) {
            int32_t ignored = 0;
            close_stream(u, ignored);
        }
        unit_reset(u);
        throw;
    }
}

// Accepts only the unit numbers -2, -1 and 0, which choose the stream, while the kind tells
// whether output and input go through the console or the window.
void unit_open_standard(file_unit& u, int32_t kind) {
    if (u.open) raise_unit_error(IO_USED, u);
    unit_reset(u);
    const bool window = kind == UK_WINDOW_IN || kind == UK_WINDOW_OUT;
    if (window && !console_window) raise_error_text(E_INTERN, "no console window");
    if (kind != UK_CONSOLE_IN && kind != UK_CONSOLE_OUT && !window) raise_error_text(E_INTERN, "unit kind");
    const char* path = nullptr;
    FILE* stream = nullptr;
    switch (u.lun) {
    case -2:
        path = "<STDERR>";
        stream = stderr;
        break;
    case -1:
        path = "<STDOUT>";
        stream = stdout;
        break;
    case 0:
        path = "<STDIN>";
        stream = stdin;
        break;
    default:
        raise_error_text(E_INTERN, "not a standard unit");
    }
    // Window units have no C stream, so code that uses the stream must tell them apart by kind.
    u.stream = window ? nullptr : stream;
    u.path.assign_cstr(path);
    u.name.assign_cstr(path);
    u.kind = kind;
    u.open = 1;
    u.free = 0;
}

int32_t unit_close(file_unit& u) {
    check_open(u);
    int32_t result = 0;
    c_host_text removed;
    // The path is copied now because unit_reset clears it before the file is deleted. The range
    // test relies on the file and gzip kinds standing together in the enumeration.
    if (u.kind >= UK_FILE_READ && u.kind <= UK_GZIP_WRITE && u.delete_on_close)
        removed = c_host_text(u.path.text(), u.path.length());
    const bool ok = close_stream(u, result);
    const int32_t lun = u.lun;
    // Without this the journal pointer would go on naming a closed unit.
    if (journal_unit == &u) journal_link_set(nullptr);
    // The reset comes before the delete and the error below, so the unit is closed and reusable
    // even if one of them fails.
    unit_reset(u);
    if (!removed.empty()) delete_file(removed.c_str());
    // Buffered data that never reached the file is a failed write, not a quiet success.
    if (!ok) raise_error_number(IO_WRITE, lun);
    // Nonzero only for a pipe whose child was ended.
    return result;
}

// Unlike unit_flush, this reports a failed write for files, gzip units and pipes, and it also
// covers gzip output.
void unit_sync(file_unit& u) {
    check_positionable(u);
    switch (u.kind) {
    case UK_CONSOLE_OUT:
        std::fflush(c_stream(u));
        break;
    case UK_GZIP_WRITE:
        if (!u.stream) raise_unit_error(IO_BAD, u);
        // A full flush makes the data written so far readable by a decompressor, at some cost in
        // compression.
        if (gzflush(gz_stream(u), Z_FULL_FLUSH) != Z_OK) raise_unit_error(IO_WRITE, u);
        break;
    case UK_PIPE:
        if (u.pipe_write && std::fflush(u.pipe_write) != 0) raise_unit_error(IO_WRITE, u);
        break;
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE:
        if (std::fflush(c_stream(u)) != 0) raise_unit_error(IO_WRITE, u);
        break;
    default:
        break;
    }
}

// Failures are ignored here; a caller who must know whether the data went out uses unit_sync. Gzip
// and console output are left alone.
void unit_flush(file_unit& u) noexcept {
    if (!u.open) return;
    switch (u.kind) {
    case UK_PIPE:
        if (u.pipe_write) std::fflush(u.pipe_write);
        break;
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE:
        std::fflush(c_stream(u));
        break;
    case UK_WINDOW_OUT:
        if (console_window && console_window->process_events) console_window->process_events();
        break;
    default:
        break;
    }
}

void unit_write_through(file_unit& u) noexcept {
    if (!u.open || !u.stream || (u.kind != UK_FILE_WRITE && u.kind != UK_FILE_UPDATE)) return;
    // With line buffering a finished line goes out at its line feed. setvbuf has to come before
    // reads and writes on the stream, so this belongs directly after the open.
    std::setvbuf(c_stream(u), nullptr, _IOLBF, BUFSIZ);
}

void unit_switch_direction(file_unit& u, int32_t direction) {
    if (u.kind != UK_FILE_UPDATE) return;
    // C requires a positioning call between reading and writing on an update stream. Seeking by 0
    // from the current place meets that without moving; a last direction of 0 means that none is
    // needed.
    if (u.last_direction != 0 && u.last_direction != direction) fseeko(c_stream(u), 0, SEEK_CUR);
    u.last_direction = direction;
}

int64_t unit_tell(file_unit& u) {
    check_positionable(u);
    switch (u.kind) {
    case UK_FILE_READ:
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE: {
        const off_t at = ftello(c_stream(u));
        if (at < 0) raise_unit_error(IO_BAD, u);
        return int64_t(at);
    }
    case UK_GZIP_READ:
    case UK_GZIP_WRITE:
        if (!u.stream) raise_unit_error(IO_BAD, u);
        // Counts uncompressed bytes, not the place in the compressed file.
        return int64_t(gztell(gz_stream(u)));
    case UK_STRING_READ:
        return u.read_offset;
    case UK_STRING_WRITE:
        return u.write_offset;
    case UK_SOCKET:
    case UK_PIPE:
        raise_error_text(E_NEVER, "position of a socket or pipe");
    default:
        return 0;
    }
}

void unit_seek(file_unit& u, int64_t position) {
    check_positionable(u);
    if (position < 0) raise_error(E_RANGE);
    switch (u.kind) {
    case UK_FILE_READ:
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE:
        if (fseeko(c_stream(u), off_t(position), SEEK_SET) != 0) raise_unit_error(IO_BAD, u);
        // The seek itself allows either direction next, so unit_switch_direction has nothing to
        // add.
        u.last_direction = 0;
        break;
    case UK_GZIP_READ: {
        if (!u.stream) raise_unit_error(IO_BAD, u);
        // Gzip data can only be read forward. From 5000 to 7000 the difference is 2000, read away
        // as 1024 and 976 bytes; from 5000 to 3000 it is negative, so the file is reopened and
        // 3000 bytes are skipped.
        int64_t d = position - int64_t(gztell(gz_stream(u)));
        if (d < 0 || gzip_data_damaged(u)) {
            // Going back means reading again from the start of the file where it lies; so does
            // any seek after damaged data, whose stream reads no further.
            gzclose(gz_stream(u));
            u.stream = gzopen(u.path.text(), "rb");
            u.damage_reported = 0;
            if (!u.stream) {
                u.stream = nullptr;
                raise_error_text(IO_OPEN, u.name.text());
            }
            d = position;
        }
        char scratch[1024];
        while (d > 0) {
            const int want = d < int64_t(sizeof scratch) ? int(d) : int(sizeof scratch);
            const int got = gzread(gz_stream(u), scratch, unsigned(want));
            // At the end of the data or at damage the skipping stops without an error, leaving the
            // unit short of the wanted position.
            if (got <= 0) break;
            d -= got;
        }
        break;
    }
    case UK_GZIP_WRITE:
        if (!u.stream) raise_unit_error(IO_BAD, u);
        // Output can only move forward, where gzseek fills the gap with zero bytes. A position at
        // or before the present one changes nothing.
        if (int64_t(gztell(gz_stream(u))) < position &&
            gzseek(gz_stream(u), z_off_t(position), SEEK_SET) < 0)
            raise_unit_error(IO_WRITE, u);
        break;
    case UK_STRING_READ:
        u.read_offset = uint32_t(position);
        break;
    case UK_STRING_WRITE: {
        const int64_t length = write_buffer(u)->length();
        // A position past the text is reached by padding: with 10 characters and position 15, five
        // blanks are written from offset 10 on.
        if (length < position) {
            u.write_offset = uint32_t(length);
            int64_t gap = position - length;
            unit_write_blanks(u, gap);
        }
        u.write_offset = uint32_t(position);
        break;
    }
    case UK_SOCKET:
    case UK_PIPE:
        raise_error_text(E_NEVER, "positioning a socket or pipe");
    default:
        raise_unit_error(IO_INVOP, u);
    }
}

void unit_stop_at_data_end(file_unit& u) noexcept {
    if (!u.open || u.rawio) return;
    if (u.kind != UK_FILE_READ && u.kind != UK_FILE_UPDATE && u.kind != UK_STRING_READ) return;
    try {
        // A unit at 120 in a file of 100 bytes goes back to 100; a position within the data stays.
        // unit_size restores the position it found, so unit_tell still sees the original one.
        const int64_t end = unit_size(u);
        if (unit_tell(u) > end) unit_seek(u, end);
    } catch (...) {
        // The read's own error is the one the caller sees.
    }
}

bool gzip_data_damaged(const file_unit& u) {
    if (u.kind != UK_GZIP_READ || !u.stream) return false;
    int code = Z_OK;
    // gzerror only reports the state and does not clear it, so asking repeatedly gives the same
    // answer. A file cut short counts as damaged too.
    gzerror(gz_stream(u), &code);
    return code != Z_OK;
}

void raise_gzip_damage(file_unit& u) {
    // Set before raising, since the raise does not return. From then on unit_eof reports the end,
    // which lets a loop over the unit finish.
    u.damage_reported = 1;
    raise_unit_error(IO_READ, u);
}

int32_t unit_eof(file_unit& u) {
    check_positionable(u);
    switch (u.kind) {
    case UK_FILE_READ:
    case UK_FILE_UPDATE:
    case UK_PIPE: {
        FILE* f = u.kind == UK_PIPE ? u.pipe_read : c_stream(u);
        if (!f) return 1;
        if (u.kind == UK_PIPE) u.stream = f;
        // The look ahead below is a read, so an update unit that was last written needs the switch
        // first.
        unit_switch_direction(u, 1);
        if (std::feof(f)) return 1;
        // feof turns true only after a read has run into the end, so one character is read and put
        // back.
        const int c = std::getc(f);
        if (c == EOF) return 1;
        std::ungetc(c, f);
        return 0;
    }
    case UK_FILE_WRITE:
        return std::feof(c_stream(u)) ? 1 : 0;
    case UK_GZIP_READ: {
        if (!u.stream) raise_unit_error(IO_BAD, u);
        // Damage that no read has reported yet is answered with "not at the end": the caller then
        // reads once more and gets the error instead of mistaking the damage for a normal end.
        const auto unreported = [&] { return !u.damage_reported && gzip_data_damaged(u); };
        if (gzeof(gz_stream(u))) return unreported() ? 0 : 1;
        const int c = gzgetc(gz_stream(u));
        if (c == -1) return unreported() ? 0 : 1;
        gzungetc(c, gz_stream(u));
        return 0;
    }
    case UK_GZIP_WRITE:
        if (!u.stream) raise_unit_error(IO_BAD, u);
        return gzeof(gz_stream(u)) ? 1 : 0;
    case UK_STRING_READ:
        return u.read_offset >= text_length(read_source(u)) ? 1 : 0;
    case UK_SOCKET:
        // A listening socket holds no data, only connections: it is always at the end of its
        // data, and its stream is not read (a connection waiting there is no closed peer).
        if (u.socket_listener) return 1;
        return socket_at_end(u.socket_stream) ? 1 : 0;
    case UK_CONSOLE_IN: {
        // Standard input from a file or a pipe ends like one, so a loop WHILE ~EOF(0) over it
        // ends; a terminal has no end to look for.
        if (isatty(STDIN_FILENO)) return 0;
        if (std::feof(stdin)) return 1;
        // Looking ahead may wait for input: what was printed goes out first, as before a read,
        // so a program at the other end of the pipes sees what it answers.
        console_flush_all();
        const int c = std::getc(stdin);
        if (c == EOF) return 1;
        std::ungetc(c, stdin);
        return 0;
    }
    default:
        return 0;
    }
}

int64_t unit_size(file_unit& u) {
    check_open(u);
    switch (u.kind) {
    case UK_FILE_READ:
    case UK_FILE_WRITE:
    case UK_FILE_UPDATE: {
        FILE* f = c_stream(u);
        // The size is found by going to the end and back, so the caller's position is unchanged.
        // The seek also writes out buffered data, which is therefore counted.
        const off_t here = ftello(f);
        if (here < 0 || fseeko(f, 0, SEEK_END) != 0) raise_unit_error(IO_BAD, u);
        const off_t end = ftello(f);
        fseeko(f, here, SEEK_SET);
        u.last_direction = 0;
        return int64_t(end);
    }
    case UK_GZIP_READ:
        // This is the size of the compressed file on disk, so it cannot be compared with
        // unit_tell, which counts uncompressed bytes.
        return file_info(u.path.text()).size;
    case UK_STRING_READ:
        return text_length(read_source(u));
    case UK_STRING_WRITE:
        return write_buffer(u)->length();
    default:
        return 0;
    }
}

// Appends three texts in a fixed order: number, attributes, name. The number is left-aligned in
// five columns, so unit 7 gives "7" and four blanks.
void unit_describe(const file_unit& u, c_string_list& texts) {
    char number[16];
    const int n = std::snprintf(number, sizeof number, "%-5d", u.lun);
    texts.push(number, uint32_t(n));
    c_string<64> attributes{};
    const char* help = unit_kind_info(u.kind).help;
    attributes.assign_cstr(help ? help : "");
    if (u.rawio) attributes.append_cstr(",RawIO");
    try {
        texts.push(attributes.text(), attributes.length());
    } catch (...) {
        // The local string has to be released by hand on both paths, as the push may throw.
        attributes.release();
        throw;
    }
    attributes.release();
    texts.push(u.name.text(), u.name.length());
}

void unit_store_transfer_count(c_data& variable, const file_unit& u) {
    variable.set_long64(int64_t(u.transfer_count));
}

// Switches automatic flushing on again and sends out what was held back; write failures are not
// reported here.
void unit_end_print(file_unit& u) noexcept {
    u.auto_flush = 1;
    unit_flush(u);
}

}  // namespace tl
