/*
 * Fills the IO_INVCONV record and throws it by value for a refused pair, with both type names
 * looked up in type_table.
 */
#include "convert/conversion_error.h"

#include <cstring>

#include "core/type_table.h"

namespace tl {

void make_conversion_error(c_error& record, const char* text, size_t length) {
    record.code = IO_INVCONV;
    record.arg_flags = ERROR_ARG_TEXT;
    record.arg_index = 0;
    record.cell = nullptr;
    record.number = 0;
    copy_error_text(text, length, record.text);
}

const char* conversion_type_name(int32_t type) {
    // The range test comes first, so a negative or too large code never indexes the table.
    return type >= 0 && type < type_table_size ? type_table[type].name : type_table[UNDEFINED].name;
}

void raise_refused_conversion(int32_t from, int32_t to) {
    // Type names are at most 9 characters, so the text always fits.
    char text[32];
    const char* a = conversion_type_name(from);
    const char* b = conversion_type_name(to);
    const size_t la = std::strlen(a), lb = std::strlen(b);
    std::memcpy(text, a, la);
    std::memcpy(text + la, " -> ", 4);
    // No terminating null is written; the length is passed along, at most 9 + 4 + 9 = 22.
    std::memcpy(text + la + 4, b, lb);
    c_error record;
    make_conversion_error(record, text, la + 4 + lb);
    throw record;
}

}  // namespace tl
