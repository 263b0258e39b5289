/*
 * Feeds typed lines, files and in-memory texts to the command loop and the scanner through one
 * current-line buffer. read_line fills line_, and lexer_input hands that text to the scanner, adds
 * the line feed and moves the line into scanned_ for reports. When line_ is empty, lexer_input
 * fetches more text itself, block by block from a file and line by line from the other sources.
 * Interactive lines are also copied into the journal, and a continuation line dropped by Ctrl+C is
 * turned into an E_QUIET error.
 */
#include "toplevel/input_sources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/char_tables.h"
#include "core/error.h"
#include "core/memory.h"
#include "host/host_env.h"
#include "host/host_files.h"
#include "host/interrupt_flag.h"
#include "host/terminal_charset.h"
#include "io/file_unit.h"
#include "io/unit_text_out.h"
#include "toplevel/console_input.h"

namespace tl {

const s_window_input* window_input = nullptr;
c_input_user* interactive_input = nullptr;
const char* prompt_text = "TL> ";
const char* (*prompt_source)() = nullptr;
uint32_t (*source_file_index)(const char* full_path) = nullptr;

// ---- common part ---------------------------------------------------------------------------------

c_line_source::~c_line_source() {
    line_.release();
    scanned_.release();
    source_name_.release();
}

bool c_line_source::scanned_line(std::string_view& line) const {
    if (!has_scanned_) return false;
    line = std::string_view(scanned_.text(), scanned_.length());
    return true;
}

int64_t c_line_source::read_block(char*, size_t) { raise_error(E_INTERN); }

// Returns the number of characters put into buf, 0 at the end. With max 4 the line "abcdef" goes
// out as "abcd" and then as "ef" with its line feed (3 characters); new_line is true for the first
// piece alone.
size_t c_line_source::lexer_input(char* buf, size_t max, bool& new_line) {
    new_line = false;
    // read_block stores at least one character, so a size of zero must not get that far.
    if (max == 0) return 0;
    uint32_t n;
    // The flag is needed besides the position: a 4-character line with max 4 leaves n at 0 here,
    // and the call still owes the scanner the line feed instead of reading a new line.
    if (pending_) {
        n = line_.length() - position_;
    } else {
        n = line_.length();
        if (n == 0) {
            if (kind == INPUT_FILE) {
                // A routine file compiled directly goes to the scanner block by block.
                const bool at_start = block_at_line_start_;
                // Reads on from the same buffer position as read_line, so a statement whose first
                // line came through read_line continues here without losing or repeating text.
                const int64_t got = read_block(buf, max);
                if (got <= 0) return 0;
                new_line = at_start;
                block_at_line_start_ = buf[got - 1] == '\n';
                // A block holds at most one line: kept for reports, as whole lines are.
                if (at_start) scanned_.clear();
                scanned_.append(buf, uint32_t(got - (block_at_line_start_ ? 1 : 0)));
                has_scanned_ = true;
                return size_t(got);
            }
            const int64_t got = read_line();
            // A count of 0 is a blank line, not the end: it goes on to the scanner as a lone line
            // feed.
            if (got < 0) return 0;
            n = uint32_t(got);
        }
        position_ = 0;
        new_line = true;
    }
    if (max < size_t(n) + 1) {  // a line longer than the scanner's buffer comes in pieces
        std::memcpy(buf, line_.text() + position_, max);
        position_ += uint32_t(max);
        pending_ = true;
        return max;
    }
    std::memcpy(buf, line_.text() + position_, n);
    buf[n] = '\n';
    // Kept for reports; the emptied line asks for the next one.
    scanned_.swap(line_);
    has_scanned_ = true;
    line_.clear();
    position_ = 0;
    pending_ = false;
    return size_t(n) + 1;
}

// ---- file source ---------------------------------------------------------------------------------

c_file_source::c_file_source(const char* path) {
    kind = INPUT_FILE;
    if (!path || !*path) raise_error(E_EMPTY);
    // The destructor does not run for a constructor that throws, hence the catch block that closes
    // the stream and frees the buffer.
    try {
        full_path(path).move_to(source_name_);
        // Size and stream come from the same open file, so a file removed or replaced after the
        // search is reported instead of reading as empty.
        stream_ = std::fopen(path, "rb");
        if (!stream_) raise_error_text(E_NOFILE, path);
        struct stat st {};
        if (fstat(fileno(stream_), &st) != 0 || S_ISDIR(st.st_mode)) raise_error_text(E_NOFILE, path);
        // Something other than a regular file counts as size 0 and is closed unread, so it gives
        // one empty line.
        const int64_t size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
        bytes_left_ = size;
        chunk_size_ = size < max_chunk ? size : max_chunk;
        // A 5-byte file without a final line feed needs 7: fill() puts the line feed at index 5
        // and the zero at index 6.
        buffer_ = mem_alloc<char>(size_t(chunk_size_) + 2);
        if (size > 0) {
            fill();
        } else {
            std::fclose(stream_);
            stream_ = nullptr;
            buffer_[0] = '\n';
            buffer_[1] = 0;
            buffer_size_ = 1;
        }
        if (source_file_index) source_id = source_file_index(source_name_.text());
    } catch (...) {
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
        mem_free(buffer_);
        buffer_ = nullptr;
        throw;
    }
}

c_file_source::~c_file_source() {
    if (stream_) std::fclose(stream_);
    mem_free(buffer_);
}

// Loads the next block and returns its length, or -1 when nothing is left. bytes_left_ starts at
// the size seen at opening, so text appended to the file later is not read; 3000000 bytes come as
// two blocks of 1048576 and one of 902848.
int64_t c_file_source::fill() {
    if (!stream_ || bytes_left_ == 0) return -1;
    const int64_t want = chunk_size_ < bytes_left_ ? chunk_size_ : bytes_left_;
    int64_t count = int64_t(std::fread(buffer_, 1, size_t(want), stream_));
    if (count == 0) {
        const bool at_end = std::feof(stream_) != 0;
        // Closed and nulled before the error is raised, so neither the constructor's catch block
        // nor the destructor closes it again.
        std::fclose(stream_);
        stream_ = nullptr;
        buffer_size_ = buffer_position_ = 0;
        if (!at_end) raise_error_text(E_INTERN, "read error");
        return -1;
    }
    bytes_left_ -= count;
    // A file that shrank since it was opened ends where its data ends.
    if (count < want && std::feof(stream_)) bytes_left_ = 0;
    if (bytes_left_ == 0 && buffer_[count - 1] != '\n') buffer_[count++] = '\n';
    buffer_size_ = count;
    buffer_position_ = 0;
    if (bytes_left_ == 0) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    buffer_[count] = 0;
    return count;
}

int64_t c_file_source::read_line() {
    begin_line();
    column_offset = 0;
    block_at_line_start_ = true;
    if (buffer_position_ >= buffer_size_ && fill() < 0) return -1;
    for (;;) {
        const char* start = buffer_ + buffer_position_;
        const int64_t available = buffer_size_ - buffer_position_;
        const void* found = std::memchr(start, '\n', size_t(available));
        const int64_t take = found ? static_cast<const char*>(found) - start : available;
        // Pieces are joined here: "ab" at the end of one block and "c" at the start of the next
        // give the line "abc".
        line_.append(start, uint32_t(take));
        buffer_position_ += take + (found ? 1 : 0);
        if (found) break;
        // The line goes on in the next block.
        if (fill() < 0) break;
    }
    return line_.length();
}

// Copies up to and including the next line feed, at most capacity - 1 characters, and adds a zero.
// From "ab\ncd\n" a capacity of 10 gives "ab\n"; a capacity of 3 gives "ab" first and the lone
// line feed on the next call.
int64_t c_file_source::read_block(char* dst, size_t capacity) {
    column_offset = 0;
    if (buffer_position_ >= buffer_size_ && fill() < 0) return -1;
    if (capacity <= 1) {
        dst[0] = buffer_[buffer_position_++];
        return 1;
    }
    int64_t k = buffer_size_ - buffer_position_;
    if (int64_t(capacity - 1) < k) k = int64_t(capacity - 1);
    const char* start = buffer_ + buffer_position_;
    if (const void* found = std::memchr(start, '\n', size_t(k))) k = static_cast<const char*>(found) - start + 1;
    std::memcpy(dst, start, size_t(k));
    buffer_position_ += k;
    dst[k] = 0;
    return k;
}

// ---- text source ---------------------------------------------------------------------------------

c_text_source::c_text_source(const char* text, uint32_t length) {
    kind = INPUT_TEXT;
    text_.assign(text, length);
}

c_text_source::~c_text_source() { text_.release(); }

int64_t c_text_source::read_line() {
    begin_line();
    column_offset = 0;
    const uint32_t length = text_.length();
    if (text_position_ >= length) return -1;
    const char* start = text_.text() + text_position_;
    const void* found = std::memchr(start, '\n', length - text_position_);
    const uint32_t take = found ? uint32_t(static_cast<const char*>(found) - start) : length - text_position_;
    line_.assign(start, take);
    // Steps over the line feed too. After an unterminated last line the position lands one past
    // the length, which is why the end test above is >= and not ==.
    text_position_ += take + 1;
    return take;
}

// ---- interactive source --------------------------------------------------------------------------

namespace {

bool has_display() {
    const char* x = raw_getenv("DISPLAY");
    const char* wayland = raw_getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

c_input_user::c_input_user(uint32_t mode) : mode_(mode) {
    kind = INPUT_INTERACTIVE;
    if (mode_ == input_mode_console) {
        console_input_start();
        return;
    }
    // Tested before the window module, so a start without a display is reported as E_DISPLAY even
    // when no windowed console is installed.
    if (!has_display()) raise_error_text(E_DISPLAY, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    if (!window_input) raise_error_text(E_NOTIMP, "windowed console (this build has no Qt support)");
    window_input->open();
}

c_input_user::~c_input_user() {
    try {
        save_history();
    } catch (...) {
        // teardown goes on without the history
    }
    // The pointer may already name another input, which must keep it.
    if (interactive_input == this) interactive_input = nullptr;
}

int64_t c_input_user::read_line() {
    begin_line();
    bool got;
    if (mode_ == input_mode_console) {
        // Only a terminal shows the prompt and the typed line, after what output left unfinished
        // on the line; a piped line is repeated by reports, on a line of its own.
        const bool on_terminal = console_on_terminal();
        // The column where typed text begins: 3 unfinished columns of output and a prompt 4 wide
        // give 7.
        column_offset =
            on_terminal ? console_open_columns() + display_columns(prompt_text, e_shown_by::line_editor) : 0;
        echo_lines = !on_terminal;
        // A Ctrl+C while the prompt waits has nothing to stop; it only drops the typed line.
        interrupt_flag.store(0, std::memory_order_relaxed);
        got = console_read_line(prompt_text, line_);
        line_abandoned_ = got && console_line_abandoned();
        interrupt_flag.store(0, std::memory_order_relaxed);
    } else {
        got = window_input->read_line(line_);
    }
    if (!got) {
        line_.clear();
        return -1;
    }
    // Done here so that first lines and the continuation lines fetched by lexer_input both reach
    // the journal.
    journal_copy_line(line_);
    return line_.length();
}

size_t c_input_user::lexer_input(char* buf, size_t max, bool& new_line) {
    // A flag left from the command loop's own read must not abandon the statement now being
    // scanned.
    line_abandoned_ = false;
    const size_t n = c_line_source::lexer_input(buf, max, new_line);
    // Only a line read here continues a statement: the loop reads the first line itself.
    if (line_abandoned_) {
        line_abandoned_ = false;
        statement_abandoned = true;
        raise_error(E_QUIET);
    }
    return n;
}

void c_input_user::save_history() {
    if (mode_ == input_mode_console)
        console_save_history();
    else if (window_input && window_input->save_history)
        window_input->save_history();
}

// ---- prompt and journal --------------------------------------------------------------------------

void set_prompt(bool use_given, const char* text) {
    if (use_given) {
        prompt_text = text;
    } else if (prompt_source) {
        prompt_text = prompt_source();
    }
}

// Skips leading blanks and compares without regard to case. "  journal, 'x'" and a bare "JOURNAL"
// match; "journals" does not, because an identifier character follows the word.
bool is_journal_command(const char* line, uint32_t length) {
    uint32_t i = 0;
    while (i < length && (char_class_table[int(line[i])] & CHAR_SPACE)) ++i;
    static constexpr char word[] = "JOURNAL";
    constexpr uint32_t word_length = sizeof word - 1;
    if (length - i < word_length) return false;
    for (uint32_t k = 0; k < word_length; ++k)
        if (char_upper_table[int(line[i + k])] != word[k]) return false;
    i += word_length;
    return i == length || !(char_class_table[int(line[i])] & CHAR_IDENT);
}

void journal_copy_line(const c_string<512>& line) {
    if (!journal_unit || is_journal_command(line.text(), line.length())) return;
    journal_write_line(line.text(), line.length());
}

}  // namespace tl
