// The static methods of the built-in class VUV_STRING: s.METHOD(...) on a STRING value, or
// VUV_STRING::METHOD(s, ...). The text is always argument 1; results are new values.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_vuv_string_capwords[];
extern const char* const kw_vuv_string_fold_case[];
extern const char* const kw_vuv_string_insert[];

void sf_vuv_string_capwords(c_arg& arg);
void sf_vuv_string_charat(c_arg& arg);
void sf_vuv_string_compress(c_arg& arg);
void sf_vuv_string_contains(c_arg& arg);
void sf_vuv_string_endswith(c_arg& arg);
void sf_vuv_string_indexof(c_arg& arg);
void sf_vuv_string_insert(c_arg& arg);
void sf_vuv_string_join(c_arg& arg);
void sf_vuv_string_lastindexof(c_arg& arg);
void sf_vuv_string_remove(c_arg& arg);
void sf_vuv_string_replace(c_arg& arg);
void sf_vuv_string_reverse(c_arg& arg);
void sf_vuv_string_startswith(c_arg& arg);
void sf_vuv_string_strlen(c_arg& arg);
void sf_vuv_string_substring(c_arg& arg);
void sf_vuv_string_tobyte(c_arg& arg);
void sf_vuv_string_tolower(c_arg& arg);
void sf_vuv_string_toupper(c_arg& arg);
void sf_vuv_string_trim(c_arg& arg);

}  // namespace tl
