// Input sources the scanner reads: an abstract source handing out one line at a time, a text
// split at its line ends and a file read whole. The interactive input derives from c_input too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tl {

enum e_input_kind : int32_t {
    INPUT_INTERACTIVE = 0,
    INPUT_FILE = 1,
    INPUT_TEXT = 2,
};

class c_input {
public:
    int32_t kind = INPUT_TEXT;
    // Caret lines: positive, the width of a prompt; negative, characters the caller prepended.
    int32_t column_offset = 0;
    // Interactive lines that no terminal showed as they were typed (piped input): reports
    // repeat them, as they do the lines of files and texts.
    bool echo_lines = false;
    // High half of line words (the file's index in the table of source files; 0 for texts).
    uint32_t source_id = 0;
    // Set when the user abandoned the statement while it was being continued (Ctrl+C at the
    // prompt): its compilation fails with nothing to report and is not tried again.
    bool statement_abandoned = false;

    virtual ~c_input() = default;
    // File name; empty for the interactive input and for texts.
    virtual const char* name() const = 0;
    // Copies at most max bytes of the current line followed by a line end into buf and returns the
    // count, 0 at the end of the source. new_line is set when the bytes begin a new line.
    virtual size_t lexer_input(char* buf, size_t max, bool& new_line) = 0;
    // Line n (from 1) without its line end, for error reports; empty when the source keeps no text.
    virtual std::string_view line_text(uint64_t n) const {
        (void)n;
        return {};
    }
    // The line last handed whole to the scanner, for the report of an error in a later line of
    // a continued statement; false when the source keeps none.
    virtual bool scanned_line(std::string_view& line) const {
        (void)line;
        return false;
    }
};

// Line reading over a text held in one counted block; the base of the text and file sources.
class c_input_lines : public c_input {
public:
    ~c_input_lines() override;
    size_t lexer_input(char* buf, size_t max, bool& new_line) override;
    std::string_view line_text(uint64_t n) const override;
    // The text not yet handed to the scanner.
    std::string_view rest_text() const;
    // The line handed out last, without its line end; empty when none was handed out whole yet
    // (nothing read, or part of a long line still to come).
    std::string_view last_line_handed() const;

protected:
    void take_text(const char* text, size_t length);

private:
    char* text_ = nullptr;
    size_t length_ = 0;
    size_t pos_ = 0;        // next byte to hand out
    bool in_line_ = false;  // part of the current line is already handed out
};

class c_input_string : public c_input_lines {
public:
    c_input_string(const char* text, size_t length);
    const char* name() const override { return ""; }
};

// Raises IO_NOFILE with the path when the file cannot be read.
class c_input_file : public c_input_lines {
public:
    explicit c_input_file(const char* path);
    ~c_input_file() override;
    const char* name() const override { return path_; }

private:
    char* path_ = nullptr;
};

}  // namespace tl
