// The error table the engine's exception class (core/error_record.h) indexes, and the helpers
// that raise and word it.
#pragma once

#include "core/error_arguments.h"
#include "core/error_record.h"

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

// Copies at most 255 characters and a NUL; returns the number copied.
size_t copy_error_text(const char* text, char* buffer);
size_t copy_error_text(const char* text, size_t length, char* buffer);

// Null outside a built-in, and inside one whose scope does not lay its arguments out.
extern const s_error_arguments* running_error_arguments;

// The type name a message gives a value: "BOOLEAN" for a boolean BYTE, else the type's name.
const char* message_type_name(uint32_t flags);
// Whether the code's message names the offending value's type after its name ("invalid type:
// X STRUCT"): its text is then that type.
bool error_text_is_type(int32_t code);

// The error of a cell: with the cell's type as its text where the message names a type.
c_error error_on_cell(int32_t code, c_data* cell);

// Raise helpers: one per construction form. An error whose message names a type
// (error_text_is_type) gets the type of the argument or cell it names.
[[noreturn]] void raise_error(int32_t code);
[[noreturn]] void raise_error_arg(int32_t code, int32_t arg_index);
[[noreturn]] void raise_error_cell(int32_t code, c_data* cell);
// The offending cell kept for catchers, with a text that names it in the message.
[[noreturn]] void raise_error_cell_text(int32_t code, c_data* cell, const char* text);
[[noreturn]] void raise_error_number(int32_t code, int64_t number);
[[noreturn]] void raise_error_text(int32_t code, const char* text);
[[noreturn]] void raise_error_text(int32_t code, const char* text, size_t length);
[[noreturn]] void raise_error_arg_text(int32_t code, int32_t arg_index, const char* text);
// E_KEYCOMB naming the two keywords (or keyword and argument) that may not be given together, in
// upper case whatever their case: "INFINITY and NAN".
[[noreturn]] void raise_keyword_clash(const char* first, const char* second);
// The same for a keyword that may not go with an argument, described as it stands: "JULIAN and a
// time argument".
[[noreturn]] void raise_keyword_argument_clash(const char* keyword, const char* argument);

// An error that names no argument (none given, or position 0) is made to name argument p, where
// its message has a name of an argument to show.
void name_argument_if_unnamed(c_error& error, int32_t p);

// Runs f; an error it raises that names no argument names argument p: for helpers that check a
// value without knowing where the caller got it.
template <class F>
decltype(auto) naming_argument(int32_t p, F&& f) {
    try {
        return f();
    } catch (c_error& e) {
        name_argument_if_unnamed(e, p);
        throw;
    }
}

// An error raised on cell (ERROR_ARG_CELL) that names no argument names argument p instead.
void name_argument_if_cell(c_error& error, const c_data* cell, int32_t p);

// Runs f; an error it raises on cell that names no argument names argument p: for a callee that
// checks a cell it was handed, which the caller knows as argument p. Errors on other cells, or
// on none, stay as they are.
template <class F>
decltype(auto) naming_argument_for_cell(int32_t p, const c_data* cell, F&& f) {
    try {
        return f();
    } catch (c_error& e) {
        name_argument_if_cell(e, cell, p);
        throw;
    }
}

// An error that names nothing (no text, no argument other than position 0) becomes one of the
// same code whose message names text.
void name_text_if_unnamed(c_error& error, const char* text);

// What messages call the value a user's function returned to a built-in routine that called it
// (a compare, element, filter or progress function): it is no argument of the routine.
inline constexpr const char* function_result_text = "function result";
// And the values a user's procedure left in its output arguments for the routine that called it.
inline constexpr const char* procedure_result_text = "procedure result";

// Runs f; an error it raises that names nothing names text: for checks on a value that is no
// argument of the routine (a user function's result), which the message names by a phrase.
template <class F>
decltype(auto) naming_text(const char* text, F&& f) {
    try {
        return f();
    } catch (c_error& e) {
        name_text_if_unnamed(e, text);
        throw;
    }
}

// The message of an error. arg_name stands for "%d". The text lives in one buffer
// shared by all calls (main thread only) and stays valid until the next call.
const char* error_message_text(const c_error& error, const char* arg_name);

}  // namespace tl
