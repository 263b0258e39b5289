#include "convert/field_parsers.h"

#include <cctype>
#include <cstring>
#include <type_traits>

#include "convert/conversion_error.h"
#include "convert/default_formats.h"
#include "convert/float_conversions.h"
#include "convert/number_to_text.h"
#include "convert/text_to_number.h"
#include "core/char_tables.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/int_text.h"

namespace tl {
namespace {

// Bases of the integer codes I, B, O, Z.
constexpr int integer_code_base[4] = {10, 2, 8, 16};

template <class V>
void store(void* target, V v) {
    std::memcpy(target, &v, sizeof v);
}

c_string<32>& string_target(void* target) { return *static_cast<c_string<32>*>(target); }

// The reader of the integer codes skips white space as the C library does; then a sign may follow.
bool has_minus_sign(const char* field) {
    while (std::isspace(static_cast<unsigned char>(*field))) ++field;
    return *field == '-';
}

// Stores the value u read by I (decimal) or B, O, Z. Returns true when the read's overflow is
// tolerated: the element holds its fixed value and the field counts as read. Elsewhere the
// low bits are stored and an overflow stays a failed read.
template <class T>
bool store_integer_read(void* target, uint64_t u, int32_t status, bool decimal, bool minus) {
    const bool overflow = status == E_TOOBIG;
    if constexpr (std::is_same_v<T, i8>) {
        if (decimal && (overflow || (!minus && u > uint64_t(INT64_MAX))))
            store<int64_t>(target, INT64_MAX);
        else
            store(target, static_cast<int64_t>(u));  // B, O, Z overflow: all bits set
        return overflow;
    } else if constexpr (std::is_same_v<T, u8>) {
        store(target, u);  // 2^64 - 1 on overflow
        return overflow;
    } else if constexpr (is_real_tag<T>) {
        using V = typename T::value;
        if (decimal && overflow) {
            store(target, std::is_same_v<T, f4> ? V(2147483648.0) : V(2147483647.0));
            return true;
        }
        store(target, static_cast<V>(static_cast<int32_t>(static_cast<uint32_t>(u))));
        return false;
    } else if constexpr (is_string_tag<T>) {
        if (decimal) {
            const int64_t v = static_cast<int64_t>(u);
            format_element<i8>(&v, string_target(target), default_format_items[LONG64]);
        } else {
            format_element<u8>(&u, string_target(target), default_format_items[ULONG64]);
        }
        return false;
    } else {
        store(target, static_cast<typename T::value>(u));  // the low bits
        return false;
    }
}

// Stores a value read by F (R = f4) or D, E, G (R = f8).
template <class T, class R>
void store_real_read(void* target, typename R::value x) {
    if constexpr (is_string_tag<T>)
        format_element<R>(&x, string_target(target), default_format_items[R::code]);
    else if constexpr (std::is_same_v<T, R>)
        store(target, x);
    else
        store(target, convert_from_wide<R, T>(x));  // the element rules of floating sources
}

// Code A: the target type's own reading; never a failure.
template <class T>
void store_text_read(void* target, const char* field, uint32_t length, const s_format_item& item) {
    using V = typename T::value;
    if constexpr (is_string_tag<T>) {
        c_string<32>& s = string_target(target);
        s.assign(field, length);
        if (item.width > 0 && uint32_t(item.width) > length) s.append_fill(uint32_t(item.width) - length, ' ');
    } else {
        V v{};
        if constexpr (std::is_same_v<T, u8>)
            parse_ulong64(field, length, &v, nullptr, 10);
        else if constexpr (std::is_same_v<T, f4>)
            text_to_float(field, length, &v, nullptr);
        else if constexpr (std::is_same_v<T, f8>)
            text_to_double(field, length, &v, nullptr);
        else
            parse_integer<T>(field, length, &v, nullptr, 10);
        store(target, v);
    }
}

// IO_INVCONV with "'", the field, "' => " and the type name, cut at 255 characters.
[[noreturn]] void raise_field_error(const char* field, uint32_t length, int32_t type) {
    char text[error_text_capacity];
    size_t n = 0;
    auto put = [&](const char* p, size_t count) {
        const size_t room = error_text_capacity - 1 - n;
        if (count > room) count = room;
        std::memcpy(text + n, p, count);
        n += count;
    };
    put("'", 1);
    put(field, length);
    put("' => ", 5);
    const char* name = conversion_type_name(type);
    put(name, std::strlen(name));
    c_error record;
    make_conversion_error(record, text, n);
    throw record;
}

}  // namespace

template <class T>
void read_field(const char* field, uint32_t length, void* target, const s_format_item& item, uint32_t* consumed) {
    if (item.code < FMT_I || item.code > FMT_A) raise_error(E_INTERN);
    uint32_t used = 0;
    int32_t status = 0;
    switch (item.code) {
    case FMT_I:
    case FMT_B:
    case FMT_O:
    case FMT_Z: {
        uint64_t u = 0;
        status = parse_ulong64(field, length, &u, &used, integer_code_base[item.code]);
        if (store_integer_read<T>(target, u, status, item.code == FMT_I, has_minus_sign(field))) status = 0;
        break;
    }
    case FMT_F: {
        float x = 0;
        status = text_to_float(field, length, &x, &used);
        store_real_read<T, f4>(target, x);
        break;
    }
    case FMT_A:
        store_text_read<T>(target, field, length, item);
        used = length;
        break;
    default: {  // D, E, G
        double x = 0;
        status = text_to_double(field, length, &x, &used);
        store_real_read<T, f8>(target, x);
        break;
    }
    }
    if (item.width > 0) used = length;  // a field of fixed width is used up
    *consumed = used;
    if (status != 0 && !is_all_blank(field, length)) raise_field_error(field, length, T::code);
}

#define TL_READ_FIELD(tag) \
    template void read_field<tag>(const char*, uint32_t, void*, const s_format_item&, uint32_t*);
TL_READ_FIELD(u1)
TL_READ_FIELD(i1)
TL_READ_FIELD(u2)
TL_READ_FIELD(i2)
TL_READ_FIELD(u4)
TL_READ_FIELD(i4)
TL_READ_FIELD(f4)
TL_READ_FIELD(f8)
TL_READ_FIELD(u8)
TL_READ_FIELD(i8)
TL_READ_FIELD(str)
#undef TL_READ_FIELD

}  // namespace tl
