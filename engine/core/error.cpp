#include "error.h"

#include "char_tables.h"
#include "data_cell.h"
#include "memory.h"
#include "type_table.h"

#include <cstring>
#include <string>

namespace tl {

const s_error_entry error_table[error_table_size] = {
#define TL_ERROR(code, name, format) {#name, format},
#include "error_table.def"
#undef TL_ERROR
};

#define TL_ERROR(code, name, format) static_assert(code >= 0 && code < error_table_size);
#include "error_table.def"
#undef TL_ERROR

size_t copy_error_text(const char* text, size_t length, char* buffer) {
    size_t n = length < error_text_capacity - 1 ? length : error_text_capacity - 1;
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return n;
}

size_t copy_error_text(const char* text, char* buffer) {
    return copy_error_text(text ? text : "", text ? std::strlen(text) : 0, buffer);
}

c_error c_error::with_arg(int32_t error_code, int32_t index) {
    c_error e(error_code);
    e.arg_flags = ERROR_ARG_INDEX;
    e.arg_index = index;
    return e;
}

c_error c_error::with_cell(int32_t error_code, c_data* offending) {
    c_error e(error_code);
    e.arg_flags = ERROR_ARG_CELL;
    e.cell = offending;
    return e;
}

c_error c_error::with_number(int32_t error_code, int64_t value) {
    // The number form also marks argument 0, which names no argument.
    c_error e(error_code);
    e.arg_flags = ERROR_ARG_INDEX | ERROR_ARG_NUMBER;
    e.number = value;
    return e;
}

c_error c_error::with_text(int32_t error_code, const char* message) {
    c_error e;
    e.init_text(error_code, message);
    return e;
}

c_error c_error::with_text(int32_t error_code, const char* message, size_t length) {
    c_error e;
    e.init_text(error_code, message, length);
    return e;
}

c_error c_error::with_arg_text(int32_t error_code, int32_t index, const char* message) {
    c_error e;
    e.init_arg_text(error_code, index, message);
    return e;
}

void c_error::init_text(int32_t error_code, const char* message) {
    code = error_code;
    arg_flags = ERROR_ARG_TEXT;
    arg_index = 0;
    cell = nullptr;
    number = 0;
    copy_error_text(message, text);
}

void c_error::init_text(int32_t error_code, const char* message, size_t length) {
    code = error_code;
    arg_flags = ERROR_ARG_TEXT;
    arg_index = 0;
    cell = nullptr;
    number = 0;
    copy_error_text(message, length, text);
}

void c_error::init_arg_text(int32_t error_code, int32_t index, const char* message) {
    init_text(error_code, message);
    arg_flags = ERROR_ARG_INDEX | ERROR_ARG_TEXT;
    arg_index = index;
}

void c_error::init_copy(const c_error& other) {
    code = other.code;
    arg_flags = other.arg_flags;
    arg_index = other.arg_index;
    cell = other.cell;
    number = other.number;
    std::memcpy(text, other.text, sizeof text);
}

const char* c_error::name() const {
    return code >= 0 && code < error_table_size ? error_table[code].name : "";
}

const s_error_arguments* running_error_arguments = nullptr;

const char* message_type_name(uint32_t flags) {
    const uint32_t cell_bits = c_data::UNDEF | c_data::SCALAR | c_data::ARRAY;
    if ((flags & cell_bits) != 0 && (flags & 0x5f) == 0x40) return "BOOLEAN";
    const uint32_t code = flags & c_data::TYPE_MASK;
    // Codes 17-31 never occur in a cell; they read as undefined rather than past the table.
    return type_table[code < uint32_t(type_table_size) ? code : uint32_t(UNDEFINED)].name;
}

bool error_text_is_type(int32_t code) { return code == E_INVTYPE; }

namespace {

// The argument a raise_error_arg position designates in the running built-in, followed through a
// reference, defined or not (a routine serving another with one of the call's values names it as
// the call does); null when there is none.
c_data* running_cell(int32_t position) {
    const s_error_arguments* a = running_error_arguments;
    if (!a || position == 0) return nullptr;
    c_data* cell = nullptr;
    if (position > 0 && position <= a->n_args && a->args) cell = a->args[position - 1];
    if (position < 0 && -position <= a->n_keywords && a->keywords) cell = a->keywords[-position - 1];
    return cell && cell->is_ref() && cell->target ? cell->target : cell;
}

// The same, while it is defined: a value the routine has already taken over would tell a type it
// never had.
const c_data* running_argument(int32_t position) {
    const c_data* cell = running_cell(position);
    return cell && cell->is_defined() ? cell : nullptr;
}

}  // namespace

void raise_error(int32_t code) { throw c_error(code); }
void raise_error_arg(int32_t code, int32_t arg_index) {
    c_error e = c_error::with_arg(code, arg_index);
    if (error_text_is_type(code))
        if (const c_data* value = running_argument(arg_index))
            e.init_arg_text(code, arg_index, message_type_name(value->flags));
    e.cell = running_cell(arg_index);
    throw e;
}
c_error error_on_cell(int32_t code, c_data* cell) {
    c_error e = c_error::with_cell(code, cell);
    if (error_text_is_type(code) && cell) {
        copy_error_text(message_type_name(cell->flags), e.text);
        e.arg_flags |= ERROR_ARG_TEXT;
    }
    return e;
}

void raise_error_cell(int32_t code, c_data* cell) { throw error_on_cell(code, cell); }
void raise_error_cell_text(int32_t code, c_data* cell, const char* text) {
    c_error e = c_error::with_text(code, text);
    e.cell = cell;
    e.arg_flags |= ERROR_ARG_CELL;
    throw e;
}
void raise_error_number(int32_t code, int64_t number) { throw c_error::with_number(code, number); }
void raise_error_text(int32_t code, const char* text) { throw c_error::with_text(code, text); }
void raise_error_text(int32_t code, const char* text, size_t length) {
    throw c_error::with_text(code, text, length);
}
void raise_error_arg_text(int32_t code, int32_t arg_index, const char* text) {
    c_error e = c_error::with_arg_text(code, arg_index, text);
    e.cell = running_cell(arg_index);
    throw e;
}

namespace {

std::string upper_keyword(const char* name) {
    std::string text;
    for (const char* c = name; *c; ++c) text += char(char_to_upper(static_cast<unsigned char>(*c)));
    return text;
}

}  // namespace

void raise_keyword_clash(const char* first, const char* second) {
    raise_error_text(E_KEYCOMB, (upper_keyword(first) + " and " + upper_keyword(second)).c_str());
}

void raise_keyword_argument_clash(const char* keyword, const char* argument) {
    raise_error_text(E_KEYCOMB, (upper_keyword(keyword) + " and " + argument).c_str());
}

void name_argument_if_unnamed(c_error& error, int32_t p) {
    if (error.has(ERROR_ARG_INDEX) && error.arg_index != 0) return;
    if (error.code < 0 || error.code >= error_table_size || error.code == E_MESSAGE) return;
    const char* format = error_table[error.code].format;
    if (!std::strstr(format, "%d") && !std::strstr(format, "%m")) return;
    error.arg_flags |= ERROR_ARG_INDEX;
    error.arg_index = p;
    if (error_text_is_type(error.code) && !error.has(ERROR_ARG_TEXT))
        if (const c_data* value = running_argument(p)) {
            copy_error_text(message_type_name(value->flags), error.text);
            error.arg_flags |= ERROR_ARG_TEXT;
        }
}

void name_argument_if_cell(c_error& error, const c_data* cell, int32_t p) {
    if (!cell || !error.has(ERROR_ARG_CELL) || error.cell != cell) return;
    name_argument_if_unnamed(error, p);
}

void name_text_if_unnamed(c_error& error, const char* text) {
    // A type given as the text names nothing.
    const bool text_names = error.has(ERROR_ARG_TEXT) && !error_text_is_type(error.code);
    if (text_names || (error.has(ERROR_ARG_INDEX) && error.arg_index != 0)) return;
    error = c_error::with_text(error.code, text);
}

namespace {

// Grows by doubling on counted memory; lives until process exit.
class c_message_buffer {
public:
    ~c_message_buffer() {
        if (data_) mem_free(data_);
    }
    void clear() { size_ = 0; }
    void append(const char* text, size_t n) {
        reserve(size_ + n + 1);
        std::memcpy(data_ + size_, text, n);
        size_ += n;
        data_[size_] = 0;
    }
    size_t size() const { return size_; }
    void truncate(size_t n) {
        if (n < size_) size_ = n;
    }
    const char* c_str() {
        reserve(size_ + 1);
        data_[size_] = 0;
        return data_;
    }

private:
    void reserve(size_t need) {
        if (need <= capacity_) return;
        size_t cap = capacity_ ? capacity_ : 256;
        while (cap < need) cap *= 2;
        char* grown = mem_alloc<char>(cap);
        if (size_) std::memcpy(grown, data_, size_);
        if (data_) mem_free(data_);
        data_ = grown;
        capacity_ = cap;
    }
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

c_message_buffer& message_buffer() {
    static c_message_buffer buffer;
    return buffer;
}

size_t format_decimal(int64_t value, char* out) {
    char digits[24];
    size_t n = 0;
    // Work on the magnitude as unsigned so the most negative value is exact.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t len = 0;
    if (value < 0) out[len++] = '-';
    while (n) out[len++] = digits[--n];
    return len;
}

// The name a placeholder left without its own data falls back on, so that a message never ends
// with an empty name: what the error carries in another form and the message has not shown yet,
// the argument's name or the text.
const char* fallback_name(const c_error& error, const char* arg_name, bool name_shown, bool text_shown) {
    if (!name_shown && error.has(ERROR_ARG_INDEX) && arg_name && *arg_name) return arg_name;
    if (!text_shown && error.has(ERROR_ARG_TEXT) && error.text[0]) return error.text;
    return nullptr;
}

bool ends_with_colon(const char* text, size_t length) {
    while (length && text[length - 1] == ' ') --length;
    return length && text[length - 1] == ':';
}

}  // namespace

const char* error_message_text(const c_error& error, const char* arg_name) {
    c_message_buffer& out = message_buffer();
    out.clear();
    const char* format =
        error.code >= 0 && error.code < error_table_size ? error_table[error.code].format : "";
    const char* w = format;
    size_t dropped_at = 0;  // where the first of the placeholders dropped since the last filled one stood
    bool dropped = false;
    bool name_shown = false, text_shown = false;
    for (;;) {
        const char* percent = std::strchr(w, '%');
        if (!percent) break;
        out.append(w, size_t(percent - w));
        if (!dropped) dropped_at = out.size();
        const size_t before = out.size();
        char c = percent[1];
        if (c == 'd' && error.has(ERROR_ARG_INDEX) && arg_name) {
            out.append(arg_name, std::strlen(arg_name));
            name_shown = true;
        } else if ((c == 's' || c == 'm') && error.has(ERROR_ARG_TEXT)) {
            // "%m" stays empty unless the raiser names what is missing.
            out.append(error.text, std::strlen(error.text));
            text_shown = true;
        } else if (c == 'n' && error.has(ERROR_ARG_NUMBER)) {
            char digits[24];
            out.append(digits, format_decimal(error.number, digits));
        }
        if (out.size() > before) {
            dropped = false;
        } else if (c == 'd' || c == 's' || c == 'm' || c == 'n') {
            dropped = true;
        }
        w = c ? percent + 2 : percent + 1;
    }
    out.append(w, std::strlen(w));
    if (dropped && !*w && ends_with_colon(out.c_str(), out.size())) {
        // The placeholders dropped at the end would leave the message on an empty name: it takes
        // the name the error carries in another form.
        if (const char* name = fallback_name(error, arg_name, name_shown, text_shown)) {
            out.truncate(dropped_at);
            out.append(name, std::strlen(name));
        } else if (error.has(ERROR_ARG_TEXT) && !error.text[0]) {
            // A name given as empty text is shown quoted.
            out.truncate(dropped_at);
            out.append("''", 2);
        }
    }
    if (dropped && !*w) {
        // The blanks that stood before placeholders dropped at the end would trail the message.
        const char* text = out.c_str();
        size_t n = out.size();
        while (n && text[n - 1] == ' ') --n;
        if (n < out.size() && !ends_with_colon(text, n)) out.truncate(n);
    }
    return out.c_str();
}

}  // namespace tl
