// The routines that open, close, reserve, flush, test and position units, skip and copy data
// between them, shorten files, poll sockets, and the READU and WRITEU wrappers.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_openr[];  // the open keyword list (open_close.h)
extern const char* const kw_openw[];  // APPEND, then the open keyword list
extern const char* const kw_openu[];
extern const char* const kw_close[];            // ALL, EXIT_STATUS, FILE, FORCE
extern const char* const kw_free_lun[];         // EXIT_STATUS, FORCE
extern const char* const kw_skip_lun[];         // EOF, LINES, TRANSFER_COUNT
extern const char* const kw_copy_lun[];         // EOF, LINES, TRANSFER_COUNT
extern const char* const kw_file_poll_input[];  // COUNT, TIMEOUT
extern const char* const kw_ioctl[];            // BY_VALUE, SUPPRESS_ERROR
extern const char* const kw_socket[];           // the socket keyword list (open_close.h)
extern const char* const kw_readu[];            // TRANSFER_COUNT
extern const char* const kw_writeu[];           // TRANSFER_COUNT

void sp_openr(c_arg& arg);
void sp_openw(c_arg& arg);
void sp_openu(c_arg& arg);
void sp_socket(c_arg& arg);
void sp_close(c_arg& arg);
void sp_free_lun(c_arg& arg);
void sp_get_lun(c_arg& arg);
void sp_flush(c_arg& arg);
void sf_eof(c_arg& arg);
void sp_point_lun(c_arg& arg);
void sp_skip_lun(c_arg& arg);
void sp_copy_lun(c_arg& arg);
void sp_truncate_lun(c_arg& arg);
void sf_file_poll_input(c_arg& arg);
void sf_ioctl(c_arg& arg);
void sp_readu(c_arg& arg);
void sp_writeu(c_arg& arg);

}  // namespace tl
