// A readable form of the scanner's output: one word per token, for tests and debugging.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_compiler;

// Scans text (as a text source in the given file mode) up to the end of input and describes
// each token: named tokens by name ("TOK_NAME(Q)"), characters quoted ("'='"), constants by
// type and value ("FLOAT(1)", "STRING(abc)"), line ends as "NL". Errors leave as c_error; the
// scanner is reset either way.
std::string dump_tokens(c_compiler& cc, const char* text, int32_t file_mode);

}  // namespace tl
