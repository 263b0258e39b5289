// The VUV_STRING methods over regular expressions: EXTRACT and MATCHES call STREGEX, SPLIT calls
// STRTOK, each with its keywords fixed and the method's own passed on.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_vuv_string_extract[];
extern const char* const kw_vuv_string_matches[];
extern const char* const kw_vuv_string_split[];

void sf_vuv_string_extract(c_arg& arg);
void sf_vuv_string_matches(c_arg& arg);
void sf_vuv_string_split(c_arg& arg);

}  // namespace tl
