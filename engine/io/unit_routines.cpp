/*
 * Checks the arguments of the unit routines, finds the file_unit records behind the unit numbers
 * and passes the work to the open, stream, socket and unformatted layers. Every sp_ and sf_
 * function sets the routine name first and then does its work or calls a local helper that several
 * routines may share. Keywords are fetched by slot number, so the order of the name tables and the
 * slots used in the code must change together. Transfers that report a count store it before an
 * error goes on to the caller, which tells how far a failed call got.
 */
#include "io/unit_routines.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <poll.h>
#include <time.h>

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "host/host_files.h"
#include "io/io_routine_support.h"
#include "io/open_close.h"
#include "io/socket_port.h"
#include "io/unformatted_io.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"
#include "io/unit_text_out.h"

namespace tl {

#define TL_OPEN_KEYWORD_TEXT(name) #name,
const char* const kw_openr[] = {TL_OPEN_KEYWORDS(TL_OPEN_KEYWORD_TEXT) nullptr};
// The leading "append" moves the shared open keywords one slot up from their places in kw_openr.
const char* const kw_openw[] = {"append", TL_OPEN_KEYWORDS(TL_OPEN_KEYWORD_TEXT) nullptr};
const char* const kw_openu[] = {"append", TL_OPEN_KEYWORDS(TL_OPEN_KEYWORD_TEXT) nullptr};
#undef TL_OPEN_KEYWORD_TEXT
#define TL_SOCKET_KEYWORD_TEXT(name) #name,
const char* const kw_socket[] = {TL_SOCKET_KEYWORDS(TL_SOCKET_KEYWORD_TEXT) nullptr};
#undef TL_SOCKET_KEYWORD_TEXT
// A name's place here is its slot: sp_close reads slot 0 as all, and sp_free_lun reads slot 0 of
// the next table as exit_status.
const char* const kw_close[] = {"all", "exit_status", "file", "force", nullptr};
const char* const kw_free_lun[] = {"exit_status", "force", nullptr};
const char* const kw_skip_lun[] = {"eof", "lines", "transfer_count", nullptr};
const char* const kw_copy_lun[] = {"eof", "lines", "transfer_count", nullptr};
// sf_file_poll_input stores the count through slot 0 and takes the time-out from slot 1.
const char* const kw_file_poll_input[] = {"count", "timeout", nullptr};
const char* const kw_ioctl[] = {"by_value", "suppress_error", nullptr};
const char* const kw_readu[] = {"transfer_count", nullptr};
const char* const kw_writeu[] = {"transfer_count", nullptr};

namespace {

// A slot beyond the keywords passed reads as null, so callers handle a short list like a keyword
// left out.
c_data* keyword(const c_arg& arg, int32_t slot) { return slot < arg.n_keywords ? arg.keywords[slot] : nullptr; }

// i counts from 0 but errors name arguments from 1: a bad unit number in args[0] is reported for
// argument 1.
file_unit& unit_arg(c_arg& arg, int32_t i) {
    return naming_argument(i + 1, [&]() -> file_unit& { return unit_by_lun(to_i4_strict(*arg.args[i], i + 1)); });
}

file_unit& open_unit_arg(c_arg& arg, int32_t i) {
    file_unit& u = unit_arg(arg, i);
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    return u;
}

// The elements of a defined numeric argument as LONG unit numbers.
void unit_numbers(c_data& cell, int32_t position, c_data& out) {
    require_defined_arg(cell, position);
    check_numeric(cell, position);
    const int64_t n = cell.n_elements();
    out.make_vector(LONG, n, false);
    convert_elements(n, cell.type(), cell.address(), LONG, out.value.block.data);
}

// ---- SKIP_LUN and COPY_LUN ----

enum : int32_t { SKIP_KW_EOF = 0, SKIP_KW_LINES = 1, SKIP_KW_TRANSFER_COUNT = 2 };

// Runs while another error is being handled, so a failing end test answers false and leaves that
// first error to be reported.
bool unit_at_end(file_unit& u) noexcept {
    try {
        return unit_eof(u) != 0;
    } catch (const c_error&) {
        return false;
    }
}

// A read error that only says the data have ended. Damaged gzip data end the reads too, but
// the move that meets the damage fails on it; one after the damage was reported only ends.
bool is_end_of_data(file_unit& u, const c_error& e, bool damage_known) {
    if (e.code == IO_EOF) return true;
    if (e.code != IO_READ) return false;
    if (gzip_data_damaged(u) && !damage_known) return false;
    // IO_READ alone does not tell the end from a real failure; the unit has to say that it stands
    // at its end.
    return unit_at_end(u);
}

// Moves n lines or bytes from `from` (to `to` when copying); true when the data ended first.
// count holds what was moved, also when an error passes.
bool move_data(file_unit& from, file_unit* to, int64_t n, bool lines, int64_t& count) {
    // Taken before the first read, so damage first met during this move still counts as new and
    // fails it.
    const bool damage_known = from.damage_reported != 0;
    if (lines) {
        c_string<256> line{};
        try {
            while (count < n) {
                // Stays 0 when the handler accepts an error as the end of the data, which then
                // leaves by the same path as a plain end.
                int32_t got = 0;
                try {
                    got = unit_read_line(from, line, true);
                } catch (const c_error& e) {
                    if (!is_end_of_data(from, e, damage_known)) throw;
                }
                if (!got) {
                    line.release();
                    return true;
                }
                if (to) unit_write_line(*to, line.text(), line.length());
                // Counted only after the write, so a line that could not be copied is not reported
                // as moved.
                ++count;
            }
        } catch (...) {
            line.release();
            throw;
        }
        line.release();
        return false;
    }
    char block[4096];
    while (count < n) {
        // A request for 10000 bytes goes in blocks of 4096, 4096 and 1808.
        const uint64_t want = uint64_t(n - count) < sizeof block ? uint64_t(n - count) : sizeof block;
        uint64_t got = 0;
        bool ended = false;
        try {
            unit_read_bytes(from, block, want, &got);
        } catch (const c_error& e) {
            if (to && got) unit_write_bytes(*to, block, got);  // the part of a block that was read
            // Added before the error is judged, so the partial block shows in the count whether
            // the error goes on or is taken as the end.
            count += int64_t(got);
            if (!is_end_of_data(from, e, damage_known)) throw;
            return true;
        }
        // A short block without an error also means that the data have ended.
        if (got < want) ended = true;
        if (to && got) unit_write_bytes(*to, block, got);
        count += int64_t(got);
        if (ended) return true;
    }
    return false;
}

void skip_or_copy(c_arg& arg, bool copy) {
    file_unit& from = open_unit_arg(arg, 0);
    from.transfer_count = 0;
    file_unit* to = nullptr;
    if (copy) {
        to = &open_unit_arg(arg, 1);
        to->transfer_count = 0;
    }
    // The count follows the units: it is the third argument when copying and the second when
    // skipping.
    const int32_t count_index = copy ? 2 : 1;
    // Without a count argument, or with a negative one, nothing is moved unless the eof keyword is
    // set.
    int64_t n = 0;
    if (arg.n_args > count_index) {
        c_data& cell = *arg.args[count_index];
        check_scalar(cell, count_index + 1);
        n = to_i8_strict(cell, count_index + 1);
        if (n < 0) n = 0;
    }
    const bool to_end = keyword_is_set(keyword(arg, SKIP_KW_EOF));
    // Overrides any count given. Running out of data is then the expected finish, and the check at
    // the end raises nothing.
    if (to_end) n = INT64_MAX;
    const bool lines = keyword_is_set(keyword(arg, SKIP_KW_LINES));
    c_data* transfer_count = keyword(arg, SKIP_KW_TRANSFER_COUNT);
    int64_t count = 0;
    bool ended = false;
    try {
        ended = move_data(from, to, n, lines, count);
    } catch (...) {
        // The caller's variable gets the partial count before the error leaves.
        store_long64_output(transfer_count, count);
        throw;
    }
    store_long64_output(transfer_count, count);
    if (ended && !to_end) {
        // The end of the data came before the count: the errors of the line and byte readers.
        if (lines && from.kind != UK_SOCKET) raise_unit_error(IO_READ, from);
        // Reached by byte moves from any kind of unit and by line moves from a socket.
        raise_unit_error(IO_EOF, from);
    }
}

// ---- TRUNCATE_LUN ----

void truncate_unit(file_unit& u) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    // Only plain files are cut: a gzip file cut at an uncompressed position would be damaged.
    if (u.kind != UK_FILE_READ && u.kind != UK_FILE_WRITE && u.kind != UK_FILE_UPDATE)
        raise_unit_error(IO_INVOP, u);
    c_host_text path(u.path.text(), u.path.length());
    c_host_text name(u.name.text(), u.name.length());
    // Read while the unit is still open: it becomes the new length of the file and the place to
    // return to.
    const int64_t position = unit_tell(u);
    const int32_t width = u.width;
    const int32_t kind = u.kind;
    const int32_t swap = u.swap_endian;
    // Noted before the close, together with the other settings that are put back after the
    // reopening.
    const bool journal = journal_unit == &u;
    // The file is closed to be cut, not given up: a unit opened with DELETE must not take it
    // away here (the mark is not carried over to the reopened unit).
    u.delete_on_close = 0;
    unit_close(u);
    // The cut is made between close and reopen, when this unit no longer has the file open.
    truncate_file(path.c_str(), position);
    // A write-only unit reopened in its usual mode would empty the file; appending keeps it.
    unit_open(u, path.c_str(), kind, kind == UK_FILE_WRITE ? UNIT_OPEN_APPEND : 0);
    unit_seek(u, position);
    // The reopening was given the path, so the name the unit had before is put back.
    u.name.assign(name.c_str(), name.length());
    u.width = width;
    u.wrap_width = width;
    u.swap_endian = swap;
    // The journal goes on in the reopened file, written through as before.
    if (journal) {
        unit_write_through(u);
        journal_link_set(&u);
    }
}

// ---- FILE_POLL_INPUT ----

inline constexpr int poll_socket_limit = 64;
inline constexpr double poll_default_timeout = 3.1536e7;  // 365 days

// Waits until one of the sockets is readable or the time is over; marks the readable ones.
void wait_readable(pollfd* sockets, int n, double seconds) {
    timespec limit{};
    limit.tv_sec = time_t(std::floor(seconds));
    // The fraction becomes nanoseconds: 2.75 seconds give tv_sec 2 and tv_nsec 750000000.
    limit.tv_nsec = long(std::fmod(seconds, 1.0) * 1e9);
    for (;;) {
        const int r = ppoll(sockets, nfds_t(n), &limit, nullptr);
        // A time-out (0) returns just like a ready socket; the caller tells them apart by revents.
        if (r >= 0) return;
        if (errno != EINTR && errno != EAGAIN) raise_error(E_SOCKET);
    }
}

// Bytes already in the stream's buffer have left the system's socket, so polling the descriptor
// would not show them.
bool has_buffered_input(const s_socket_stream* s) { return s && s->receive_begin < s->receive_end; }

// ---- READU and WRITEU ----

void unformatted_transfer(c_arg& arg, bool write) {
    c_data* transfer_count = keyword(arg, 0);
    if (arg.n_args < 2) raise_error(E_ARGFEW);
    c_data* const* values = arg.args + 1;
    // The unit is argument 1, so values[i] is argument i + 2 in the errors below.
    const int32_t count = arg.n_args - 1;
    // All values are checked before the unit is touched, so an undefined one does not leave a
    // half-written record.
    if (write)
        for (int32_t i = 0; i < count; ++i) require_defined_arg(*values[i], i + 2);
    file_unit& u = unit_arg(arg, 0);
    if (!write) {
        // A refused read changes neither the unit nor the variables.
        unit_require_readable(u);
        for (int32_t i = 0; i < count; ++i)
            if (!arg_is_variable(values[i])) raise_error_arg(E_NAMED, i + 2);
        // An undefined variable becomes a scalar float, so reading into a new name takes one
        // FLOAT. This waits until every argument has passed, to keep a refused call without
        // effect.
        for (int32_t i = 0; i < count; ++i)
            if (!values[i]->is_defined()) values[i]->set_float(0.0f);
    }
    // A read that fails on its data keeps what it read: a Fortran record it began is passed over
    // whole, and a file is left at the end of its data, not past it.
    bool in_record = false;
    try {
        if (write) {
            unit_f77_write_begin(u);
        } else {
            unit_f77_read_begin(u);
            // Set only after the length was read: if that read fails, there is no known record to
            // pass over.
            in_record = u.f77 != 0;
        }
        // Cleared after the record's leading length is dealt with, so the count covers the values
        // alone.
        u.transfer_count = 0;
        try {
            if (write) {
                unit_write_values(u, count, values);
                if (u.rawio)
                    unit_flush(u);
                else
                    unit_sync(u);
            } else {
                unit_read_values(u, count, values, 2);
            }
        } catch (...) {
            // Stored here because the engines leave the partial count in the unit when they fail.
            store_long64_output(transfer_count, int64_t(u.transfer_count));
            throw;
        }
        store_long64_output(transfer_count, int64_t(u.transfer_count));
        if (write) {
            unit_f77_write_end(u);
        } else {
            // Cleared before the trailer is read. A bad trailer is met with the data already
            // behind the unit, and passing the record again would skip into the next one.
            in_record = false;
            unit_f77_read_end(u);
        }
    } catch (...) {
        // This order matters: passing the record may go beyond the end of a cut-short file, and
        // the next call brings the unit back to the end of its data.
        if (in_record) unit_f77_read_pass_record(u);
        if (!write) unit_stop_at_data_end(u);
        throw;
    }
}

}  // namespace

