/*
 * Turns digit runs into unsigned integers through one template loop, which the fixed-radix readers
 * set up with a limit and an overflow rule. parse_ulong takes another path: the 64-bit text reader
 * does the scanning and the result is then narrowed to 32 bits. Both paths write *out even when
 * they report an error.
 */
#include "core/digit_parse.h"

#include "core/char_tables.h"
#include "core/error.h"
#include "core/int_text.h"

namespace tl {
namespace {

// Upper-case letters give -1, and so does a digit at or above the radix: '8' under radix 8 ends
// the run.
int digit_of(char c, uint32_t radix) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    return d >= 0 && uint32_t(d) < radix ? d : -1;
}

// How a reader reacts to a value about to overflow.
enum class e_overflow { wrap, saturate };

// `limit`: the largest value that takes another digit without overflow; `limit_digit`: the
// largest digit allowed when the value equals the limit.
template <typename U, uint32_t Radix>
int32_t read_digits(const char* digits, U* out, U limit, int limit_digit, e_overflow rule) {
    int32_t status = 0;
    U value = 0;
    *out = 0;
    for (const char* p = digits;; ++p) {
        const int d = digit_of(*p, Radix);
        if (d < 0) break;
        // Tested before the multiplication, while the value still fits. In 32-bit decimal,
        // 429496729 followed by 5 gives 4294967295; followed by 6 it is too big.
        if (value > limit || (value == limit && d > limit_digit)) {
            status = E_TOOBIG;
            // Leaving the loop keeps the store below from replacing the all ones. Under wrap the
            // status stays set while later digits are still folded in.
            if (rule == e_overflow::saturate) {
                *out = U(~U(0));
                break;
            }
        }
        value = U(value * U(Radix) + U(d));
        *out = value;
    }
    return status;
}

}  // namespace

int32_t digits_to_u32_dec(const char* digits, uint32_t* out) {
    return read_digits<uint32_t, 10>(digits, out, 429496729u, 5, e_overflow::wrap);
}

int32_t digits_to_u32_hex(const char* digits, uint32_t* out) {
    return read_digits<uint32_t, 16>(digits, out, 0x0FFFFFFFu, 15, e_overflow::wrap);
}

int32_t digits_to_u64_dec(const char* digits, uint64_t* out) {
    return read_digits<uint64_t, 10>(digits, out, 1844674407370955161ull, 5, e_overflow::saturate);
}

int32_t digits_to_u64_bin(const char* digits, uint64_t* out) {
    // 64 ones still fit: 2^63 - 1 takes a last 1 and becomes 2^64 - 1.
    return read_digits<uint64_t, 2>(digits, out, (uint64_t(1) << 63) - 1, 1, e_overflow::wrap);
}

int32_t digits_to_u64_oct(const char* digits, uint64_t* out) {
    return read_digits<uint64_t, 8>(digits, out, (uint64_t(1) << 61) - 1, 7, e_overflow::saturate);
}

int32_t digits_to_u64_hex(const char* digits, uint64_t* out) {
    return read_digits<uint64_t, 16>(digits, out, (uint64_t(1) << 60) - 1, 15, e_overflow::saturate);
}

int32_t parse_ulong(const char* text, uint32_t length, uint32_t* out, int32_t* end, int base) {
    uint64_t value = 0;
    uint32_t consumed = 0;
    int32_t status = parse_ulong64(text, length, &value, &consumed, base);
    if (end) *end = int32_t(consumed);
    if (consumed == 0) {
        *out = 0;
        return status;
    }
    // The 64-bit reading negates modulo 2^64; recover the magnitude to apply 32-bit limits.
    uint32_t i = 0;
    while (i < length && char_is_space(static_cast<unsigned char>(text[i]))) ++i;
    const bool negative = i < length && text[i] == '-';
    // "-5" arrives as 2^64 - 5, has magnitude 5 and is stored as 4294967291; "-4294967296" has
    // magnitude 2^32 and fails the test below.
    const uint64_t magnitude = negative ? 0 - value : value;
    if (status == E_TOOBIG || magnitude > UINT32_MAX) {
        *out = UINT32_MAX;
        return E_TOOBIG;
    }
    *out = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    return 0;
}

}  // namespace tl
