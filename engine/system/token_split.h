// Splitting texts into fields: STRTOK (alias STRSPLIT) at delimiter characters, at matches of a
// regular expression or with escape characters, and the older STR_SEP at one separator.
#pragma once

#include <cstdint>
#include <vector>


namespace tl {

class c_arg;
struct s_regex;

extern const char* const kw_strtok[];
extern const char* const kw_str_sep[];

void sf_strtok(c_arg& arg);
void sf_str_sep(c_arg& arg);

// One field: byte offsets into the text, end exclusive.
struct s_token_span {
    int32_t start;
    int32_t end;
};
using token_spans = std::vector<s_token_span>;

// The plain-delimiter scanner of one text.
struct s_token_scanner {
    const char* text = nullptr;
    int64_t length = 0;
    bool delimiter[256] = {};
    bool escape[256] = {};
    bool has_escape = false;

    // The delimiters are the pattern's characters up to its first NUL; escape may be null. An
    // escape character that is also a delimiter raises E_ERROR "PATTERN and ESCAPE overlap".
    void init(const char* text, int64_t length, const char* pattern, uint32_t pattern_length, const char* escapes,
              uint32_t escape_length);
    // The first position at or after from that is not a delimiter, or -1.
    int64_t skip_delimiters(int64_t from) const;
    // The first delimiter at or after from, or -1; an escape character hides the one after it.
    int64_t find_delimiter(int64_t from) const;
};

// The fields of the plain scan, with or without the empty ones.
void plain_token_spans(const s_token_scanner& scanner, bool preserve_null, token_spans& out);

// The sorted matches of one text seen as a cover of it.
struct s_match_cover {
    const s_token_span* matches;
    int64_t count;
    int64_t length;

    // The first position at or after from lying in no match, or -1 at the text's end; `index`
    // receives the index of the first match after that position (count when none).
    int64_t next_uncovered(int64_t from, int64_t& index) const;
};

// The matches of a compiled pattern in text (E_INTERN on an empty match at the search position
// and on any failure of the library other than no match).
void regex_matches(const s_regex& compiled, const char* text, int64_t length, token_spans& out);
// The fields between the matches.
void regex_token_spans(const token_spans& matches, int64_t length, bool preserve_null, token_spans& out);

}  // namespace tl
