// A quick reader for the common shape of a number in a text field: [sign] digits [. digits]
// [e|E [sign] digits], ending at the field's end or before a blank or comma. It gives the value
// the C library's correctly rounded conversion gives, through std::from_chars; any other text
// (hex forms, D exponents, INF/NAN words, a range error, a token running into letters) is left to
// the full conversion.
#pragma once

#include <charconv>
#include <cstdint>

namespace tl {

template <class V>
bool read_plain_real(const char* text, int64_t left, V* value, uint32_t* used) {
    const char* const end = text + left;
    const char* p = text;
    const bool plus = p < end && *p == '+';
    if (plus || (p < end && *p == '-')) ++p;
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* const digits = p;
    while (p < end && is_digit(*p)) ++p;
    bool any = p > digits;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        while (p < end && is_digit(*p)) ++p;
        any = any || p > fraction;
    }
    if (!any) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* const exponent = p;
        while (p < end && is_digit(*p)) ++p;
        if (p == exponent) return false;
    }
    if (p < end && *p != ' ' && *p != '\t' && *p != ',' && *p != '\0') return false;
    V v{};
    const std::from_chars_result r = std::from_chars(plus ? text + 1 : text, p, v, std::chars_format::general);
    if (r.ec != std::errc{} || r.ptr != p) return false;
    *value = v;
    *used = uint32_t(p - text);
    return true;
}

}  // namespace tl
