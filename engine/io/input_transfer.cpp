#include "io/input_transfer.h"

#include <cstring>
#include <type_traits>

#include "convert/conversion_error.h"
#include "convert/default_formats.h"
#include "convert/elem_types.h"
#include "convert/field_parsers.h"
#include "convert/text_to_number.h"
#include "convert/truth_values.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/error.h"
#include "core/int_text.h"
#include "io/plain_real_text.h"
#include "io/unit_stream.h"

namespace tl {
namespace {

// IO_INVCONV "STRING => num, " followed by the rest of the line from the field's start.
[[noreturn]] void raise_free_field_error(const char* text, int64_t left) {
    static constexpr char prefix[] = "STRING => num, ";
    char message[error_text_capacity];
    size_t n = sizeof prefix - 1;
    std::memcpy(message, prefix, n);
    size_t k = left > 0 ? size_t(left) : 0;
    if (k > error_text_capacity - 1 - n) k = error_text_capacity - 1 - n;
    std::memcpy(message + n, text, k);
    n += k;
    c_error record;
    make_conversion_error(record, message, n);
    throw record;
}

// Past the characters a number used, then past the rest of its token (12abc reads as 12).
void finish_numeric_field(file_unit& u, uint32_t used) {
    unit_advance(u, int64_t(used));
    unit_skip_token(u);
}

template <class T>
void read_free_integer(file_unit& u, void* element) {
    using V = typename T::value;
    const char* text = nullptr;
    const int64_t left = unit_next_field(u, text, true);
    uint32_t used = 0;
    V value{};
    // The C library's readers of 32-bit unsigned, 32-bit signed and 64-bit unsigned numbers,
    // cut to the element's width.
    if constexpr (std::is_same_v<T, u8> || std::is_same_v<T, i8>) {
        int64_t wide = 0;
        parse_integer<i8>(text, uint32_t(left), &wide, &used, 10);
        value = static_cast<V>(wide);
    } else if constexpr (std::is_signed_v<V>) {
        int32_t wide = 0;
        parse_integer<i4>(text, uint32_t(left), &wide, &used, 10);
        value = static_cast<V>(wide);
    } else {
        uint32_t wide = 0;
        parse_integer<u4>(text, uint32_t(left), &wide, &used, 10);
        value = static_cast<V>(wide);
    }
    if (used == 0) {
        if (!is_all_blank(text, size_t(left))) raise_free_field_error(text, left);
        return;  // a blank field leaves the element as it was
    }
    std::memcpy(element, &value, sizeof value);
    finish_numeric_field(u, used);
}

template <class T>
void read_free_real(file_unit& u, void* element) {
    using V = typename T::value;
    const char* text = nullptr;
    const int64_t left = unit_next_field(u, text, true);
    uint32_t used = 0;
    V value{};
    int32_t status = 0;
    if (read_plain_real(text, left, &value, &used)) {
        std::memcpy(element, &value, sizeof value);
        finish_numeric_field(u, used);
        return;
    }
    if constexpr (std::is_same_v<T, f4>)
        status = text_to_float(text, uint32_t(left), &value, &used);
    else
        status = text_to_double(text, uint32_t(left), &value, &used);
    if (status == E_INVCONV) raise_free_field_error(text, left);
    if (status != 0) return;
    std::memcpy(element, &value, sizeof value);
    finish_numeric_field(u, used);
}

// "(re[,] im)", "(re)" or a single number; a part that cannot be read or a missing ")" is an
// error once what was read has been stored.
template <class T>
void read_free_complex(file_unit& u, void* element) {
    using V = typename T::value;
    const char* text = nullptr;
    const int64_t left = unit_next_field(u, text, true);
    V value{};
    uint32_t used = 0;
    if constexpr (std::is_same_v<T, c4>)
        text_to_complex(text, uint32_t(left), &value, &used);
    else
        text_to_dcomplex(text, uint32_t(left), &value, &used);
    std::memcpy(element, &value, sizeof value);
    if (is_all_blank(text, size_t(left))) return;
    uint32_t start = 0;
    while (start < uint32_t(left) && char_is_space(static_cast<unsigned char>(text[start]))) ++start;
    const bool parenthesised = text[start] == '(';
    const bool complete = parenthesised ? used > start + 1 && text[used - 1] == ')' : used > start;
    if (!complete) raise_free_field_error(text, left);
    finish_numeric_field(u, used);
}

// The rest of the current line, leading separators included; the next field starts afresh.
void read_free_string(file_unit& u, void* element) {
    const char* text = nullptr;
    const int64_t left = unit_next_field(u, text, false);
    static_cast<c_string<32>*>(element)->assign(text, uint32_t(left));
    unit_drop_line(u);
}

using free_reader = void (*)(file_unit&, void*);

// Indexed by type code BYTE .. STRING.
constexpr free_reader free_readers[basic_type_count] = {
    read_free_integer<u1>,  read_free_integer<i1>,  read_free_integer<u2>, read_free_integer<i2>,
    read_free_integer<u4>,  read_free_integer<i4>,  read_free_real<f4>,    read_free_real<f8>,
    read_free_integer<u8>,  read_free_integer<i8>,  read_free_complex<c4>, read_free_complex<c8>,
    read_free_string,
};

using field_reader = void (*)(const char*, uint32_t, void*, const s_format_item&, uint32_t*);

// Complex numbers are not read under a format.
constexpr field_reader field_readers[basic_type_count] = {
    read_field<u1>, read_field<i1>, read_field<u2>, read_field<i2>, read_field<u4>, read_field<i4>, read_field<f4>,
    read_field<f8>, read_field<u8>, read_field<i8>, nullptr,        nullptr,        read_field<str>,
};

// The field at the cursor cut to width characters (the character after it set aside and put
// back on every path), read by the item's parser; the cursor then moves past the whole field.
void read_formatted_field(file_unit& u, int32_t type, void* element, const s_format_item& item) {
    const int32_t width = effective_width(item, type);
    int64_t available = 0;
    if (type == STRING && u.chars_left == 0) {
        static_cast<c_string<32>*>(element)->clear();  // the line is used up: no new line is read
        return;
    }
    const char* text = nullptr;
    available = unit_next_field(u, text, false);
    if (type != STRING && available < 1) raise_unit_error(IO_READ, u);
    char* field = u.line.text() + u.input_pos;
    uint32_t length = uint32_t(available);
    const bool cut = width > 0 && int64_t(width) < available;
    char kept = 0;
    if (cut) {
        length = uint32_t(width);
        kept = field[length];
        field[length] = 0;
    }
    uint32_t used = 0;
    try {
        field_readers[type](field, length, element, item, &used);
    } catch (...) {
        if (cut) field[length] = kept;
        throw;
    }
    if (cut) field[length] = kept;
    int64_t advance = used;
    if (advance < width) advance = width < available ? width : available;
    unit_advance(u, advance);
}

// Heap handles have no text form to read.
void check_readable_type(int32_t type, int32_t position) {
    if (type == POINTER) raise_error_arg(E_NOPTR, position);
    if (type == OBJREF) raise_error_arg(E_NOOBJ, position);
    if (type < 0 || type >= basic_type_count) raise_error_text(E_INTERN, "element type not readable");
}

// Moves the cursor of the current line to column pos (IO_READ past its end); reads a line
// first when none is held.
void move_cursor(file_unit& u, int64_t pos) {
    if (u.chars_left < 0) {
        const char* text = nullptr;
        unit_next_field(u, text, false);
    }
    if (pos < 0) pos = 0;
    const int64_t length = u.input_pos + u.chars_left;
    if (pos > length) raise_error(IO_READ);
    u.input_pos = pos;
    u.chars_left = length - pos;
}

}  // namespace

void unit_drop_line(file_unit& u) {
    u.line.clear();
    u.input_pos = 0;
    u.chars_left = -1;
}

s_format_item& format_next_input_item(s_format& format, file_unit& u) {
    for (;;) {
        s_format_item* item = format.next_item(false);
        if (format.reverted) unit_drop_line(u);
        if (!item) raise_error(E_INFFMT);
        switch (item->code) {
        case FMT_SLASH:
            unit_drop_line(u);
            break;
        case FMT_T:
            move_cursor(u, item->width);
            break;
        case FMT_TLR:
        case FMT_X:
            if (u.chars_left < 0) move_cursor(u, 0);
            move_cursor(u, u.input_pos + item->width);
            break;
        default:
            if (item->code <= FMT_A) return *item;
            break;  // texts, ":", "$" and groups are passed over
        }
    }
}

void read_values(file_unit& u, int32_t count, c_data* const* variables, s_format* format,
                 int32_t first_position) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.xdr || u.rawio) raise_unit_error(IO_INVOP, u);
    unit_drop_line(u);
    if (format) format->require_items();
    for (int32_t v = 0; v < count; ++v) {
        c_data_walker walker(variables[v]);
        s_walk_output out;
        try {
            for (;;) {
                walker.next(out);
                if (out.data && out.count > 0) {
                    const int32_t type = out.type;
                    check_readable_type(type, first_position + v);
                    const int64_t size = type_size(type);
                    auto* data = static_cast<uint8_t*>(out.data);
                    for (int64_t i = 0; i < out.count; ++i) {
                        void* element = data + i * size;
                        if (format) {
                            if (!field_readers[type]) raise_error_text(E_INTERN, "complex element under a format");
                            read_formatted_field(u, type, element, format_next_input_item(*format, u));
                        } else {
                            free_readers[type](u, element);
                        }
                        ++u.transfer_count;
                    }
                }
                if (out.is_done()) break;
            }
        } catch (...) {
            out.release();
            settle_boolean_elements(*variables[v]);
            throw;
        }
        out.release();
        settle_boolean_elements(*variables[v]);
    }
}

}  // namespace tl
