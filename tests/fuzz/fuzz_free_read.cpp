// The free-format reader and the string unit's line splitter: any text is read or refused.
#include "fuzz_reads.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tl::fuzz::run_reads({reinterpret_cast<const char*>(data), size}, nullptr);
    return 0;
}