void sp_openr(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_OPENR");
    open_file_routine(arg, OPEN_FOR_READ);
}

void sp_openw(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_OPENW");
    open_file_routine(arg, OPEN_FOR_WRITE);
}

void sp_openu(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_OPENU");
    open_file_routine(arg, OPEN_FOR_UPDATE);
}

void sp_socket(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_SOCKET");
    open_socket_routine(arg);
}

void sp_close(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_CLOSE");
    close_units(arg, keyword_is_set(keyword(arg, 0)));
}

void sp_free_lun(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FREE_LUN");
    free_units(arg, keyword(arg, 0));
}

void sp_get_lun(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_GET_LUN");
    if (!global_lun_table) raise_error(E_UNITFREE);
    const int32_t lun = global_lun_table->get_free_lun();
    // The unit is not opened here; the mark alone holds the number for the caller.
    unit_by_lun(lun).reserved = 1;
    store_long_output(arg.args[0], lun);
}

void sp_flush(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FLUSH");
    for (int32_t i = 0; i < arg.n_args; ++i) {
        file_unit& u = unit_arg(arg, i);
        // Closed units, and kinds missing from the test below, are passed over without an error.
        if (!u.open) continue;
        if (u.kind == UK_CONSOLE_OUT || u.kind == UK_FILE_WRITE || u.kind == UK_FILE_UPDATE ||
            u.kind == UK_GZIP_WRITE)
            unit_sync(u);
    }
}

