// The plain string routines: lengths, comparison, searching, cuts, trimming, case, joining,
// wildcard matching and overwriting in place. Texts are byte strings; positions count from 0.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_strcmp[];
extern const char* const kw_strcompress[];
extern const char* const kw_strjoin[];
extern const char* const kw_strmatch[];
extern const char* const kw_strmid[];
extern const char* const kw_strpos[];

void sf_rstrpos(c_arg& arg);
void sf_strcmp(c_arg& arg);
void sf_strcompress(c_arg& arg);
void sf_strjoin(c_arg& arg);
void sf_strlen(c_arg& arg);
void sf_strlowcase(c_arg& arg);
void sf_strmatch(c_arg& arg);
void sf_strmid(c_arg& arg);
void sf_strpos(c_arg& arg);
void sf_strtrim(c_arg& arg);
void sf_strupcase(c_arg& arg);
void sp_strput(c_arg& arg);

// The shell-style match of a whole text against a wildcard pattern (*, ?, [set], \ escapes).
bool wildcard_match(const char* text, uint32_t text_length, const char* pattern, uint32_t pattern_length);

// STRPOS of one text: the options as its keywords and position argument set them.
struct s_strpos_options {
    bool has_position = false;
    int32_t position = 0;
    bool reverse_offset = false;
    bool reverse_search = false;
};
int32_t strpos_one(const char* t, uint32_t length, const char* s, uint32_t m, const s_strpos_options& o);

// One STRMID extraction: start and count of the cut (count 0: empty). length < 0: to the end.
void strmid_span(uint32_t text_length, int32_t first, int32_t length, bool reverse_offset, uint32_t& start,
                 uint32_t& count);

// Every STRMID extraction in result order: for each text, m cuts, the first characters and the
// lengths each read as a cyclic list (no lengths: to the end; a negative length given counts 0).
struct s_strmid_cut {
    int64_t text;
    uint32_t start;
    uint32_t count;
};
void strmid_cuts(const uint32_t* text_lengths, int64_t n_texts, int64_t m, const int32_t* firsts, int64_t n_first,
                 const int32_t* lengths, int64_t n_length, bool reverse_offset, std::vector<s_strmid_cut>& out);

}  // namespace tl
