// Lines of a file read in large blocks: LF, CR LF and a lone CR end a line, lines of any length
// come whole. For readers that go through a whole file once (READ_ASCII, QUERY_ASCII).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class c_block_line_reader {
public:
    // E_NOFILE naming the path when the file cannot be opened.
    explicit c_block_line_reader(const char* path);
    ~c_block_line_reader();
    c_block_line_reader(const c_block_line_reader&) = delete;
    c_block_line_reader& operator=(const c_block_line_reader&) = delete;

    // The next line without its line end, writable until the next call; false at the end of
    // the file. IO_READ when a read fails.
    bool next(char*& text, size_t& length);
    bool at_end();

private:
    FILE* file_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool skip_lf_ = false;  // the last line ended with a CR: a LF right after belongs to it
    std::string long_line_;

    bool fill();
};

}  // namespace tl
