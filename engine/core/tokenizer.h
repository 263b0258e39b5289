// c_tokenizer: splits an engine text at one delimiter byte; runs of delimiters count as one.
#pragma once

#include "core/engine_string.h"

#include <cstdint>

namespace tl {

struct c_tokenizer {
    const char* text = nullptr;  // engine text being split
    int32_t position = -1;       // start of the next token, -1 when none is left
    char delimiter = 0;
    c_string<512> token;

    void init(const char* engine_text, char delim);
    // The next token, valid until the next call; the empty text once the tokens are used up.
    const char* next();
    void release() { token.release(); }
};

}  // namespace tl
