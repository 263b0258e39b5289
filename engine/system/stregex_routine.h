// STREGEX: a regular expression matched against every text, giving truth values, positions,
// lengths or the matched texts of the whole match and its subexpressions.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_stregex[];

void sf_stregex(c_arg& arg);

}  // namespace tl
