// The one exception class of the engine and the error table it indexes.
#pragma once

#include <cstdint>
#include <cstddef>

namespace tl {

class c_data;

enum e_error_code : int32_t {
#define TL_ERROR(code, name, format) name = code,
#include "error_table.def"
#undef TL_ERROR
};

inline constexpr int32_t error_table_size = 197;

struct s_error_entry {
    const char* name;
    const char* format;
};

// Name and format per code; index with the code.
extern const s_error_entry error_table[error_table_size];

// Which of the data fields of a c_error hold data.
enum : uint32_t {
    ERROR_ARG_INDEX = 0x1,  // feeds "%d"
    ERROR_ARG_CELL = 0x2,   // kept for catchers, feeds nothing
    ERROR_ARG_NUMBER = 0x4, // feeds "%n"
    ERROR_ARG_TEXT = 0x8,   // feeds "%s"
};

inline constexpr size_t error_text_capacity = 256;

// Copies at most 255 characters and a NUL; returns the number copied.
size_t copy_error_text(const char* text, char* buffer);
size_t copy_error_text(const char* text, size_t length, char* buffer);

// A plain record thrown by value. The field order is shared with the extension library.
// Default visibility keeps one typeinfo for the class across the engine and the libraries that
// catch it, whatever visibility they are built with.
class __attribute__((visibility("default"))) c_error {
public:
    int32_t code = 0;
    uint32_t arg_flags = 0;
    int32_t arg_index = 0;
    c_data* cell = nullptr;
    int64_t number = 0;
    char text[error_text_capacity] = {};

    c_error() = default;
    explicit c_error(int32_t error_code) : code(error_code) {}

    static c_error plain(int32_t error_code) { return c_error(error_code); }
    static c_error with_arg(int32_t error_code, int32_t index);
    static c_error with_cell(int32_t error_code, c_data* offending);
    static c_error with_number(int32_t error_code, int64_t value);
    static c_error with_text(int32_t error_code, const char* message);
    static c_error with_text(int32_t error_code, const char* message, size_t length);
    static c_error with_arg_text(int32_t error_code, int32_t index, const char* message);

    void init_text(int32_t error_code, const char* message);
    void init_text(int32_t error_code, const char* message, size_t length);
    void init_arg_text(int32_t error_code, int32_t index, const char* message);
    void init_copy(const c_error& other);

    bool has(uint32_t flag) const { return (arg_flags & flag) != 0; }
    const char* name() const;
};

// Raise helpers: one per construction form.
[[noreturn]] void raise_error(int32_t code);
[[noreturn]] void raise_error_arg(int32_t code, int32_t arg_index);
[[noreturn]] void raise_error_cell(int32_t code, c_data* cell);
[[noreturn]] void raise_error_number(int32_t code, int64_t number);
[[noreturn]] void raise_error_text(int32_t code, const char* text);
[[noreturn]] void raise_error_text(int32_t code, const char* text, size_t length);
[[noreturn]] void raise_error_arg_text(int32_t code, int32_t arg_index, const char* text);

// The message of an error. arg_name stands for "%d". The text lives in one buffer
// shared by all calls (main thread only) and stays valid until the next call.
const char* error_message_text(const c_error& error, const char* arg_name);

}  // namespace tl
