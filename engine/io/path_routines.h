// The routines that build and take apart path names without touching the file system:
// FILEPATH, FILE_BASENAME, FILE_DIRNAME, FILE_EXPAND_PATH and PATH_SEP. "/" separates.
#pragma once

#include <string>

namespace tl {

class c_arg;

extern const char* const kw_filepath[];       // ROOT_DIR, SUBDIRECTORY, TERMINAL, TMP
extern const char* const kw_file_basename[];  // FOLD_CASE
extern const char* const kw_file_dirname[];   // MARK_DIRECTORY
extern const char* const kw_path_sep[];       // PARENT_DIRECTORY, SEARCH_PATH

// The directory part of a path as FILE_DIRNAME gives it ("." without one, "/" for the root).
std::string dirname_of(const std::string& path);

void sf_filepath(c_arg& arg);
void sf_file_basename(c_arg& arg);
void sf_file_dirname(c_arg& arg);
void sf_file_expand_path(c_arg& arg);
void sf_path_sep(c_arg& arg);

}  // namespace tl