void sf_eof(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_EOF");
    file_unit& u = unit_arg(arg, 0);
    // Unlike unit_at_end, this lets an error from the end test reach the caller.
    arg.result->set_int(int16_t(unit_eof(u)));
}

void sp_point_lun(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_POINT_LUN");
    const int32_t lun = to_i4_strict(*arg.args[0], 1);
    // The sign selects the action: 5 moves unit 5 to the given position, -5 stores the position of
    // unit 5 in the second argument. Zero can express neither.
    if (lun == 0) raise_error_arg(E_RANGE, 1);
    if (lun < 0) {
        const int64_t at = unit_tell(naming_argument(1, [&]() -> file_unit& { return unit_by_lun(-lun); }));
        // Positions up to 2147483647 come back as LONG, larger ones as LONG64.
        if (at <= INT32_MAX)
            store_long_output(arg.args[1], int32_t(at));
        else
            store_long64_output(arg.args[1], at);
        return;
    }
    c_data& cell = *arg.args[1];
    const int64_t position =
        (cell.is_scalar() && cell.type() == LONG64) ? cell.value.i8 : to_i8_strict(cell, 2);
    // Tested before the unit is looked up, so a negative position is the error reported even when
    // the unit number is bad too.
    if (position < 0) raise_error_arg(E_RANGE, 2);
    unit_seek(naming_argument(1, [&]() -> file_unit& { return unit_by_lun(lun); }), position);
}

