/*
 * Turns text into scalar cells in two ways that treat bad input differently. For numeric types
 * parse_scalar is lenient: it releases the cell's old content, runs the text through the shared
 * number readers and stores 0 when a reading fails. set_literal is strict: it copies the digits
 * into a terminated buffer, reads them by radix into a value with a status, and either stores the
 * value and returns the status or raises E_TOOBIG before anything is put into the cell.
 */
#include "convert/literal_number.h"

#include <cstring>

#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/digit_parse.h"
#include "core/error.h"
#include "core/int_text.h"
#include "core/memory.h"

namespace tl {
namespace {

// A zero-terminated copy of a digit run, on the stack when short, else a counted block.
class c_digit_copy {
public:
    // A run of 127 bytes still fits local_ with its terminator; 128 bytes go to a block of 129.
    // Folding covers only A to F, which includes the exponent letters of a floating literal: 1D5
    // becomes 1d5.
    c_digit_copy(const char* text, uint32_t length, bool lower) {
        data_ = length < sizeof(local_) ? local_ : static_cast<char*>(mem_alloc_bytes(size_t(length) + 1));
        for (uint32_t i = 0; i < length; ++i) {
            const char c = text[i];
            data_[i] = lower && c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c;
        }
        data_[length] = 0;
    }
    ~c_digit_copy() {
        if (data_ != local_) mem_free(data_);
    }
    // data_ may point into the object's own local_, so a copy would point into another object's
    // buffer or free the same block twice.
    c_digit_copy(const c_digit_copy&) = delete;
    c_digit_copy& operator=(const c_digit_copy&) = delete;
    const char* c_str() const { return data_; }

private:
    char local_[128];
    char* data_;
};

// ---- parse_scalar ----

// A 64-bit signed reading as the C library's strtoll makes it: out of range is a failure.
bool read_signed64(const char* text, uint32_t length, int64_t* out, int base) {
    uint64_t value = 0;
    uint32_t consumed = 0;
    if (parse_ulong64(text, length, &value, &consumed, base) != 0) return false;
    uint32_t i = 0;
    while (i < length && char_is_space(static_cast<unsigned char>(text[i]))) ++i;
    // A text with a minus sign is taken to arrive already negated modulo 2^64, so the sign is
    // looked up again to recover the magnitude. For -5 the value is 2^64 - 5 and the magnitude 5;
    // for -18446744073709551615 the value is a harmless-looking 1, but the magnitude 2^64 - 1 is
    // refused.
    const bool negative = i < length && text[i] == '-';
    const uint64_t magnitude = negative ? 0 - value : value;
    // The negative side reaches one further: magnitude 2^63 passes with a minus sign and fails
    // without one.
    if (magnitude > (negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX))) return false;
    *out = static_cast<int64_t>(value);
    return true;
}

template <typename P>
int32_t read_part(const char* text, uint32_t length, P* value, uint32_t* consumed) {
    if constexpr (sizeof(P) == 4)
        return parse_float_text(text, length, value, consumed);
    else
        return parse_double_text(text, length, value, consumed);
}

// "re" or "(re[,] im)" / "(re[,])"; anything else, or a part that reads nothing, gives (0, 0).
template <typename P>
void read_complex(const char* text, uint32_t length, P* re, P* im) {
    *re = 0;
    *im = 0;
    // In the parenthesized form both results stay 0 until the closing parenthesis is seen, so (1,2
    // without it gives (0, 0). The comma is optional: (1 2) reads like (1,2), while (1) and (1,)
    // give (1, 0). Whatever follows the number or the parenthesis is ignored.
    const char* p = text;
    const char* end = text + length;
    auto skip_space = [&]() {
        while (p < end && char_is_space(static_cast<unsigned char>(*p))) ++p;
    };
    auto part = [&](P* out) -> bool {
        uint32_t n = 0;
        P v = 0;
        // Success is judged by the characters consumed, not by the returned status.
        read_part<P>(p, uint32_t(end - p), &v, &n);
        if (n == 0) return false;
        *out = v;
        p += n;
        return true;
    };
    skip_space();
    P r = 0, i = 0;
    if (p == end || *p != '(') {
        if (part(&r)) *re = r;
        return;
    }
    ++p;
    if (!part(&r)) return;
    skip_space();
    if (p < end && *p == ',') {
        ++p;
        skip_space();
    }
    if (p < end && *p == ')') {
        *re = r;
        return;
    }
    if (!part(&i)) return;
    skip_space();
    if (p < end && *p == ')') {
        *re = r;
        *im = i;
    }
}

// ---- set_literal ----

struct s_reading64 {
    uint64_t value;
    int32_t status;
};
struct s_reading32 {
    uint32_t value;
    int32_t status;
};

s_reading64 read64(const char* digits, int32_t radix) {
    s_reading64 r{0, 0};
    switch (radix) {
    case 10: r.status = digits_to_u64_dec(digits, &r.value); break;
    case 16: r.status = digits_to_u64_hex(digits, &r.value); break;
    case 8: r.status = digits_to_u64_oct(digits, &r.value); break;
    // Stands for radix 2: set_literal has already refused anything but 10, 16, 8 and 2.
    default: r.status = digits_to_u64_bin(digits, &r.value); break;
    }
    return r;
}

// The low 32 bits and whether the value needed more.
s_reading32 read32(const char* digits, int32_t radix) {
    s_reading32 r{0, 0};
    if (radix == 10) {
        r.status = digits_to_u32_dec(digits, &r.value);
    } else if (radix == 16) {
        r.status = digits_to_u32_hex(digits, &r.value);
    } else {
        // Octal and binary are read at 64 bits and tested before the cut counts: octal 40000000000
        // is 2^32, whose low 32 bits are 0, and is reported as E_TOOBIG.
        const s_reading64 wide = read64(digits, radix);
        r.value = static_cast<uint32_t>(wide.value);
        r.status = wide.status != 0 || wide.value > UINT32_MAX ? E_TOOBIG : 0;
    }
    return r;
}

// The constant's value must fit: nothing is stored when it does not.
uint32_t read32_within(const char* digits, int32_t radix, uint32_t limit) {
    const s_reading32 r = read32(digits, radix);
    if (r.status != 0 || r.value > limit) raise_error_text(E_TOOBIG, digits);
    return r.value;
}

// BYTE's rule: up to 255 stored; an overflowing reading or a value with the top bit set gives
// its low byte; anything else does not fit.
int32_t read_byte_literal(const char* digits, int32_t radix, uint8_t* out) {
    const s_reading64 r = read64(digits, radix);
    // Decimal 300 raises, while hexadecimal ffffffffffffff80 has the top bit set and gives 80 with
    // status 0. An overflowing reading gives the low byte of what the reader left, along with its
    // error status.
    if (r.value <= 255 || r.status != 0 || r.value >= (uint64_t(1) << 63)) {
        *out = static_cast<uint8_t>(r.value);
        return r.status;
    }
    raise_error_text(E_TOOBIG, digits);
}

}  // namespace

