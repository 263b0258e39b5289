#include "core/byte_buffer.h"

#include "core/container_alloc.h"

namespace tl {

void c_byte_buffer::reserve(int64_t n) {
    if (capacity < n) {
        // The old block goes first, so a failure leaves an empty, releasable buffer.
        release();
        data = cursor = static_cast<uint8_t*>(container_alloc(uint64_t(n), 1));
        capacity = n;
    }
    size = n;
}

void c_byte_buffer::release() {
    mem_free(data);
    data = cursor = nullptr;
    size = capacity = 0;
}

}  // namespace tl