void sp_skip_lun(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_SKIP_LUN");
    skip_or_copy(arg, false);
}

void sp_copy_lun(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_COPY_LUN");
    skip_or_copy(arg, true);
}

void sp_truncate_lun(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_TRUNCATE_LUN");
    // An argument may hold several unit numbers. They are cut one after another, so when one
    // fails, the units before it stay cut.
    for (int32_t i = 0; i < arg.n_args; ++i) {
        c_data luns;
        try {
            unit_numbers(*arg.args[i], i + 1, luns);
            const auto* numbers = static_cast<const int32_t*>(luns.value.block.data);
            for (int64_t k = 0; k < luns.n_elements(); ++k)
                truncate_unit(naming_argument(i + 1, [&]() -> file_unit& { return unit_by_lun(numbers[k]); }));
        } catch (...) {
            luns.release();
            throw;
        }
        luns.release();
    }
}

void sf_file_poll_input(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_POLL_INPUT");
    c_data luns;
    c_data results;
    try {
        unit_numbers(*arg.args[0], 1, luns);
        const int64_t n = luns.n_elements();
        const auto* numbers = static_cast<const int32_t*>(luns.value.block.data);
        double seconds = poll_default_timeout;
        if (c_data* t = keyword(arg, 1); is_defined(t)) {
            seconds = to_f8(*t, -2);
            // Written as a negation so that NaN as well as a negative time-out selects the default
            // of 365 days.
            if (!(seconds >= 0)) seconds = poll_default_timeout;
        }
        results.make_vector(LONG, n, false);
        auto* ready = static_cast<int32_t*>(results.value.block.data);
        pollfd sockets[poll_socket_limit];
        int watched = 0;
        int32_t ready_count = 0;
        bool warned = false;
        // One socket with unread buffered bytes is enough to turn the wait for all of them into a
        // quick look.
        bool buffered = false;
        for (int64_t i = 0; i < n; ++i) {
            file_unit& u = naming_argument(1, [&]() -> file_unit& { return unit_by_lun(numbers[i]); });
            if (!u.open) raise_error_number(IO_NOTOPEN, numbers[i]);
            ready[i] = 0;
            if (u.kind != UK_SOCKET) {
                ready[i] = 1;
                ++ready_count;
                if (!warned) io_warn("FILE_POLL_INPUT always returns 1 for non-socket file units");
                // One warning per call, however many units are not sockets.
                warned = true;
                continue;
            }
            if (has_buffered_input(u.socket_stream)) buffered = true;
            const int fd = u.socket_stream ? u.socket_stream->fd : -1;
            bool seen = false;
            // A unit listed twice, or two units on one descriptor, is polled once; the result
            // still has an entry for each.
            for (int k = 0; k < watched; ++k) seen = seen || sockets[k].fd == fd;
            if (!seen && fd >= 0 && watched < poll_socket_limit) sockets[watched++] = pollfd{fd, POLLIN, 0};
        }
        // With no descriptor to watch the call returns at once, whatever the time-out.
        if (watched > 0) {
            // Bytes already buffered are ready now: look without waiting.
            wait_readable(sockets, watched, buffered ? 0.0 : seconds);
            for (int64_t i = 0; i < n; ++i) {
                // The poll entries hold descriptors, not units, so each unit is looked up again
                // and matched by its descriptor.
                file_unit& u = unit_by_lun(numbers[i]);
                if (ready[i] || u.kind != UK_SOCKET || !u.socket_stream) continue;
                bool readable = has_buffered_input(u.socket_stream);
                // A hang-up or an error counts as ready too, since the next receive has that to
                // report and need not wait for data.
                for (int k = 0; k < watched && !readable; ++k)
                    readable = sockets[k].fd == u.socket_stream->fd && (sockets[k].revents & (POLLIN | POLLHUP | POLLERR));
                if (readable) {
                    ready[i] = 1;
                    ++ready_count;
                }
            }
        }
        // Counts elements, not sockets: a readable unit listed twice adds 2.
        store_long_output(keyword(arg, 0), ready_count);
        // A single unit gives a scalar LONG, several give the vector. Both work cells are released
        // below in either case.
        if (n == 1)
            arg.result->set_long(ready[0]);
        else
            arg.result->move(results);
    } catch (...) {
        luns.release();
        results.release();
        throw;
    }
    luns.release();
    results.release();
}

void sf_ioctl(c_arg&) {
    c_routine_name_scope name("SF_IOCTL");
    // No argument is looked at: every call ends in this error.
    raise_error(E_INVDEVOP);
}

void sp_readu(c_arg& arg) {
    c_routine_name_scope name("SP_READU");
    unformatted_transfer(arg, false);
}

void sp_writeu(c_arg& arg) {
    c_routine_name_scope name("SP_WRITEU");
    unformatted_transfer(arg, true);
}

}  // namespace tl
