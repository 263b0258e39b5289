// Opening files and sockets on logical units (OPENR, OPENW, OPENU, SOCKET) with the ERROR
// keyword protocol, and closing units (CLOSE, FREE_LUN).
#pragma once

#include <cstdint>

#include "io/file_unit.h"

namespace tl {

class c_arg;
class c_data;

// The keyword list of OPENR in the routine table's order; OPENW and OPENU put APPEND in front.
#define TL_OPEN_KEYWORDS(X)                                                                              \
    X(binary) X(block) X(bufsize) X(compress) X(default) X(delete) X(error) X(extendsize)                \
    X(f77_unformatted) X(fixed) X(fortran) X(get_lun) X(initialsize) X(keyed) X(list) X(maccreator)      \
    X(mactype) X(more) X(noautomode) X(noexpand_path) X(none) X(nostdio) X(print) X(rawio) X(segmented) \
    X(shared) X(stdio) X(stream) X(submit) X(supersede) X(swap_endian) X(swap_if_big_endian)             \
    X(swap_if_little_endian) X(truncate_on_close) X(udf_block) X(variable) X(width) X(xdr)

enum e_open_keyword : int32_t {
#define TL_OPEN_KEYWORD_ENUM(name) OPEN_KW_##name,
    TL_OPEN_KEYWORDS(TL_OPEN_KEYWORD_ENUM)
#undef TL_OPEN_KEYWORD_ENUM
    open_keyword_count
};

#define TL_SOCKET_KEYWORDS(X)                                                                       \
    X(accept) X(connect_timeout) X(error) X(get_lun) X(ip_version) X(listen) X(port) X(rawio)       \
    X(read_timeout) X(stdio) X(swap_endian) X(swap_if_big_endian) X(swap_if_little_endian) X(width) \
    X(write_timeout)

enum e_socket_keyword : int32_t {
#define TL_SOCKET_KEYWORD_ENUM(name) SOCKET_KW_##name,
    TL_SOCKET_KEYWORDS(TL_SOCKET_KEYWORD_ENUM)
#undef TL_SOCKET_KEYWORD_ENUM
    socket_keyword_count
};

enum e_open_routine : int32_t {
    OPEN_FOR_READ = 0,    // OPENR
    OPEN_FOR_WRITE = 1,   // OPENW
    OPEN_FOR_UPDATE = 2,  // OPENU
};

// The unit kind and unit_open flags of an open routine.
struct s_open_mode {
    int32_t kind;
    int32_t flags;
};
s_open_mode open_mode(e_open_routine routine, bool compress, bool xdr, bool f77, bool append);

// OPENR, OPENW and OPENU: the file name as given when such a file exists, else its first
// expansion as a pattern; the unit from GET_LUN or argument 1. OPENU with COMPRESS refuses an
// existing file that holds data (IO_OPEN), since writing a gzip stream would empty it.
void open_file_routine(c_arg& arg, e_open_routine routine);
void open_socket_routine(c_arg& arg);

// CLOSE: units of the stream kinds (all of 1 .. 128 with /ALL); others passed over.
void close_units(c_arg& arg, bool all);
// FREE_LUN: every unit given is closed (when open) and marked free; the values closing
// returned go to exit_status (a named variable), once all units are done.
void free_units(c_arg& arg, c_data* exit_status);

}  // namespace tl
