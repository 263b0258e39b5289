// The routines that ask about files by name or by unit without changing them: FILE_TEST,
// FILE_INFO, FSTAT, FILE_WHICH, FILE_LINES and FILE_READLINK.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_file_test[];   // BLOCK_SPECIAL ... ZERO_LENGTH
extern const char* const kw_file_info[];   // NOEXPAND_PATH
extern const char* const kw_file_which[];  // INCLUDE_CURRENT_DIR
extern const char* const kw_file_lines[];  // COMPRESS, FILES, NOEXPAND_PATH

// The line feeds of a file read in blocks, plus one for a last line without one. E_NOFILE when
// it cannot be opened, IO_READ when a read fails.
int64_t count_file_lines(const char* path);
// The lines a gzip read unit gives (plain text when the file lacks the gzip mark).
int64_t count_unit_lines(const char* path, bool compressed);

void sf_file_test(c_arg& arg);
void sf_file_info(c_arg& arg);
void sf_fstat(c_arg& arg);
void sf_file_which(c_arg& arg);
void sf_file_lines(c_arg& arg);
void sf_file_readlink(c_arg& arg);

}  // namespace tl
