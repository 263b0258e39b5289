// Bytes passed in pieces between the compressions and the files: `pull` fills up to n bytes and
// returns how many (0 at the end, -1 on failure); `push` takes output.
#pragma once

#include <cstdint>
#include <functional>

namespace tl::cdf {

using t_pull = std::function<int64_t(uint8_t*, uint64_t)>;
using t_push = std::function<bool(const uint8_t*, uint64_t)>;

}  // namespace tl::cdf
