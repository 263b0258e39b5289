// c_byte_buffer: scratch bytes reused from call to call without copying.
#pragma once

#include <cstdint>

namespace tl {

struct c_byte_buffer {
    uint8_t* data = nullptr;
    uint8_t* cursor = nullptr;  // set to data on each reallocation, advanced by users
    int64_t size = 0;           // bytes asked for by the last reserve
    int64_t capacity = 0;

    // At least n bytes. A new block drops the old content (it is scratch).
    void reserve(int64_t n);
    void release();
};

static_assert(sizeof(c_byte_buffer) == 32);

}  // namespace tl
