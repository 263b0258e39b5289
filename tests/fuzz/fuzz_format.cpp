// FORMAT texts: each compiles or fails with a format error; one that compiles then reads a
// fixed line, so the walk over its items (groups, repeats, reversion, positions) runs too.
#include "fuzz_reads.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string_view format(reinterpret_cast<const char*>(data), size);
    tl::fuzz::run_reads("12 3.5 -7e2 abc (1,2) 255\n4 5 6 7\n", &format);
    return 0;
}
