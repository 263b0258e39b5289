// The routines that change files by name: FILE_DELETE, FILE_MKDIR, FILE_MOVE, FILE_COPY,
// FILE_CHMOD and FILE_LINK. Each stops at its first error; what was done before it stays done.
// A move or copy never touches a target that is the source itself (same device and inode).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_file_delete[];  // ALLOW_NONEXISTENT, NOEXPAND_PATH, QUIET, RECURSIVE, VERBOSE
extern const char* const kw_file_mkdir[];   // NOEXPAND_PATH
extern const char* const kw_file_move[];    // ALLOW_SAME, NOEXPAND_PATH, OVERWRITE, REQUIRE_DIRECTORY, VERBOSE
extern const char* const kw_file_copy[];    // the same and RECURSIVE
extern const char* const kw_file_chmod[];   // A_EXECUTE ... U_WRITE

void sp_file_delete(c_arg& arg);
void sp_file_mkdir(c_arg& arg);
void sp_file_move(c_arg& arg);
void sp_file_copy(c_arg& arg);
void sp_file_chmod(c_arg& arg);
void sp_file_link(c_arg& arg);

}  // namespace tl
