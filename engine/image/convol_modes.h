// The mode word and edge code that CONVOL's front end hands to its kernels, and the one table
// that turns a mode word into an accumulation mode (shared by the 1-D, 2-D and N-D dispatchers).
#pragma once

#include <array>
#include <cstdint>

namespace tl {

using convol_flags = uint32_t;
using convol_edge = int32_t;

// Bits of convol_flags.
inline constexpr convol_flags CONVOL_CENTER = 1;
inline constexpr convol_flags CONVOL_INVALID = 2;
inline constexpr convol_flags CONVOL_NAN = 4;
inline constexpr convol_flags CONVOL_NORMALIZE = 8;

// Values of convol_edge: what a term outside the data contributes.
enum : convol_edge {
    CONVOL_EDGE_NONE = 1,
    CONVOL_EDGE_CONSTANT = 2,
    CONVOL_EDGE_MIRROR = 3,
    CONVOL_EDGE_TRUNCATE = 4,
    CONVOL_EDGE_WRAP = 5,
    CONVOL_EDGE_ZERO = 6,
};

#define TL_CONVOL_MODES(X) \
    X(plain)               \
    X(invalid)             \
    X(nan)                 \
    X(invalid_nan)         \
    X(norm_invalid)        \
    X(norm_nan)            \
    X(norm_invalid_nan)

enum class convol_mode : uint8_t {
#define TL_CONVOL_MODE_ENUM(name) name,
    TL_CONVOL_MODES(TL_CONVOL_MODE_ENUM)
#undef TL_CONVOL_MODE_ENUM
    none,  // nothing is computed
};

inline constexpr bool convol_mode_is_normalised(convol_mode m) {
    return m == convol_mode::norm_invalid || m == convol_mode::norm_nan || m == convol_mode::norm_invalid_nan;
}

// Mode word 0..15 to mode; bit 0 (CENTER) plays no part. Words above 15 select nothing.
inline constexpr std::array<convol_mode, 16> convol_mode_table = {
    convol_mode::plain,        convol_mode::plain,        convol_mode::invalid,     convol_mode::invalid,
    convol_mode::nan,          convol_mode::nan,          convol_mode::invalid_nan, convol_mode::invalid_nan,
    convol_mode::none,         convol_mode::none,         convol_mode::norm_invalid, convol_mode::norm_invalid,
    convol_mode::norm_nan,     convol_mode::norm_nan,     convol_mode::norm_invalid_nan,
    convol_mode::norm_invalid_nan,
};

inline constexpr convol_mode convol_mode_of(convol_flags flags) {
    return flags < convol_mode_table.size() ? convol_mode_table[flags] : convol_mode::none;
}

}  // namespace tl
