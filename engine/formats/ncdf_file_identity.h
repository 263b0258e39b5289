// What tells whether a file is still the one some fact was learnt from: its device, inode, size
// and time of change. A fact is kept only for a file that had settled when it was learnt: a
// change within the same tick of the file system's clock would not show in its time of change.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace tl {

struct s_file_identity {
    static constexpr time_t settled_seconds = 2;

    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};

    static s_file_identity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

    bool same_file(const struct stat& st) const {
        return device == st.st_dev && inode == st.st_ino && size == st.st_size && changed.tv_sec == st.st_mtim.tv_sec &&
               changed.tv_nsec == st.st_mtim.tv_nsec;
    }
    // Whether a fact learnt at `learnt` (taken before the file was read) may be kept.
    bool settled_at(time_t learnt) const { return changed.tv_sec + settled_seconds <= learnt; }
};

}  // namespace tl
