#include "exec/routine_args.h"
#include "io/open_close.h"

#include <cstring>
#include <string>
#include <string_view>

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/int_text.h"
#include "exec/arg_frame.h"
#include "host/file_pattern.h"
#include "host/host_files.h"
#include "io/io_routine_support.h"
#include "io/socket_port.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"

namespace tl {
namespace {

// Brace lists, environment variables and a leading "~".
constexpr int32_t open_glob_flags = 0xC880;

c_data* slot(const c_arg& arg, int32_t index) { return index < arg.n_keywords ? arg.keywords[index] : nullptr; }

// Runs body under the ERROR keyword: with the keyword present a raised error goes to
// !ERROR_STATE and ERROR becomes 1, otherwise 0; without it errors propagate. on_failure runs
// first on every error.
template <class Body, class Failure>
void with_error_keyword(c_data* error_keyword, Body&& body, Failure&& on_failure) {
    try {
        body();
    } catch (const c_error& e) {
        on_failure();
        if (!error_keyword) throw;
        io_set_error_state(e);
        store_long_output(error_keyword, 1);
        return;
    } catch (...) {
        on_failure();
        throw;
    }
    if (error_keyword) store_long_output(error_keyword, 0);
}

// The name as written when a file of that name exists; otherwise its first match as a pattern,
// or the name unchanged when nothing matches (a file to be made keeps its name).
c_host_text expand_name(const c_host_text& name) {
    if (file_info(name.c_str()).exists) return name;
    s_glob found{};
    try {
        file_glob(found, name.c_str(), open_glob_flags);
    } catch (const c_error& e) {
        glob_free(found);
        // A name too long to expand is still a name a file can be opened or made under.
        if (e.code == E_TOOLONG) return name;
        throw;
    } catch (...) {
        glob_free(found);
        throw;
    }
    c_host_text result = found.path_count > 0 ? c_host_text(found.results.at(0)) : name;
    glob_free(found);
    return result;
}

// A LONG from a keyword's value: negative widths become 0, none gives 80.
int32_t width_keyword(c_data* keyword, int32_t position) {
    if (!is_defined(keyword)) return 80;
    const int32_t w = to_i4_strict(*keyword, position);
    return w < 0 ? 0 : w;
}

// OPENU keeps what a file holds, but a gzip stream can only be written from its start: an
// existing file with contents is refused rather than emptied.
bool refuses_compressed_update(e_open_routine routine, const s_open_mode& mode, const c_host_text& name) {
    if (routine != OPEN_FOR_UPDATE || mode.kind != UK_GZIP_WRITE || (mode.flags & UNIT_OPEN_APPEND)) return false;
    const s_file_info info = file_info(name.c_str());
    return info.exists && info.size > 0;
}

// Marks the unit free after a failed open, unless it is (still) open: a unit that refused
// with IO_USED keeps serving its file.
void release_failed_unit(file_unit* u) {
    if (u && !u->open) u->free = 1;
}

// The first free unit with GET_LUN (now reserved), else argument 1.
int32_t unit_number(c_arg& arg, bool get_lun) {
    if (!get_lun) return to_i4_strict(*arg.args[0], 1);
    if (!global_lun_table) raise_error(E_UNITFREE);
    return global_lun_table->get_free_lun();
}

// A unit opened with GET_LUN: its number goes to the variable, and the unit stays reserved for
// it when closed, until FREE_LUN or CLOSE, /ALL.
void hand_out(file_unit& u, c_data* variable) {
    u.reserved = 1;
    store_long_output(variable, u.lun);
}

// Closes a unit; closing the journal's unit ends the journal (unit_close).
int32_t close_unit(file_unit& u) { return unit_close(u); }

}  // namespace

s_open_mode open_mode(e_open_routine routine, bool compress, bool xdr, bool f77, bool append) {
    int32_t flags = (f77 ? UNIT_OPEN_F77 : 0) | (xdr ? UNIT_OPEN_XDR : 0);
    switch (routine) {
    case OPEN_FOR_READ:
        return {compress ? UK_GZIP_READ : UK_FILE_READ, flags};
    case OPEN_FOR_WRITE:
        flags |= append ? UNIT_OPEN_APPEND : UNIT_OPEN_TRUNCATE;
        return {compress ? UK_GZIP_WRITE : (xdr ? UK_FILE_WRITE : UK_FILE_UPDATE), flags};
    case OPEN_FOR_UPDATE:
    default:
        if (append) flags |= UNIT_OPEN_APPEND;
        return {compress ? UK_GZIP_WRITE : UK_FILE_UPDATE, flags};
    }
}

void open_file_routine(c_arg& arg, e_open_routine routine) {
    if (arg.n_args < 2) raise_error(E_ARGFEW);
    check_string(*arg.args[1], 2);
    if (arg.n_args > 2) io_warn("RECORD_LENGTH argument ignored");
    // OPENW and OPENU have APPEND in slot 0.
    const int32_t shift = routine == OPEN_FOR_READ ? 0 : 1;
    auto kw = [&](e_open_keyword k) { return slot(arg, int32_t(k) + shift); };
    c_data* error_keyword = kw(OPEN_KW_error);
    file_unit* unit = nullptr;
    with_error_keyword(
        error_keyword,
        [&] {
            const bool f77 = keyword_is_set(kw(OPEN_KW_f77_unformatted));
            const bool xdr = keyword_is_set(kw(OPEN_KW_xdr));
            routine_args::exclusive_keyword_pair(arg, OPEN_KW_f77_unformatted + shift, OPEN_KW_xdr + shift);
            if (keyword_is_set(kw(OPEN_KW_rawio))) raise_error_text(E_KEYNO, "RawIO");
            const bool compress = keyword_is_set(kw(OPEN_KW_compress));
            const bool append = shift && keyword_is_set(slot(arg, 0));
            const bool get_lun = keyword_is_set(kw(OPEN_KW_get_lun));
            const bool no_expand = keyword_is_set(kw(OPEN_KW_noexpand_path));
            const bool swap = keyword_is_set(kw(OPEN_KW_swap_endian)) ||
                              keyword_is_set(kw(OPEN_KW_swap_if_little_endian));
            const bool remove_on_close = keyword_is_set(kw(OPEN_KW_delete));
            const s_open_mode mode = open_mode(routine, compress, xdr, f77, append);
            // A record length is written back over its placeholder, which a gzip stream cannot do.
            if (f77 && mode.kind == UK_GZIP_WRITE) raise_keyword_clash("F77_UNFORMATTED", "COMPRESS");
            const int32_t width =
                routine == OPEN_FOR_READ ? 80 : width_keyword(kw(OPEN_KW_width), -(int32_t(OPEN_KW_width) + shift + 1));

            const c_string<32>* given = static_cast<const c_string<32>*>(arg.args[1]->value.block.data);
            const uint32_t length = given->length();
            if (length == 0) raise_error_arg(IO_EMPTY, 2);
            c_host_text name(given->text(), length);
            if (routine == OPEN_FOR_WRITE && !no_expand && length > 2 && name.c_str()[0] == '~' &&
                name.c_str()[1] == '/') {
                std::string joined(home_dir().view());
                joined.push_back('/');
                joined.append(name.c_str() + 2, length - 2);
                name = c_host_text(std::string_view(joined));
            }
            if (!no_expand) name = expand_name(name);
            if (file_info(name.c_str()).directory) raise_error_text(IO_OPENDIR, name.c_str());

            const int32_t lun = unit_number(arg, get_lun);
            file_unit& u = naming_argument(1, [&]() -> file_unit& { return unit_by_lun(lun); });
            unit = &u;
            if (!u.open && refuses_compressed_update(routine, mode, name)) raise_error_text(IO_OPEN, name.c_str());
            unit_open(u, name.c_str(), mode.kind, mode.flags);
            if (swap) u.swap_endian = 1;
            u.width = width;
            u.wrap_width = width;
            if (remove_on_close) u.delete_on_close = 1;
            if (get_lun) hand_out(u, arg.args[0]);
        },
        [&] { release_failed_unit(unit); });
}

void open_socket_routine(c_arg& arg) {
    auto kw = [&](e_socket_keyword k) { return slot(arg, int32_t(k)); };
    if (arg.n_args > 2) {
        require_defined_arg(*arg.args[2], 3);
        check_num_or_string(*arg.args[2], 3);
        check_scalar(*arg.args[2], 3);
    }
    // Checked before the ERROR protocol starts.
    const int32_t which = routine_args::exclusive_keyword_pair(arg, SOCKET_KW_listen, SOCKET_KW_accept);
    if (keyword_is_set(kw(SOCKET_KW_rawio))) raise_error_text(E_KEYNO, "RawIO");
    int32_t ip_version = 4;
    if (is_defined(kw(SOCKET_KW_ip_version))) {
        ip_version = to_i4_strict(*kw(SOCKET_KW_ip_version), -(SOCKET_KW_ip_version + 1));
        if (ip_version != 4 && ip_version != 6 && ip_version != 46 && ip_version != 64)
            raise_error_arg(E_RANGE, -(SOCKET_KW_ip_version + 1));
    }
    const int32_t width = width_keyword(kw(SOCKET_KW_width), -(SOCKET_KW_width + 1));
    auto timeout = [&](e_socket_keyword k) {
        if (!is_defined(kw(k))) return -1.0;
        const double t = to_f8(*kw(k), -(int32_t(k) + 1));
        return t < 0 ? -1.0 : t;
    };
    const double read_timeout = timeout(SOCKET_KW_read_timeout);
    const double write_timeout = timeout(SOCKET_KW_write_timeout);
    const bool swap = keyword_is_set(kw(SOCKET_KW_swap_endian)) || keyword_is_set(kw(SOCKET_KW_swap_if_little_endian));
    const bool get_lun = keyword_is_set(kw(SOCKET_KW_get_lun));

    // The port as text: a STRING unchanged, a number in decimal.
    auto port_text = [&](c_data& cell, int32_t position, c_string<96>& out) {
        if (cell.type() == STRING) {
            const c_string<32>* s = string_arg(cell, position);
            out.assign(s->text(), s->length());
        } else {
            out.release();
            int_to_text(out, to_i4_strict(cell, position));
        }
    };
    file_unit* unit = nullptr;
    with_error_keyword(
        kw(SOCKET_KW_error),
        [&] {
            if (arg.n_args < 1) raise_error(E_ARGFEW);
            const int32_t lun = unit_number(arg, get_lun);
            file_unit& u = naming_argument(1, [&]() -> file_unit& { return unit_by_lun(lun); });
            unit = &u;
            c_string<96> port{};
            try {
                if (which == 0) {
                    if (arg.n_args < 3) raise_error(E_ARGFEW);
                    port_text(*arg.args[2], 3, port);
                    const c_string<32>* host = string_arg(*arg.args[1], 2);
                    unit_open_connect(u, host->text(), port.text(), ip_version);
                } else if (which == 1) {
                    if (arg.n_args < 2) raise_error(E_ARGFEW);
                    port_text(*arg.args[1], 2, port);
                    unit_open_listen(u, port.text(), ip_version);
                } else {
                    file_unit& listening = unit_by_lun(to_i4_strict(*kw(SOCKET_KW_accept), -(SOCKET_KW_accept + 1)));
                    unit_open_accept(u, listening);
                }
            } catch (...) {
                port.release();
                throw;
            }
            port.release();
            u.width = width;
            u.wrap_width = width;
            u.swap_endian = swap ? 1 : 0;
            u.rawio = 0;
            if (u.socket_stream) {
                u.socket_stream->read_timeout = read_timeout;
                u.socket_stream->write_timeout = write_timeout;
            }
            if (get_lun) hand_out(u, arg.args[0]);
        },
        [&] { release_failed_unit(unit); });
}

void close_units(c_arg& arg, bool all) {
    auto close_stream_unit = [](file_unit& u) {
        if (!u.open || u.kind < UK_FILE_READ || u.kind > UK_PIPE) return;
        close_unit(u);
    };
    if (all) {
        for (int32_t lun = 1; lun <= lun_last; ++lun) {
            file_unit& u = unit_by_lun(lun);
            // A unit handed to a variable is given back, also one that was never opened.
            if (u.reserved && !u.open) u.free = 1;
            u.reserved = 0;
            close_stream_unit(u);
        }
        return;
    }
    for (int32_t i = 0; i < arg.n_args; ++i)
        close_stream_unit(
            naming_argument(i + 1, [&]() -> file_unit& { return unit_by_lun(to_i4_strict(*arg.args[i], i + 1)); }));
}

void free_units(c_arg& arg, c_data* exit_status) {
    c_data statuses;
    const bool wanted = arg_is_variable(exit_status);
    if (wanted && arg.n_args > 1) statuses.make_vector(LONG, arg.n_args, false);
    int32_t single = 0;
    try {
        for (int32_t i = 0; i < arg.n_args; ++i) {
            file_unit& u =
                naming_argument(i + 1, [&]() -> file_unit& { return unit_by_lun(to_i4_strict(*arg.args[i], i + 1)); });
            int32_t result = 0;
            if (u.open && unit_kind_is_console(u.kind)) raise_unit_error(IO_INVOP, u);
            u.reserved = 0;
            if (u.open)
                result = close_unit(u);
            else
                u.free = 1;
            if (arg.n_args == 1)
                single = result;
            else if (wanted)
                static_cast<int32_t*>(statuses.value.block.data)[i] = result;
        }
    } catch (...) {
        statuses.release();
        throw;
    }
    if (wanted) {
        if (arg.n_args == 1)
            exit_status->set_long(single);
        else
            exit_status->move(statuses);
    }
    statuses.release();
}

}  // namespace tl
