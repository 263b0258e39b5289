/*
 * Reorders entry numbers through a name lookup; equal names may land in either order.
 */
#include "core/name_map.h"

#include <algorithm>

namespace tl {

void name_order_sort(uint32_t* order, uint32_t count, const char* const* names) {
    std::sort(order, order + count, [names](uint32_t a, uint32_t b) { return text_compare(names[a], names[b]) < 0; });
}

}  // namespace tl
