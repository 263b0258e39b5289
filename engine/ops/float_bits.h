// Sign-bit operations on FLOAT and DOUBLE: no arithmetic, so zeros and NaN payloads keep every
// other bit.
#pragma once

#include <bit>
#include <cstdint>

namespace tl {

inline float flip_sign(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) ^ 0x80000000u); }
inline double flip_sign(double x) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) ^ 0x8000000000000000ull);
}

}  // namespace tl
