// The words the scanner returns as their own tokens (subject to its context rules).
#pragma once

#include <cstdint>

namespace tl {

inline constexpr uint32_t scanner_reserved_word_count = 41;

// The token of an upper-case word, 0 when the word is not reserved.
int32_t reserved_word_token(const char* upper_text, uint32_t length);
// Entry i of the table (for checks against the engine's reserved-word set).
const char* reserved_word_text(uint32_t i);

}  // namespace tl
