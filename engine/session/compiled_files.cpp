#include "session/compiled_files.h"

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace tl {

namespace {

bool starts_word_lambda(std::string_view text) {
    static constexpr std::string_view word = "lambda";
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (char(text[i] | 0x20) != word[i]) return false;
    return true;
}

}  // namespace

bool includes_other_files(std::string_view text) {
    // The scanner takes an @ outside a string or a comment, anywhere on a line, for an include.
    // Strings and comments are followed as the scanner follows them; past a lambda, whose body
    // is scanned by other rules, any @ counts.
    enum e_state { CODE, SINGLE_QUOTED, DOUBLE_QUOTED, ANYWHERE } state = CODE;
    auto next_is = [&](size_t i, char c) { return i + 1 < text.size() && text[i + 1] == c; };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '@') {
            if (state == CODE || state == ANYWHERE) return true;
            continue;
        }
        if (c == '\n') {
            if (state != ANYWHERE) state = CODE;
            continue;
        }
        switch (state) {
        case CODE:
            if (c == ';') {
                const size_t end = text.find('\n', i);
                if (end == std::string_view::npos) return false;
                i = end - 1;
            } else if (c == '\'') {
                state = SINGLE_QUOTED;
            } else if (c == '"') {
                // A double quote before an octal digit starts a number, not a string.
                if (!(i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7')) state = DOUBLE_QUOTED;
            } else if (starts_word_lambda(text.substr(i))) {
                state = ANYWHERE;
            }
            break;
        case SINGLE_QUOTED:
        case DOUBLE_QUOTED: {
            const char quote = state == SINGLE_QUOTED ? '\'' : '"';
            if (c != quote) break;
            // A doubled quote is one quote in the string.
            if (next_is(i, quote))
                ++i;
            else
                state = CODE;
            break;
        }
        case ANYWHERE:
            break;
        }
    }
    return false;
}

bool text_state_of(std::string_view text, s_file_state& state) {
    if (includes_other_files(text)) return false;
    state.size = int64_t(text.size());
    state.hash = uint64_t(std::hash<std::string_view>{}(text));
    return true;
}

bool file_state_of(const char* path, s_file_state& state) {
    // Only a regular file has a content to compare (a device or a pipe may never end).
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return false;
    return text_state_of(text, state);
}

void c_compiled_files::record(const std::string& path, const s_file_state& state, uint32_t source_id,
                              std::vector<s_routine> defined) {
    files_[path] = s_entry{state, source_id, std::move(defined)};
}

bool c_compiled_files::cannot_define(const std::string& path, int32_t kind, const char* name,
                                     const unit_stamp& stamp_now) const {
    const auto found = files_.find(path);
    if (found == files_.end()) return false;
    const s_entry& entry = found->second;
    s_file_state now;
    if (!file_state_of(path.c_str(), now) || !(now == entry.state)) return false;
    for (const s_routine& r : entry.defined) {
        // A routine the file did define comes back only by compiling the file again.
        if (r.kind == kind && r.name == name) return false;
        // One compiled since from elsewhere (another file, another content of this one), or
        // no longer there, would be put back by compiling the file again.
        if (!stamp_now || stamp_now(r.kind, r.name, entry.source_id) != r.stamp) return false;
    }
    return true;
}

}  // namespace tl
