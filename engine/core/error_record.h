// The engine's one exception class, thrown by value: inside the engine, and through libtamrelx
// into extensions, which catch it by reference as tl::c_error. Self-contained (standard headers
// only, C++17), since extensions are built against it installed as tamrel/tlx_error.h. The guard
// is a macro, not #pragma once: the engine's and the installed name are one file under two paths.
#ifndef TAMREL_TLX_ERROR_H
#define TAMREL_TLX_ERROR_H

#include <cstddef>
#include <cstdint>

namespace tl {

class c_data;

// Which of the data fields of a c_error hold data.
enum : uint32_t {
    ERROR_ARG_INDEX = 0x1,   // feeds "%d"
    ERROR_ARG_CELL = 0x2,    // kept for catchers, feeds nothing (without it, cell may hold the
                             // argument the index designated in the raising routine, or null)
    ERROR_ARG_NUMBER = 0x4,  // feeds "%n"
    ERROR_ARG_TEXT = 0x8,    // feeds "%s"
};

inline constexpr size_t error_text_capacity = 256;

// A plain record: the error code, what its message is made of, and the text (NUL-terminated, at
// most 255 characters). Default visibility keeps one typeinfo for the class across the engine and
// the libraries that catch it, whatever visibility they are built with.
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

    // The construction forms (exported by libtamrel).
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
    // The error's name in the engine's table.
    const char* name() const;
};

}  // namespace tl

#endif
