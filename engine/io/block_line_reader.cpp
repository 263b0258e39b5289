/*
 * Splits a file into lines while holding one block in memory. next hands out a pointer straight
 * into the block when the line ends there, and gathers the pieces in long_line_ when it crosses a
 * block boundary. Either way the text is bounded by its length, and a later call, at_end included,
 * may overwrite it.
 */
#include "io/block_line_reader.h"

#include "core/error.h"

#include <cstring>

namespace tl {

namespace {
constexpr size_t block_size = size_t(1) << 20;
}

c_block_line_reader::c_block_line_reader(const char* path) : file_(std::fopen(path, "rb")), buffer_(block_size) {
    if (!file_) raise_error_text(E_NOFILE, path);
}

c_block_line_reader::~c_block_line_reader() { std::fclose(file_); }

bool c_block_line_reader::fill() {
    if (eof_) return false;
    const size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    // A short count means end of file or an error; only the former sets eof_, which stops further
    // reads.
    if (n < buffer_.size()) {
        if (std::ferror(file_)) raise_error(IO_READ);
        eof_ = true;
    }
    begin_ = 0;
    end_ = n;
    return n > 0;
}

bool c_block_line_reader::at_end() {
    if (skip_lf_ && (begin_ < end_ || fill()) && buffer_[begin_] == '\n') {
        ++begin_;
        skip_lf_ = false;
    }
    return begin_ >= end_ && !fill();
}

bool c_block_line_reader::next(char*& text, size_t& length) {
    if (at_end()) return false;
    // Left set, the flag would swallow a later empty line: with "a\r" ending a block and "b\n\n"
    // following, the second LF would vanish.
    skip_lf_ = false;
    long_line_.clear();
    bool spilled = false;
    for (;;) {
        char* start = buffer_.data() + begin_;
        const size_t available = end_ - begin_;
        char* stop = nullptr;
        for (char* p = start; p < start + available; ++p)
            if (*p == '\n' || *p == '\r') {
                stop = p;
                break;
            }
        if (stop) {
            const size_t n = size_t(stop - start);
            begin_ += n + 1;
            if (*stop == '\r') {
                if (begin_ < end_) {
                    if (buffer_[begin_] == '\n') ++begin_;
                } else {
                    skip_lf_ = true;
                }
            }
            if (!spilled) {
                text = start;
                length = n;
                return true;
            }
            long_line_.append(start, n);
            break;
        }
        // Saved before fill overwrites the block.
        long_line_.append(start, available);
        spilled = true;
        begin_ = end_;
        // A last line without a line end is still returned.
        if (!fill()) break;
    }
    text = long_line_.data();
    length = long_line_.size();
    return true;
}

}  // namespace tl
