// Scratch byte buffers owned by one scope: released on every way out, an error included.
#pragma once

#include "core/byte_buffer.h"

#include <cstddef>

namespace tl {

template <size_t N>
struct s_scoped_scratch {
    c_byte_buffer buffer[N];
    s_scoped_scratch() = default;
    s_scoped_scratch(const s_scoped_scratch&) = delete;
    s_scoped_scratch& operator=(const s_scoped_scratch&) = delete;
    ~s_scoped_scratch() {
        for (c_byte_buffer& b : buffer) b.release();
    }
    c_byte_buffer& operator[](size_t i) { return buffer[i]; }
};

}  // namespace tl
