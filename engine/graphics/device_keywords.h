// DEVICE's keyword indices (device_keywords.def), the interface of c_device::set_keyword.
#pragma once

#include <cstdint>

namespace tl {

enum e_device_keyword : int32_t {
#define TL_DEVICE_KEYWORD(name, text) DK_##name,
#include "graphics/device_keywords.def"
#undef TL_DEVICE_KEYWORD
    DK_COUNT
};
static_assert(DK_COUNT == 63);

extern const char* const kw_device[];

class c_data;
class c_device;

// GET_DECOMPOSED, GET_VISUAL_DEPTH and GET_VISUAL_NAME, which every device answers alike;
// false for any other index.
bool common_device_keyword(c_device& device, int32_t index, c_data* cell);

}  // namespace tl
