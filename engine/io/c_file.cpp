/*
 * Owns one C stream from construction until close or the destructor, whichever comes first.
 */
#include "io/c_file.h"

#include "core/error.h"

namespace tl {

c_file::c_file(const char* path, const char* mode) {
    stream_ = std::fopen(path, mode);
    if (!stream_) raise_error_text(E_NOFILE, path);
    try {
        mode_.assign_cstr(mode);
    } catch (...) {
        // The destructor does not run when its constructor throws.
        std::fclose(stream_);
        throw;
    }
}

c_file::~c_file() {
    close();
    mode_.release();
}

bool c_file::close() {
    if (!stream_) return true;
    const bool ok = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return ok;
}

}  // namespace tl
