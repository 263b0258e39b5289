#include "core/int_text.h"

#include "core/char_tables.h"
#include "core/error.h"

#include <limits>

namespace tl {

namespace {

// ---- integer to text ----------------------------------------------------------------------------------

// Digits are written backwards into a local buffer, then copied into a new string.
template <class U>
void unsigned_to_text(c_string<96>& out, U magnitude, bool negative) {
    char buffer[32];
    char* p = buffer + sizeof buffer;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    out = c_string<96>{};
    out.init(p, uint32_t(buffer + sizeof buffer - p));
}

// Magnitudes of the smallest signed values do not fit their types; they are written from text.
constexpr char int32_min_text[] = "-2147483648";
constexpr char int64_min_text[] = "-9223372036854775808";

template <class S, class U>
void signed_to_text(c_string<96>& out, S value, const char* min_text, uint32_t min_length) {
    if (value == std::numeric_limits<S>::min()) {
        out = c_string<96>{};
        out.init(min_text, min_length);
        return;
    }
    bool negative = value < 0;
    unsigned_to_text<U>(out, negative ? U(-value) : U(value), negative);
}

// ---- text to integer ----------------------------------------------------------------------------------

// The white-space class of the character tables is the C library's white-space test.
bool is_white(char c) { return char_is_space(static_cast<unsigned char>(c)); }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// One reading with the C library's syntax: the magnitude (saturated past 64 bits), the sign and
// the bytes consumed (0 when no digit was read).
struct s_integer_reading {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;  // the magnitude exceeded 64 bits
    uint32_t consumed = 0;
};

s_integer_reading read_integer(const char* text, uint32_t length, int base) {
    s_integer_reading r;
    if (base != 0 && (base < 2 || base > 36)) return r;
    uint32_t i = 0;
    while (i < length && is_white(text[i])) ++i;
    if (i < length && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
    // A "0x" prefix counts only when a hex digit follows; otherwise the 0 alone is the number.
    bool hex_prefix = i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                      digit_value(text[i + 2]) < 16;
    if (base == 0) base = hex_prefix ? 16 : (i < length && text[i] == '0' ? 8 : 10);
    if (base == 16 && hex_prefix) i += 2;
    uint32_t first_digit = i;
    uint64_t limit = UINT64_MAX / uint64_t(base);
    for (; i < length; ++i) {
        int d = digit_value(text[i]);
        if (d >= base) break;
        if (r.overflow) continue;
        if (r.magnitude > limit || r.magnitude * uint64_t(base) > UINT64_MAX - uint64_t(d)) {
            r.overflow = true;
            continue;
        }
        r.magnitude = r.magnitude * uint64_t(base) + uint64_t(d);
    }
    if (i > first_digit) r.consumed = i;
    else r.negative = false;
    return r;
}

// When nothing could be read: a blank (or empty) text is E_EMPTY, anything else E_INVCONV.
int32_t nothing_read_status(const char* text, uint32_t length) {
    return is_all_blank(text, length) ? E_EMPTY : E_INVCONV;
}

// A 32-bit C `unsigned long` reading: out of range saturates at 2^32 - 1, a minus sign negates
// modulo 2^32.
uint32_t to_uint32(const s_integer_reading& r, bool& range_error) {
    range_error = r.overflow || r.magnitude > UINT32_MAX;
    if (range_error) return UINT32_MAX;
    uint32_t v = uint32_t(r.magnitude);
    return r.negative ? uint32_t(0u - v) : v;
}

// A 32-bit C `long` reading: out of range saturates at -2^31 or 2^31 - 1.
int32_t to_int32(const s_integer_reading& r, bool& range_error) {
    uint64_t bound = r.negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX);
    range_error = r.overflow || r.magnitude > bound;
    if (range_error) return r.negative ? INT32_MIN : INT32_MAX;
    int64_t v = int64_t(r.magnitude);
    return int32_t(r.negative ? -v : v);
}

int32_t reading_status(const s_integer_reading& r, bool range_error, const char* text, uint32_t length) {
    if (r.consumed == 0) return nothing_read_status(text, length);
    return range_error ? E_TOOBIG : 0;
}

}  // namespace

void int_to_text(c_string<96>& out, int32_t value) {
    signed_to_text<int32_t, uint32_t>(out, value, int32_min_text, sizeof int32_min_text - 1);
}

void int64_to_text(c_string<96>& out, int64_t value) {
    signed_to_text<int64_t, uint64_t>(out, value, int64_min_text, sizeof int64_min_text - 1);
}

void int_to_string(c_string<96>& out, int32_t value) { int_to_text(out, value); }

void uint_to_string(c_string<96>& out, uint32_t value) { unsigned_to_text<uint32_t>(out, value, false); }

void uint64_to_string(c_string<96>& out, uint64_t value) { unsigned_to_text<uint64_t>(out, value, false); }

int32_t parse_byte(const char* text, uint32_t length, uint8_t* out, int32_t* end, int base) {
    s_integer_reading r = read_integer(text, length, base);
    bool range_error = false;
    *out = uint8_t(to_uint32(r, range_error) & 0xFF);
    if (end) *end = int32_t(r.consumed);
    return reading_status(r, range_error, text, length);
}

int32_t parse_long(const char* text, uint32_t length, int32_t* out, int32_t* end, int base) {
    s_integer_reading r = read_integer(text, length, base);
    bool range_error = false;
    *out = to_int32(r, range_error);
    if (end) *end = int32_t(r.consumed);
    return reading_status(r, range_error, text, length);
}

int32_t parse_ulong64(const char* text, uint32_t length, uint64_t* out, uint32_t* end, int base) {
    s_integer_reading r = read_integer(text, length, base);
    bool range_error = r.overflow;
    *out = range_error ? UINT64_MAX : (r.negative ? 0 - r.magnitude : r.magnitude);
    if (end) *end = r.consumed;
    return reading_status(r, range_error, text, length);
}

}  // namespace tl
