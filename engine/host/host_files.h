// Files, paths and directories: every question the engine asks the file system and every path
// it builds. "/" separates components; "\" is an ordinary character; absolute means a leading "/".
#pragma once

#include <cstdint>

#include "core/engine_string.h"
#include "host/host_text.h"

namespace tl {

inline constexpr char path_separator = '/';

// The file-status record; flags are 0 or 1. When exists is 0 every other field is 0.
struct s_file_info {
    int32_t exists;  // also for a symbolic link whose target is missing
    int32_t read, write, execute;  // the owner's permissions
    int32_t regular, directory, block_special, character_special, named_pipe;
    int32_t setgid, setuid;
    int32_t socket;
    int32_t sticky_bit, symlink, dangling_symlink;
    int32_t mode;  // the nine permission bits
    int64_t atime, ctime, mtime;
    int64_t size;
    uint64_t device, inode;  // identity of the file (links followed)
};

// An open directory listing.
struct s_dir_reader {
    c_string<512> path;
    void* handle;  // null when the directory could not be opened
};

// ---- queries ----
bool is_absolute_path(const char* path);
// E_EMPTY for an empty path; trailing separators are ignored.
s_file_info file_info(const char* path);
bool is_directory(const char* path);
// E_DIROP when the working directory cannot be read.
c_host_text current_dir();
// $HOME, else the password entry.
c_host_text home_dir();
// TL_TMPDIR, VUV_TMPDIR (with its fall-back chain), TMP, TEMP, else the home directory.
c_host_text temp_dir();
// The running program (/proc/self/exe), else the full path of the first program argument.
c_host_text executable_path();

// ---- path building ----
c_host_text normalise_path(const char* path);
c_host_text full_path(const char* path);
c_host_text path_dirname(const char* path);
c_host_text path_basename(const char* path);
// A new empty file "tl_" + six random characters in the temporary directory, made with mode
// 0600 and closed; its name. E_NOFILE naming the template when it cannot be made.
c_host_text temp_file_name();
// The same, open for reading and writing: returns the descriptor (the caller closes it).
int temp_file_create(c_host_text& name);
// A new empty file beside `target` (named target + ".tmp-" and six random characters, so in the
// same directory), open for reading and writing with mode 0666 less the umask, for a file that
// will take the target's place by rename: its descriptor (the caller closes it) and its name;
// -1 with errno set when none can be made.
int file_create_beside(const char* target, c_host_text& name);
// The entry of a directory whose name equals `name` ignoring ASCII case; empty when none.
c_host_text find_name_ignoring_case(const char* directory, const char* name);

// ---- changes ----
void change_dir(const char* path);
void change_mode(const char* path, uint32_t mode);
void make_dirs(const char* path);
void remove_dir(const char* path);
void delete_file(const char* path);
void truncate_file(const char* path, int64_t size);
void copy_file(const char* from, const char* to);
void move_file(const char* from, const char* to);
void move_dir(const char* from, const char* to);

// ---- mapped files ----
// A file's bytes mapped for reading. Null data when the file cannot be mapped (empty, not a
// regular file): the caller reads it instead.
struct s_file_map {
    const char* data = nullptr;
    size_t size = 0;
};
s_file_map map_file_read_only(const char* path);
void unmap_file(s_file_map& map);

// ---- links ----
// A symbolic link `name` holding `target` as given. E_OVER naming `name` when something of that
// name exists (a dangling link included); E_FILEOP for any other failure.
void make_symlink(const char* target, const char* name);
// A second name for an existing file. E_OVER when `name` exists; E_FILEOP otherwise.
void make_hard_link(const char* existing, const char* name);
// The text a symbolic link holds, of any length. E_NOFILE naming the path when nothing of
// that name exists; E_FILEOP when it is not a symbolic link.
c_host_text read_link(const char* path);

// ---- directory listing ----
// Lenient: a directory that cannot be opened lists nothing. Strict: E_NOTDIR when the path is
// not a directory, E_DIROP when it cannot be opened. E_EMPTY for an empty path.
void dir_open(s_dir_reader& reader, const char* path, bool lenient);
// The next name in listing order ("." and ".." included); empty at the end. The text stays
// valid until the next call.
const char* dir_next(s_dir_reader& reader);
// The same with what the listing tells of the entry's kind, so that walks need no status
// call for most entries.
enum e_entry_kind : int32_t { ENTRY_UNKNOWN = 0, ENTRY_DIRECTORY, ENTRY_LINK, ENTRY_OTHER };
const char* dir_next_kind(s_dir_reader& reader, e_entry_kind& kind);
void dir_close(s_dir_reader& reader);

}  // namespace tl