void parse_scalar(c_data& cell, int32_t type, const char* text, int32_t radix) {
    if (type == STRING) {
        cell.set_string_text(text);
        return;
    }
    if (type < BYTE || type > DCOMPLEX) raise_error(E_NEVER);
    const uint32_t length = text_length(text);
    // The release comes before the parsing, so for a numeric type the text must not be storage
    // that this cell owns.
    cell.release();
    cell.value.words[0] = 0;
    cell.value.words[1] = 0;
    // The range is checked at 32 bits only and the casts below keep the low bits: 300 as BYTE
    // gives 44, 70000 as INT gives 4464.
    auto read_long = [&]() -> int32_t {
        int32_t v = 0;
        return parse_long(text, length, &v, nullptr, radix) == 0 ? v : 0;
    };
    auto read_ulong = [&]() -> uint32_t {
        uint32_t v = 0;
        return parse_ulong(text, length, &v, nullptr, radix) == 0 ? v : 0;
    };
    switch (type) {
    case BYTE: cell.put_byte(static_cast<uint8_t>(read_ulong())); break;
    case SBYTE: cell.put_sbyte(static_cast<int8_t>(read_long())); break;
    case UINT: cell.put_uint(static_cast<uint16_t>(read_ulong())); break;
    case INT: cell.put_int(static_cast<int16_t>(read_long())); break;
    case ULONG: cell.put_ulong(read_ulong()); break;
    case LONG: cell.put_long(read_long()); break;
    case ULONG64: {
        uint64_t v = 0;
        if (parse_ulong64(text, length, &v, nullptr, radix) != 0) v = 0;
        cell.put_ulong64(v);
        break;
    }
    case LONG64: {
        int64_t v = 0;
        if (!read_signed64(text, length, &v, radix)) v = 0;
        cell.put_long64(v);
        break;
    }
    case FLOAT: {
        float v = 0;
        if (parse_float_text(text, length, &v, nullptr) != 0) v = 0;
        cell.put_float(v);
        break;
    }
    case DOUBLE: {
        double v = 0;
        if (parse_double_text(text, length, &v, nullptr) != 0) v = 0;
        cell.put_double(v);
        break;
    }
    case COMPLEX: {
        float re = 0, im = 0;
        read_complex<float>(text, length, &re, &im);
        cell.put_complex(re, im);
        break;
    }
    default: {  // DCOMPLEX
        double re = 0, im = 0;
        read_complex<double>(text, length, &re, &im);
        cell.put_dcomplex(re, im);
        break;
    }
    }
}

