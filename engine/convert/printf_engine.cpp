#include "convert/printf_engine.h"

#include <cstdio>
#include <cstring>
#include <locale.h>

#include "core/memory.h"

namespace tl {
namespace {

// The text always has a '.' point, whatever locale the thread or process has set.
locale_t c_numeric_locale() {
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return c_locale;
}

// Restores the thread's locale however the call ends.
struct s_locale_scope {
    locale_t previous;
    explicit s_locale_scope(locale_t l) : previous(l != locale_t(0) ? uselocale(l) : locale_t(0)) {}
    s_locale_scope(const s_locale_scope&) = delete;
    s_locale_scope& operator=(const s_locale_scope&) = delete;
    ~s_locale_scope() {
        if (previous != locale_t(0)) uselocale(previous);
    }
};

struct s_block {
    char* p;
    explicit s_block(size_t bytes) : p(static_cast<char*>(mem_alloc_bytes(bytes))) {}
    s_block(const s_block&) = delete;
    s_block& operator=(const s_block&) = delete;
    ~s_block() { mem_free(p); }
};

// The parts of a format's one conversion that the %#g repair needs.
struct s_conversion {
    const char* precision_at = nullptr;  // the '.' or, without one, the conversion letter
    const char* letter_at = nullptr;
    int precision = 6;
    bool alternate = false;
};

bool parse_conversion(const char* format, s_conversion& c) {
    const char* p = std::strchr(format, '%');
    if (!p) return false;
    for (++p; *p && std::strchr("-+ #0", *p); ++p)
        if (*p == '#') c.alternate = true;
    while (*p >= '0' && *p <= '9') ++p;
    c.precision_at = p;
    if (*p == '.') {
        c.precision = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) c.precision = c.precision * 10 + (*p - '0');
    }
    c.letter_at = p;
    return *p != 0;
}

// With '#', style e of %g shows all its significant digits; fewer mean the digits were lost.
bool lost_digits(const char* text, size_t length, int significant, char exponent_letter) {
    const char* e = static_cast<const char*>(std::memchr(text, exponent_letter, length));
    if (!e) return false;
    const char* p = text;
    while (p < e && (*p < '1' || *p > '9')) ++p;  // the first digit of style e is never 0
    int digits = 0;
    for (; p < e; ++p)
        if (*p >= '0' && *p <= '9') ++digits;
    return digits < significant;
}

// glibc's %#g drops the trailing zeros when rounding carries the value into style e (999.6 by
// %#.3g gives "1.e+03", not "1.00e+03"). Such a value is then exactly a power of ten, so style e
// with the precision less one writes it as C requires.
int repair_alternate_g(char* buffer, size_t size, const char* format, double value, int n, const s_conversion& c) {
    const int significant = c.precision > 0 ? c.precision : 1;
    const char exponent_letter = *c.letter_at == 'G' ? 'E' : 'e';
    if (static_cast<size_t>(n) < size) {
        if (!lost_digits(buffer, static_cast<size_t>(n), significant, exponent_letter)) return n;
    } else {
        s_block full(static_cast<size_t>(n) + 1);
        std::snprintf(full.p, static_cast<size_t>(n) + 1, format, value);
        if (!lost_digits(full.p, static_cast<size_t>(n), significant, exponent_letter)) return n;
    }
    // The same format with ".P-1" and e or E in place of the precision and g or G.
    const size_t head = static_cast<size_t>(c.precision_at - format);
    const size_t tail = std::strlen(c.letter_at + 1);
    s_block e_format(head + tail + 16);
    std::memcpy(e_format.p, format, head);
    const int extra = std::snprintf(e_format.p + head, 14, ".%d%c", significant - 1, exponent_letter);
    std::memcpy(e_format.p + head + static_cast<size_t>(extra), c.letter_at + 1, tail + 1);
    return std::snprintf(buffer, size, e_format.p, value);
}

}  // namespace

// The C library's printf rounds the exact binary value, as the formats require. trio's floating
// conversions are not exact (near powers of ten an extra digit or a mantissa below 1, with the
// invalid-operation flag raised; ties and digits beyond the 17th wrong) and several times
// slower, so doubles do not go through them.
int printf_engine_double(char* buffer, size_t size, const char* format, double value) {
    const s_locale_scope scope(c_numeric_locale());
    const int n = std::snprintf(buffer, size, format, value);
    s_conversion c;
    if (n <= 0 || !parse_conversion(format, c) || !c.alternate || (*c.letter_at != 'g' && *c.letter_at != 'G'))
        return n;
    return repair_alternate_g(buffer, size, format, value, n, c);
}

}  // namespace tl
