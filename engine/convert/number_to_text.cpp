/*
 * Formats elements and scalars as text along two paths. format_element sends an element to the
 * string, complex or numeric formatter; complex parts, and strings read as numbers, come back
 * through it as plain numeric elements, so the field rules for numbers are applied in one place,
 * format_numeric. scalar_to_text takes no format item and gives plain decimal integers or %g
 * reals, in strings the caller has to release. Both paths share integer_digits for integers and
 * print_double for finite reals.
 */
#include "convert/number_to_text.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "convert/default_formats.h"
#include "convert/float_conversions.h"
#include "convert/float_to_int.h"
#include "convert/int_conversions.h"
#include "convert/printf_engine.h"
#include "convert/string_conversions.h"
#include "convert/text_to_number.h"
#include "core/error.h"
#include "core/memory.h"

namespace tl {
namespace {

// Lower case only; upper-case output is made afterwards by to_upper. Sixteen digits limit the base
// to 16.
constexpr char digit_chars[] = "0123456789abcdef";

// The unsigned tag of a numeric integer tag's width.
template <class T>
struct unsigned_tag_of;
// Binary, octal and hexadecimal show a negative integer as the bits of its own width. Going
// through the unsigned type of equal size keeps the sign from being extended: INT -1 gives ffff
// and LONG -1 gives ffffffff.
template <> struct unsigned_tag_of<u1> { using type = u1; };
template <> struct unsigned_tag_of<i1> { using type = u1; };
template <> struct unsigned_tag_of<u2> { using type = u2; };
template <> struct unsigned_tag_of<i2> { using type = u2; };
template <> struct unsigned_tag_of<u4> { using type = u4; };
template <> struct unsigned_tag_of<i4> { using type = u4; };
template <> struct unsigned_tag_of<u8> { using type = u8; };
template <> struct unsigned_tag_of<i8> { using type = u8; };

// A string owned by one call, released however the call ends.
struct s_scratch_string {
    // The string is freed only by an explicit release(), which the destructor supplies when a
    // formatter raises halfway.
    c_string<32> s;
    s_scratch_string() = default;
    s_scratch_string(const s_scratch_string&) = delete;
    s_scratch_string& operator=(const s_scratch_string&) = delete;
    ~s_scratch_string() { s.release(); }
};

// A counted block owned by one call.
struct s_scratch_block {
    char* p;
    explicit s_scratch_block(size_t bytes) : p(static_cast<char*>(mem_alloc_bytes(bytes))) {}
    s_scratch_block(const s_scratch_block&) = delete;
    s_scratch_block& operator=(const s_scratch_block&) = delete;
    ~s_scratch_block() { mem_free(p); }
};

// Integers of up to 32 bits are exact in a double. A 64-bit integer beyond 2^53 may lose its low
// digits, which then shows under F, D, E and G.
template <class T>
double element_as_double(typename T::value v) {
    if constexpr (std::is_same_v<T, f8>)
        return v;
    else if constexpr (is_narrow_int_tag<T>)
        return convert_from_int<T, f8>(v);
    else
        return convert_from_wide<T, f8>(v);
}

// Prints x by a one-conversion format into target, however long the text gets.
template <uint32_t N>
void print_double(double x, const s_printf_fmt& format, c_string<N>& target) {
    char local[512];
    // The result is the full text length even when local is too small. A length of 511 still fits
    // with its terminator; from 512 on, the same conversion is repeated into a block of exactly
    // the needed size. A value near 1e308 with 300 decimals takes that second route.
    const int n = printf_engine_double(local, sizeof local, format.c_str(), x);
    if (n < 0) raise_error(E_INTERN);
    if (static_cast<size_t>(n) < sizeof local) {
        target.assign(local, static_cast<uint32_t>(n));
        return;
    }
    s_scratch_block big(static_cast<size_t>(n) + 1);
    printf_engine_double(big.p, static_cast<size_t>(n) + 1, format.c_str(), x);
    target.assign(big.p, static_cast<uint32_t>(n));
}

bool starts_with_sign(const c_string<32>& t) {
    return t.length() > 0 && (t.text()[0] == '+' || t.text()[0] == '-');
}

// The field: unchanged for width 0, asterisks when too long, padded when short.
void finish_field(c_string<32>& target, const s_format_item& item, int32_t width, bool sign) {
    // Runs after signs and leading zeros are in place, so both count towards the width: -00042 in
    // width 5 becomes five asterisks. The sign argument tells pad whether the text begins with +
    // or -.
    if (width <= 0) return;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t length = target.length();
    if (length > w)
        target.assign_fill('*', w);
    else if (length < w)
        item.pad(w - length, sign, target);
}

// Code A after the text is made: cut or pad to the item's own width, sign flag clear.
void fit_text_width(c_string<32>& target, const s_format_item& item) {
    // Text that is too long loses its tail instead of turning into asterisks: hello in width 3
    // gives hel. The width is the item's own, not the effective width used for numbers, so without
    // one the text stays as it is.
    if (item.width <= 0) return;
    const uint32_t w = static_cast<uint32_t>(item.width);
    const uint32_t length = target.length();
    if (length > w)
        target.set_length(w);
    else if (length < w)
        item.pad(w - length, false, target);
}

// Leading zeros up to the item's minimum digit count, between sign and digits.
void insert_min_digits(c_string<32>& target, const s_format_item& item, uint32_t sign_chars) {
    // The sign does not count as a digit: -42 with a minimum of 5 has two digits written, so three
    // zeros go in at position 1 and give -00042.
    const uint32_t written = target.length() - sign_chars;
    if (item.digits > 0 && static_cast<uint32_t>(item.digits) > written)
        target.insert_fill(sign_chars, static_cast<uint32_t>(item.digits) - written, '0');
}

template <class T>
void format_integer_code(typename T::value v, c_string<32>& target, const s_format_item& item, bool plus_allowed) {
    char buffer[integer_digits_buffer];
    // count goes in as the buffer size and comes back as the text length; the digits start at
    // first, not at buffer.
    uint32_t count = sizeof buffer;
    const char* first = integer_digits<T>(buffer, count, v, 10);
    const bool negative = first[0] == '-';
    if (!negative && item.plus && plus_allowed) {
        target.assign("+", 1);
        target.append(first, count);
    } else {
        target.assign(first, count);
    }
    insert_min_digits(target, item, starts_with_sign(target) ? 1 : 0);
}

int32_t base_of(const s_format_item& item) {
    // A base from 2 to 16 in the item overrides the one implied by the code; any other value falls
    // back to 2, 8 or 16.
    if (item.base >= 2 && item.base <= 16) return item.base;
    return item.code == FMT_B ? 2 : item.code == FMT_O ? 8 : 16;
}

template <class T>
void format_real_code(double x, c_string<32>& target, const s_format_item& item, int32_t w) {
    using R = std::conditional_t<std::is_same_v<T, f4>, f4, f8>;
    const int32_t full_precision = std::is_same_v<T, f4> ? 7 : 16;
    // NaN and infinity are finished here without a conversion format; the caller still fits them
    // to the field. Only FLOAT uses the short infinity names, since R is f8 for every other type.
    if (nonfinite_text<R>(static_cast<typename R::value>(x), target, item.plus) == 0) return;
    s_printf_fmt format;
    format.put('%');
    // With a width, G gets a precision and the # flag, which keeps the decimal point and trailing
    // zeros. With width 0 it is a bare %g, six significant digits, and item.digits is not
    // consulted.
    if (item.code == FMT_G) {
        if (w != 0) {
            format.put('#');
            if (item.plus) format.put('+');
            format.put('.');
            format.put_number(item.digits >= 0 ? item.digits : full_precision);
        } else if (item.plus) {
            format.put('+');
        }
        format.put(item.upper ? 'G' : 'g');
    } else {
        // F and D share the f conversion. A missing digit count means 6 decimals when the width is
        // 0, else the full precision of 7 or 16; with digits 2 the format is %#.2f and 2.5 prints
        // as 2.50.
        format.put('#');
        if (item.plus) format.put('+');
        format.put('.');
        format.put_number(item.digits >= 0 ? item.digits : (w == 0 ? 6 : full_precision));
        if (item.code == FMT_E)
            format.put(item.upper ? 'E' : 'e');
        else
            format.put('f');
    }
    print_double(x, format, target);
}

template <class T>
void format_numeric(const void* element, c_string<32>& target, const s_format_item& item) {
    using V = typename T::value;
    // The switch below sends every code it does not list to the real formatter, so codes outside
    // the known range have to be stopped first.
    if (item.code < 0 || item.code > FMT_A) raise_error(E_INTERN);
    V v;
    std::memcpy(&v, element, sizeof v);
    const int32_t w = effective_width(item, T::code);
    bool sign = false;
    switch (item.code) {
    // Reals become 64-bit integers through trunc64 first. The plus flag has no effect on ULONG and
    // ULONG64, though it does on the narrower unsigned types.
    case FMT_I:
        if constexpr (is_real_tag<T>)
            format_integer_code<i8>(trunc64(v), target, item, true);
        else
            format_integer_code<T>(v, target, item, !std::is_same_v<T, u4> && !std::is_same_v<T, u8>);
        sign = starts_with_sign(target);
        break;
    case FMT_B:
    case FMT_O:
    case FMT_Z: {
        char buffer[integer_digits_buffer];
        uint32_t count = sizeof buffer;
        const char* first;
        if constexpr (is_real_tag<T>) {
            // A real has no integer width of its own, so its bits are shown at 64 bits: -1.0 in
            // hexadecimal gives sixteen f digits. Here sign stays false, as the text never carries
            // one.
            first = integer_digits<u8>(buffer, count, static_cast<uint64_t>(trunc64(v)), base_of(item));
        } else {
            using U = typename unsigned_tag_of<T>::type;
            first = integer_digits<U>(buffer, count, static_cast<typename U::value>(v), base_of(item));
        }
        target.assign(first, count);
        insert_min_digits(target, item, 0);
        if (item.upper) target.to_upper();
        break;
    }
    case FMT_A:
        // The type's default item makes the text, so the default items must not use code A
        // themselves or this call would never end. The return skips finish_field: under A a number
        // that is too long is cut, not starred.
        format_element<T>(element, target, default_format_items[T::code]);
        fit_text_width(target, item);
        return;
    default:  // F, D, E, G
        format_real_code<T>(element_as_double<T>(v), target, item, w);
        sign = starts_with_sign(target);
        break;
    }
    finish_field(target, item, w, sign);
}

// Complex: each part formatted on its own, width and stars per part.
template <class C>
void format_complex(const void* element, c_string<32>& target, const s_format_item& item) {
    using P = typename part_tag<C>::type;
    if (item.code < 0 || item.code > FMT_A) raise_error(E_INTERN);
    typename C::value v;
    std::memcpy(&v, element, sizeof v);
    // The parts are built apart because formatting replaces the whole target. With an effective
    // width of 6, each part takes 6 characters and the result 15, counting the parentheses and the
    // comma.
    s_scratch_string re, im;
    format_element<P>(&v.re, re.s, item);
    format_element<P>(&v.im, im.s, item);
    target.assign("(", 1);
    target.append(re.s.text(), re.s.length());
    target.push_char(',');
    target.append(im.s.text(), im.s.length());
    target.push_char(')');
}

void format_string(const void* element, c_string<32>& target, const s_format_item& item) {
    const auto* s = static_cast<const c_string<32>*>(element);
    switch (item.code) {
    case FMT_I:
    case FMT_B:
    case FMT_O:
    case FMT_Z: {
        // The text is read as a LONG and then formatted as one, so the LONG rules for width, sign
        // and 32-bit patterns apply. The item's base concerns only the output; the reading is
        // decimal.
        int32_t v = 0;
        parse_integer<i4>(s->text(), s->length(), &v, nullptr, 10);
        format_element<i4>(&v, target, item);
        return;
    }
    case FMT_F:
    case FMT_D:
    case FMT_E:
    case FMT_G: {
        double x = 0.0;
        // Text that cannot be read is formatted as 0 instead of raising an error.
        if (text_to_double(s->text(), s->length(), &x, nullptr) != 0) x = 0.0;
        format_element<f8>(&x, target, item);
        return;
    }
    case FMT_A:
        target.assign_string(*s);
        fit_text_width(target, item);
        return;
    default:
        raise_error(E_INTERN);
    }
}

template <class T>
void append_decimal(c_string<96>& out, typename T::value v) {
    char buffer[integer_digits_buffer];
    uint32_t count = sizeof buffer;
    const char* first = integer_digits<T>(buffer, count, v, 10);
    // Replaces whatever out held.
    out.assign(first, count);
}

template <class T>
c_string<96> integer_text(const void* element) {
    typename T::value v;
    std::memcpy(&v, element, sizeof v);
    c_string<96> out;
    append_decimal<T>(out, v);
    return out;
}

}  // namespace

template <class T>
void format_element(const void* element, c_string<32>& target, const s_format_item& item) {
    if constexpr (is_string_tag<T>)
        format_string(element, target, item);
    else if constexpr (is_complex_tag<T>)
        format_complex<T>(element, target, item);
    else
        format_numeric<T>(element, target, item);
}

// The template bodies live in this source file, so other files can link only to the instances
// listed here. A type code's tag that is not in the list fails at link time.
#define TL_FORMAT_ELEMENT(tag) template void format_element<tag>(const void*, c_string<32>&, const s_format_item&);
TL_NUMERIC_TAGS(TL_FORMAT_ELEMENT)
TL_FORMAT_ELEMENT(str)
#undef TL_FORMAT_ELEMENT

template <class R>
int nonfinite_text(typename R::value value, c_string<32>& target, bool plus) {
    // Returns 0 when a text was written and 1 for a finite value, with the target left untouched.
    static_assert(is_real_tag<R>);
    const bool single = std::is_same_v<R, f4>;
    // The sign of a NaN is taken from its sign bit, because a comparison such as value < 0 is
    // false for every NaN.
    if (std::isnan(value)) {
        target.assign_cstr(std::signbit(value) ? "-NaN" : plus ? "+NaN" : "NaN");
        return 0;
    }
    if (std::isinf(value)) {
        if (value < 0)
            target.assign_cstr(single ? "-Inf" : "-Infinity");
        else if (plus)
            target.assign_cstr(single ? "+Inf" : "+Infinity");
        else
            target.assign_cstr(single ? "Inf" : "Infinity");
        return 0;
    }
    return 1;
}

template int nonfinite_text<f4>(float, c_string<32>&, bool);
template int nonfinite_text<f8>(double, c_string<32>&, bool);

// Writes backwards from the end of the buffer and returns a pointer to the first character,
// without a terminator. There is no bounds check: base 2 needs up to 64 places, plus one for the
// minus sign of a signed type. The base must be from 2 to 16.
template <class T>
char* integer_digits(char* buffer, uint32_t& count, typename T::value value, int base) {
    static_assert(is_integer_tag<T>);
    using V = typename T::value;
    using U = std::make_unsigned_t<V>;
    const bool negative = std::is_signed_v<V> && value < 0;
    // The magnitude in unsigned arithmetic: also right for the most negative value.
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(value))
                                  : static_cast<uint64_t>(static_cast<U>(value));
    const uint64_t b = static_cast<uint64_t>(base);
    char* p = buffer + count;
    // The test at the end lets zero produce one digit.
    do {
        *--p = digit_chars[magnitude % b];
        magnitude /= b;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    // The old count still marks the end of the buffer on the right-hand side, so p must be
    // measured before count is replaced.
    count = static_cast<uint32_t>(buffer + count - p);
    return p;
}

#define TL_INTEGER_DIGITS(tag) template char* integer_digits<tag>(char*, uint32_t&, tag::value, int);
TL_INTEGER_DIGITS(u1)
TL_INTEGER_DIGITS(i1)
TL_INTEGER_DIGITS(u2)
TL_INTEGER_DIGITS(i2)
TL_INTEGER_DIGITS(u4)
TL_INTEGER_DIGITS(i4)
TL_INTEGER_DIGITS(u8)
TL_INTEGER_DIGITS(i8)
#undef TL_INTEGER_DIGITS

c_string<96> double_to_text_g(double value) {
    s_printf_fmt format;
    format.put('%');
    format.put('g');
    c_string<96> out;
    // A local c_string is enough here, since target is assigned only after the conversion has
    // succeeded.
    print_double(value, format, out);
    return out;
}

template <class C>
c_string<96> complex_to_text_g(const typename C::value& value) {
    struct s_owned {
        c_string<96> s;
        ~s_owned() { s.release(); }
    };
    // The owners free both parts on every way out, also when building the joined text raises. The
    // parts have no padding: (1, 2.5) gives (1,2.5).
    s_owned re{double_to_text_g(value.re)};
    s_owned im{double_to_text_g(value.im)};
    s_owned out{};
    out.s.assign("(", 1);
    out.s.append(re.s.text(), re.s.length());
    out.s.push_char(',');
    out.s.append(im.s.text(), im.s.length());
    out.s.push_char(')');
    c_string<96> result = out.s;  // the bytes move to the caller
    // Copying the string object leaves both objects referring to the same bytes; without this
    // reset the destructor would release what result still uses.
    out.s = c_string<96>{};
    return result;
}

template c_string<96> complex_to_text_g<c4>(const s_complex&);
template c_string<96> complex_to_text_g<c8>(const s_dcomplex&);

// The element is copied out by its type code, so it may be unaligned but must hold a value of that
// type. Reals get six significant digits: 1234567.0 gives 1.23457e+06. STRING and the other
// non-numeric codes raise E_INTERN.
c_string<96> scalar_to_text(int type_code, const void* element) {
    switch (type_code) {
    case BYTE: return integer_text<u1>(element);
    case SBYTE: return integer_text<i1>(element);
    case UINT: return integer_text<u2>(element);
    case INT: return integer_text<i2>(element);
    case ULONG: return integer_text<u4>(element);
    case LONG: return integer_text<i4>(element);
    case ULONG64: return integer_text<u8>(element);
    case LONG64: return integer_text<i8>(element);
    case FLOAT: {
        float v;
        std::memcpy(&v, element, sizeof v);
        return double_to_text_g(v);
    }
    case DOUBLE: {
        double v;
        std::memcpy(&v, element, sizeof v);
        return double_to_text_g(v);
    }
    case COMPLEX: {
        s_complex v;
        std::memcpy(&v, element, sizeof v);
        return complex_to_text_g<c4>(v);
    }
    case DCOMPLEX: {
        s_dcomplex v;
        std::memcpy(&v, element, sizeof v);
        return complex_to_text_g<c8>(v);
    }
    default: raise_error(E_INTERN);
    }
}

// ---- STRING column of the conversion tables ----

template <class F>
void number_element_to_string(const void* element, void* string) {
    // The untyped target must be a live c_string<32>, since its old content is replaced. The
    // default items are indexed by type code and have to stay in that order.
    format_element<F>(element, *static_cast<c_string<32>*>(string), default_format_items[F::code]);
}

#define TL_NUMBER_TO_STRING(tag) template void number_element_to_string<tag>(const void*, void*);
TL_NUMERIC_TAGS(TL_NUMBER_TO_STRING)
#undef TL_NUMBER_TO_STRING

void string_element_assign(const void* source, void* target) {
    if (source == target) return;
    static_cast<c_string<32>*>(target)->assign_string(*static_cast<const c_string<32>*>(source));
}

}  // namespace tl
