// The session's input sources: what the command loop reads line by line and the scanner then
// reads through the same source. The interactive source sits at the bottom of the compiler's
// input stack; batch files and texts are pushed above it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compiler/input_source.h"
#include "core/engine_string.h"

namespace tl {

// A source that holds the current line. The command loop reads a line and looks at it; the
// scanner is then handed that same line before anything further is read.
class c_line_source : public c_input {
public:
    c_line_source() = default;
    ~c_line_source() override;
    c_line_source(const c_line_source&) = delete;
    c_line_source& operator=(const c_line_source&) = delete;

    // The next line, without its line end, into line(); -1 at the end (line() empty), else a
    // non-negative count.
    virtual int64_t read_line() = 0;
    // Raw text for the scanner; only file sources have it (the others raise E_INTERN).
    virtual int64_t read_block(char* dst, size_t capacity);

    const char* name() const override { return source_name_.text(); }
    size_t lexer_input(char* buf, size_t max, bool& new_line) override;

    const c_string<512>& line() const { return line_; }
    c_string<512>& line() { return line_; }
    bool scanned_line(std::string_view& line) const override;

protected:
    // A new line drops whatever of the last one the scanner had not taken (after an error in it).
    void begin_line() {
        line_.clear();
        position_ = 0;
        pending_ = false;
    }

    c_string<512> line_{};
    c_string<512> scanned_{};      // the line last handed whole to the scanner
    bool has_scanned_ = false;
    c_string<512> source_name_{};  // full path of a file source, else empty
    uint32_t position_ = 0;        // next character of line_ for the scanner
    bool pending_ = false;         // part of line_ is handed out, the rest waits
    bool block_at_line_start_ = true;
};

// A file read in blocks of at most 1 MiB; a line may cross blocks. Carriage returns stay.
class c_file_source : public c_line_source {
public:
    static constexpr int64_t max_chunk = 1048576;

    // E_EMPTY for an empty path; E_NOFILE when the file is missing, a directory or cannot be
    // opened. An empty file reads as one empty line.
    explicit c_file_source(const char* path);
    ~c_file_source() override;

    int64_t read_line() override;
    int64_t read_block(char* dst, size_t capacity) override;

private:
    std::FILE* stream_ = nullptr;  // null once the file is read to its end
    char* buffer_ = nullptr;       // chunk_size_ + 2 bytes: the data, maybe a final line end, a zero
    int64_t buffer_position_ = 0;
    int64_t buffer_size_ = 0;
    int64_t chunk_size_ = 0;
    int64_t bytes_left_ = 0;

    int64_t fill();
};

// A text split at its line feeds: "a\n\nb" gives a, an empty line and b; a final line feed gives
// no extra empty line. The source keeps its own copy of the text.
class c_text_source : public c_line_source {
public:
    c_text_source(const char* text, uint32_t length);
    ~c_text_source() override;

    int64_t read_line() override;

private:
    c_string<512> text_{};
    uint32_t text_position_ = 0;
};

// What the windowed console provides to the interactive source (installed by its module).
struct s_window_input {
    void (*open)();
    // false at the end of the input
    bool (*read_line)(c_string<512>& line);
    void (*save_history)();
};
extern const s_window_input* window_input;

inline constexpr uint32_t input_mode_console = 0;
inline constexpr uint32_t input_mode_window = 1;

// The statements typed at the prompt. Mode 0 reads the console (line editor on a terminal),
// mode 1 the windowed console; mode 1 raises E_DISPLAY without a display and E_NOTIMP while no
// windowed console is installed.
class c_input_user : public c_line_source {
public:
    explicit c_input_user(uint32_t mode);
    ~c_input_user() override;

    int64_t read_line() override;
    // A continued statement whose next line Ctrl+C abandoned is abandoned whole (E_QUIET).
    size_t lexer_input(char* buf, size_t max, bool& new_line) override;
    void save_history();
    uint32_t mode() const { return mode_; }

private:
    uint32_t mode_;
    bool line_abandoned_ = false;  // Ctrl+C dropped the line last read
};

// The process-wide interactive input (set by the session).
extern c_input_user* interactive_input;

// The prompt shown by the next interactive read; initially "TL> ".
extern const char* prompt_text;
// use_given false: the value of !PROMPT (through prompt_source); true: text, kept alive by the caller.
void set_prompt(bool use_given, const char* text);
// Installed by the session: the current text of !PROMPT.
extern const char* (*prompt_source)();

// Installed by the session: the index of a file in its table of source files (find or add).
extern uint32_t (*source_file_index)(const char* full_path);

// Whether a line is itself a JOURNAL command (and so is not copied into the journal).
bool is_journal_command(const char* line, uint32_t length);
// Copies an interactive line into the journal when one is open.
void journal_copy_line(const c_string<512>& line);

}  // namespace tl
