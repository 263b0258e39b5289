// The bytes of one number of a plain type (1, 2, 4, 8 or 16 of them), each width copied as one
// move: the inline roads copy numbers without a call to memcpy of a run-time length.
#pragma once

#include <cstdint>
#include <cstring>

namespace tl {

inline void copy_number_bytes(void* to, const void* from, int64_t size) {
    switch (size) {
    case 1: std::memcpy(to, from, 1); return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    default: std::memcpy(to, from, 16); return;
    }
}

}  // namespace tl
