// The loader's account of a library it could not load, fit to print. Its text may quote bytes of
// the file it read (a damaged name or table), so bytes that are not printable text are escaped.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// dlerror()'s text made printable; `fallback` when the loader reports nothing.
std::string loader_error_text(const char* fallback);

}  // namespace tl
