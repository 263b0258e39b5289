// A small owner of one C stream for files read or written outside the unit layer (graphics
// and image files, the history file).
#pragma once

#include <cstdio>

#include "core/engine_string.h"

namespace tl {

class c_file {
public:
    // E_NOFILE naming the path when the file does not open.
    c_file(const char* path, const char* mode);
    c_file(const c_file&) = delete;
    c_file& operator=(const c_file&) = delete;
    ~c_file();

    FILE* stream() const { return stream_; }
    const char* mode() const { return mode_.text(); }
    // Closes now; false when buffered output could not be written.
    bool close();

private:
    FILE* stream_ = nullptr;
    c_string<32> mode_{};
};

}  // namespace tl
