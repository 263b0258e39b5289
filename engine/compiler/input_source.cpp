/*
 * Serves source text to the scanner in line pieces from one block in memory, and finds lines again
 * for error reports. Both constructors end up in take_text, which installs the block and rewinds;
 * lexer_input then moves pos_ forward, while the other readers leave it alone. pos_ and in_line_
 * together tell whether the scanner stands at a line start or inside a long line.
 */
#include "compiler/input_source.h"

#include "core/error.h"
#include "core/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace tl {

c_input_lines::~c_input_lines() { mem_free(text_); }

// The old block is freed before the copy, so text must not point into it. The extra byte holds a
// terminating zero that length_ does not count.
void c_input_lines::take_text(const char* text, size_t length) {
    mem_free(text_);
    text_ = mem_alloc<char>(length + 1);
    if (length) std::memcpy(text_, text, length);
    text_[length] = 0;
    length_ = length;
    pos_ = 0;
    in_line_ = false;
}

size_t c_input_lines::lexer_input(char* buf, size_t max, bool& new_line) {
    new_line = false;
    if (pos_ >= length_ || max == 0) return 0;
    new_line = !in_line_;
    const void* found = std::memchr(text_ + pos_, '\n', length_ - pos_);
    size_t line_end = found ? size_t(static_cast<const char*>(found) - text_) : length_;
    size_t rest = line_end - pos_;
    // Equality counts as too long because the line end needs a byte as well. With max 4, "abc"
    // fits as "abc\n", while "abcd\n" gives "abcd" first and "\n" on the next call, with new_line
    // false.
    if (rest >= max) {  // a line longer than the scanner's buffer comes in pieces
        std::memcpy(buf, text_ + pos_, max);
        pos_ += max;
        in_line_ = true;
        return max;
    }
    std::memcpy(buf, text_ + pos_, rest);
    buf[rest] = '\n';  // the last line gets its line end too
    // After a last line without a line end this is length_ + 1, so readers of pos_ must compare
    // before subtracting.
    pos_ = line_end + 1;
    in_line_ = false;
    return rest + 1;
}

std::string_view c_input_lines::rest_text() const {
    return pos_ < length_ ? std::string_view(text_ + pos_, length_ - pos_) : std::string_view();
}

std::string_view c_input_lines::last_line_handed() const {
    // The min covers that case: for "ab" read whole, pos_ is 3 and end becomes 2.
    if (in_line_ || pos_ == 0) return {};
    // pos_ is just past the line end of the line handed out last (or one past the text's end).
    size_t end = std::min(pos_ - 1, length_);
    size_t start = end;
    while (start > 0 && text_[start - 1] != '\n') --start;
    if (end > start && text_[end - 1] == '\r') --end;
    return std::string_view(text_ + start, end - start);
}

std::string_view c_input_lines::line_text(uint64_t n) const {
    size_t start = 0;
    for (uint64_t line = 1; line < n; ++line) {
        const void* found = start < length_ ? std::memchr(text_ + start, '\n', length_ - start) : nullptr;
        if (!found) return {};
        start = size_t(static_cast<const char*>(found) - text_) + 1;
    }
    if (n == 0 || start > length_) return {};
    const void* found = std::memchr(text_ + start, '\n', length_ - start);
    size_t end = found ? size_t(static_cast<const char*>(found) - text_) : length_;
    if (end > start && text_[end - 1] == '\r') --end;
    return {text_ + start, end - start};
}

c_input_string::c_input_string(const char* text, size_t length) {
    kind = INPUT_TEXT;
    take_text(text, length);
}

c_input_file::c_input_file(const char* path) {
    kind = INPUT_FILE;
    size_t n = std::strlen(path);
    path_ = mem_alloc<char>(n + 1);
    std::memcpy(path_, path, n + 1);
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        // The destructor does not run for an object whose constructor throws, so path_ has to be
        // released by hand here and in the catch block below.
        mem_free(path_);
        path_ = nullptr;
        raise_error_text(IO_NOFILE, path);
    }
    char* data = nullptr;
    struct s_read_end {
        std::FILE* f;
        // A reference, because the read loop replaces the block as it grows and the guard must
        // free the current one on every way out.
        char*& data;
        ~s_read_end() {
            std::fclose(f);
            mem_free(data);
        }
    } read_end{f, data};
    try {
        // Only regular files are source: a device or a pipe could be read without end.
        struct stat st {};
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) raise_error_text(E_NOREGFILE, path);
        size_t size = 0, capacity = 0;
        for (;;) {
            // The size is not asked for in advance. A 5000-byte file fills 4096 bytes, moves to a
            // block of 8192, reads 904 more and stops at the next read, which returns 0.
            if (size == capacity) {
                size_t grown = capacity ? capacity * 2 : 4096;
                char* block = mem_alloc<char>(grown);
                if (size) std::memcpy(block, data, size);
                mem_free(data);
                data = block;
                capacity = grown;
            }
            size_t got = std::fread(data + size, 1, capacity - size, f);
            if (got == 0) break;
            size += got;
        }
        // take_text makes its own copy, so the guard can free data afterwards. An empty file still
        // gets a valid block of length 0.
        take_text(data ? data : "", size);
    } catch (...) {
        mem_free(path_);
        path_ = nullptr;
        throw;
    }
}

c_input_file::~c_input_file() { mem_free(path_); }

}  // namespace tl