int32_t set_literal(c_data& cell, int32_t literal_type, const char* digits_in, uint32_t length, int32_t radix,
                    bool default_32) {
    if (radix != 10 && radix != 16 && radix != 8 && radix != 2) raise_error(E_NEVER);
    // The integer readers get no length and the floating ones need a terminator, so all of them
    // work on this copy.
    const c_digit_copy copy(digits_in, length, true);
    const char* digits = copy.c_str();
    const bool decimal = radix == 10;
    int32_t status = 0;
    // Nothing is released here: a cell that still owned storage would lose it.
    cell.value.words[0] = 0;
    cell.value.words[1] = 0;
    switch (literal_type) {
    case BYTE: {
        uint8_t v = 0;
        status = read_byte_literal(digits, radix, &v);
        cell.put_byte(v);
        break;
    }
    case SBYTE: {
        uint8_t v = 0;
        // A decimal SBYTE must lie in 0 to 127, but the other radices describe bits: hexadecimal
        // 80 is stored as -128. INT and LONG below follow the same idea, so hexadecimal ffff is
        // INT -1 while decimal 40000 raises.
        if (decimal)
            v = static_cast<uint8_t>(read32_within(digits, radix, 127));
        else
            status = read_byte_literal(digits, radix, &v);
        cell.put_sbyte(static_cast<int8_t>(v));
        break;
    }
    case UINT: cell.put_uint(static_cast<uint16_t>(read32_within(digits, radix, 0xffff))); break;
    case INT:
        cell.put_int(static_cast<int16_t>(read32_within(digits, radix, decimal ? 0x7fff : 0xffff)));
        break;
    case ULONG: cell.put_ulong(read32_within(digits, radix, UINT32_MAX)); break;
    case LONG:
        cell.put_long(static_cast<int32_t>(read32_within(digits, radix, decimal ? INT32_MAX : UINT32_MAX)));
        break;
    case FLOAT: {
        float v = 0;
        parse_float_text(digits, length, &v, nullptr);
        cell.put_float(v);
        break;
    }
    case DOUBLE: {
        double v = 0;
        parse_double_text(digits, length, &v, nullptr);
        cell.put_double(v);
        break;
    }
    case ULONG64:
    case LONG64: {
        const s_reading64 r = read64(digits, radix);
        status = r.status;
        if (literal_type == ULONG64)
            cell.put_ulong64(r.value);
        else
            cell.put_long64(static_cast<int64_t>(r.value));  // 2^63 and above wrap to negative
        break;
    }
    case LITERAL_INTEGER: {
        const s_reading64 r = read64(digits, radix);
        status = r.status;
        // The smallest type that holds the value wins: 32767 gives INT, 32768 LONG, 2147483648
        // LONG64; with default_32 even 5 becomes a LONG. A failed reading takes the widest type
        // whatever value it left.
        if (r.status != 0 || r.value > uint64_t(INT32_MAX))
            cell.put_long64(static_cast<int64_t>(r.value));
        else if (r.value > 0x7fff || default_32)
            cell.put_long(static_cast<int32_t>(r.value));
        else
            cell.put_int(static_cast<int16_t>(r.value));
        break;
    }
    case LITERAL_UNSIGNED: {
        const s_reading64 r = read64(digits, radix);
        status = r.status;
        // The same ladder with unsigned limits: 65535 gives UINT, 65536 ULONG, 4294967296 ULONG64.
        if (r.status != 0 || r.value > uint64_t(UINT32_MAX))
            cell.put_ulong64(r.value);
        else if (r.value > 0xffff || default_32)
            cell.put_ulong(static_cast<uint32_t>(r.value));
        else
            cell.put_uint(static_cast<uint16_t>(r.value));
        break;
    }
    default: raise_error(E_NEVER);
    }
    return status;
}

}  // namespace tl
