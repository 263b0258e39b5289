// Number text: every integer type and base, the reals and the complex forms read any bytes.
#include "convert/text_to_number.h"
#include "core/error.h"
#include "core/int_text.h"
#include "fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Passes one input through the real, complex and integer readers in turn and ignores what they
// return. A value, a failure status and a c_error are all acceptable ends, so only a crash or a
// sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tl;
    fuzz::engine_basics();
    // The readers see a zero-terminated text, as the engine's strings are.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    // The length comes from the string and not from strlen, so zero bytes inside the input stay
    // within the range handed to the readers.
    const uint32_t n = uint32_t(text.size());
    uint32_t used = 0;
    // A c_error from one reader skips the remaining ones for this input.
    try {
        double d = 0;
        float f = 0;
        text_to_double(s, n, &d, &used);
        text_to_float(s, n, &f, &used);
        s_dcomplex dc{};
        s_complex c{};
        text_to_dcomplex(s, n, &dc, &used);
        text_to_complex(s, n, &c, &used);
        parse_failure_status(s, n);
        for (int base : {0, 2, 8, 10, 16}) {
            u1::value b{};
            i2::value h{};
            i4::value l{};
            u4::value ul{};
            i8::value ll{};
            uint64_t ull = 0;
            parse_integer<u1>(s, n, &b, &used, base);
            parse_integer<i2>(s, n, &h, &used, base);
            parse_integer<i4>(s, n, &l, &used, base);
            parse_integer<u4>(s, n, &ul, &used, base);
            parse_integer<i8>(s, n, &ll, &used, base);
            parse_ulong64(s, n, &ull, &used, base);
        }
    } catch (const c_error&) {
    }
    return 0;
}
