/*
 * Reads the leading part of a text as an integer, a real or a complex number on top of the C
 * library's strto functions. Integers pass through 32-bit versions of strtol and strtoul, or
 * through strtoull for i8, and are then narrowed. Reals share one template that rewrites a D
 * exponent on a scratch copy and parses with the C numeric locale, and the complex reader calls it
 * for each part. string_element_to_number chooses the reader by tag and drops its status. For
 * integers and reals a count of 0 means that no number was found.
 */
#include "convert/text_to_number.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <type_traits>

#include "convert/string_conversions.h"
#include "core/char_tables.h"
#include "core/engine_string.h"
#include "core/int_text.h"
#include "core/error.h"
#include "core/memory.h"

namespace tl {
namespace {

bool is_engine_space(char c) { return char_is_space(c); }

uint32_t used(const char* start, const char* end) { return static_cast<uint32_t>(end - start); }

// strtol with a 32-bit long: saturates at -2^31 and 2^31 - 1.
int64_t strtol32(const char* text, char** end, int base) {
    // When strtoll itself overflows it returns its 64-bit limit, which the tests below clamp too.
    // "3000000000" gives 2147483647 with ERANGE.
    const long long v = std::strtoll(text, end, base);
    if (v > INT32_MAX) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        errno = ERANGE;
        return INT32_MIN;
    }
    return v;
}

// strtoul with a 32-bit unsigned long: a magnitude above 2^32 - 1 saturates, otherwise a
// minus sign negates modulo 2^32.
uint32_t strtoul32(const char* text, char** end, int base) {
    // strtoull accepts a minus sign but returns the wrapped 64-bit value, so the sign is looked up
    // first, past the white space strtoull will skip.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    errno = 0;
    const unsigned long long r = std::strtoull(text, end, base);
    if (errno == ERANGE) return UINT32_MAX;
    // Undoing the 64-bit wrap recovers the size of the digits: "-5" arrives as 2^64 - 5, has
    // magnitude 5 and returns 4294967291, while "-4294967297" has magnitude 2^32 + 1 and
    // saturates.
    const unsigned long long magnitude = negative ? 0ull - r : r;
    if (magnitude > UINT32_MAX) {
        errno = ERANGE;
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(negative ? 0ull - magnitude : magnitude);
}

// A scratch copy of a text, on the stack when short, else a counted block.
class c_scratch_text {
public:
    c_scratch_text(const char* text, uint32_t length) {
        // A length of 255 still fits the local buffer with its closing zero; 256 takes a block.
        data_ = length < sizeof(local_) ? local_ : static_cast<char*>(mem_alloc_bytes(size_t(length) + 1));
        std::memcpy(data_, text, length);
        data_[length] = 0;
    }
    ~c_scratch_text() {
        if (data_ != local_) mem_free(data_);
    }
    // data_ may point into the object itself, so a member-wise copy would refer to another
    // object's buffer or free one block twice.
    c_scratch_text(const c_scratch_text&) = delete;
    c_scratch_text& operator=(const c_scratch_text&) = delete;
    char* data() { return data_; }

private:
    char local_[256];
    char* data_;
};

// Numbers are read with a '.' decimal point whatever locale the process has set.
locale_t c_numeric_locale() {
    // Created on first use and kept for the life of the process. If newlocale fails, c_strto falls
    // back to the process locale.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return c_locale;
}

// Float text goes straight to the float functions, because rounding to double first and then to
// float can change the last bit.
template <class R>
R c_strto(const char* text, char** end) {
    const locale_t c_locale = c_numeric_locale();
    if (c_locale == locale_t(0)) {
        if constexpr (std::is_same_v<R, float>)
            return std::strtof(text, end);
        else
            return std::strtod(text, end);
    }
    if constexpr (std::is_same_v<R, float>)
        return strtof_l(text, end, c_locale);
    else
        return strtod_l(text, end, c_locale);
}

// Success depends on characters used, not on range: "1e999" gives infinity with status 0.
template <class R>
int32_t text_to_real(const char* text, uint32_t length, R* value, uint32_t* consumed) {
    // Only the first 'D' or 'd' is replaced, wherever it stands.
    const char* d = text;
    while (*d != 0 && *d != 'D' && *d != 'd') ++d;
    char* end = nullptr;
    uint32_t count = 0;
    if (*d != 0 && used(text, d) < length) {
        c_scratch_text copy(text, length);
        // One character replaces one, so offsets in the copy hold for the text: "1.5D3" is read as
        // "1.5E3", giving 1500 and a count of 5.
        copy.data()[d - text] = 'E';
        errno = 0;
        *value = c_strto<R>(copy.data(), &end);
        count = used(copy.data(), end);
    } else {
        errno = 0;
        *value = c_strto<R>(text, &end);
        count = used(text, end);
    }
    if (consumed) *consumed = count;
    return count > 0 ? 0 : parse_failure_status(text, length);
}

// Each break keeps the parts read so far and leaves p after the last accepted character. "(1.5,
// 2)" gives 1.5 and 2 with 8 characters used, and "(1 2)" works without the comma. Leading blanks
// count as used even when no number follows.
template <class P>
void text_to_pair(const char* text, uint32_t length, P* re, P* im, uint32_t* consumed) {
    *re = 0;
    *im = 0;
    const char* p = text;
    // Parsing stops at the zero byte rather than at length, so p may pass length; without the test
    // the unsigned difference would wrap.
    auto remaining = [&]() -> uint32_t {
        const uint32_t at = used(text, p);
        return at < length ? length - at : 0;
    };
    auto skip_space = [&]() {
        while (*p != 0 && is_engine_space(*p)) ++p;
    };
    auto read_part = [&](P* part) -> bool {
        uint32_t n = 0;
        P v = 0;
        text_to_real<P>(p, remaining(), &v, &n);
        // Nothing is stored for a failed part, which therefore keeps its initial 0.
        if (n == 0) return false;
        *part = v;
        p += n;
        return true;
    };
    skip_space();
    do {
        if (*p == 0) break;
        const bool parenthesised = *p == '(';
        if (parenthesised) ++p;
        if (!read_part(re)) break;
        if (!parenthesised) break;  // a bare real number: the imaginary part stays 0
        skip_space();
        if (*p == 0) break;
        if (*p == ',') {
            ++p;
            skip_space();
            if (*p == 0) break;
        }
        // "(3)" and "(3,)" both end here with an imaginary part of 0.
        if (*p == ')') {
            ++p;
            break;
        }
        if (!read_part(im)) break;
        skip_space();
        if (*p == ')') ++p;
    } while (false);
    if (consumed) *consumed = used(text, p);
}

}  // namespace

int32_t parse_failure_status(const char* text, uint32_t length) {
    return is_all_blank(text, length) ? E_EMPTY : E_INVCONV;
}

// Narrowing follows the 32-bit saturation: for i1 "300" gives 44, and for i2 "3000000000" becomes
// 2147483647 and then -1. Text without digits gives 0 and a count of 0.
template <class T>
void parse_integer(const char* text, uint32_t length, typename T::value* value, uint32_t* consumed, int base) {
    using V = typename T::value;
    char* end = nullptr;
    errno = 0;
    if constexpr (std::is_same_v<T, i1> || std::is_same_v<T, i2> || std::is_same_v<T, i4>) {
        *value = static_cast<V>(strtol32(text, &end, base));
    } else if constexpr (std::is_same_v<T, u1> || std::is_same_v<T, u2> || std::is_same_v<T, u4>) {
        *value = static_cast<V>(strtoul32(text, &end, base));
    } else {
        // i8 is read unsigned and reinterpreted, so "18446744073709551615" gives -1 and "-5" gives
        // -5. A tag without a branch, such as u8, stops compilation here.
        static_assert(std::is_same_v<T, i8>);
        *value = static_cast<V>(std::strtoull(text, &end, base));
    }
    if (consumed) *consumed = used(text, end);
}

// The header only declares the template, so other files can link just the tags instantiated here.
template void parse_integer<u1>(const char*, uint32_t, uint8_t*, uint32_t*, int);
template void parse_integer<i1>(const char*, uint32_t, int8_t*, uint32_t*, int);
template void parse_integer<u2>(const char*, uint32_t, uint16_t*, uint32_t*, int);
template void parse_integer<i2>(const char*, uint32_t, int16_t*, uint32_t*, int);
template void parse_integer<u4>(const char*, uint32_t, uint32_t*, uint32_t*, int);
template void parse_integer<i4>(const char*, uint32_t, int32_t*, uint32_t*, int);
template void parse_integer<i8>(const char*, uint32_t, int64_t*, uint32_t*, int);

int32_t text_to_double(const char* text, uint32_t length, double* value, uint32_t* consumed) {
    return text_to_real<double>(text, length, value, consumed);
}

int32_t text_to_float(const char* text, uint32_t length, float* value, uint32_t* consumed) {
    return text_to_real<float>(text, length, value, consumed);
}

void text_to_dcomplex(const char* text, uint32_t length, s_dcomplex* value, uint32_t* consumed) {
    text_to_pair<double>(text, length, &value->re, &value->im, consumed);
}

void text_to_complex(const char* text, uint32_t length, s_complex* value, uint32_t* consumed) {
    text_to_pair<float>(text, length, &value->re, &value->im, consumed);
}

// ---- STRING row of the conversion tables ----

template <class T>
void string_element_to_number(const void* string, void* element) {
    const auto* s = static_cast<const c_string<32>*>(string);
    const char* text = s->text();
    const uint32_t length = s->length();
    typename T::value v{};
    if constexpr (std::is_same_v<T, u8>)
        parse_ulong64(text, length, &v, nullptr, 10);
    else if constexpr (std::is_same_v<T, f4>)
        text_to_float(text, length, &v, nullptr);
    else if constexpr (std::is_same_v<T, f8>)
        text_to_double(text, length, &v, nullptr);
    else if constexpr (std::is_same_v<T, c4>)
        text_to_complex(text, length, &v, nullptr);
    else if constexpr (std::is_same_v<T, c8>)
        text_to_dcomplex(text, length, &v, nullptr);
    else
        parse_integer<T>(text, length, &v, nullptr, 10);
    // The bytewise copy asks no alignment of element.
    std::memcpy(element, &v, sizeof v);
}

#define TL_STRING_TO_NUMBER(tag) template void string_element_to_number<tag>(const void*, void*);
TL_NUMERIC_TAGS(TL_STRING_TO_NUMBER)
#undef TL_STRING_TO_NUMBER

}  // namespace tl
