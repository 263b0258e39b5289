// The printf engine behind the floating text forms, kept behind one call so that every
// floating text is rendered the same exact way.
#pragma once

#include <cstddef>

namespace tl {

// printf of one double by a one-conversion format, with a '.' point in every locale; returns
// the full text length (which may exceed size - 1, the text then being cut), or a negative
// value on failure.
int printf_engine_double(char* buffer, size_t size, const char* format, double value);

}  // namespace tl
