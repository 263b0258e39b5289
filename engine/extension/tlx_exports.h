// The extension interface of libtamrel: flat tl::tlx_* calls through which native code builds and
// reads engine values, applies the language's operators, converts, prints and calls routines.
// This header is all an extension sees of the engine: cells are opaque storage of tlx_cell_size
// bytes (constructed with tlx_data_ctor before any other call, released with tlx_data_undef),
// texts cross as std::string, errors as tl::c_error thrown by value, type codes are the engine's.
// Main thread only.
#pragma once

#include "core/error.h"
#include "core/type_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kept visible even when the engine is built with hidden symbols: extensions link by these names.
#define TLX_EXPORT __attribute__((visibility("default")))

namespace tl {

inline constexpr size_t tlx_cell_size = 32;
inline constexpr size_t tlx_cell_alignment = 8;

// ---- cells ----
TLX_EXPORT void tlx_data_ctor(void* cell);
TLX_EXPORT void tlx_data_assign(const void* source, void* target);
TLX_EXPORT void tlx_data_assign(void* target, const void* source);
TLX_EXPORT void tlx_data_move(void* target, void* source);
TLX_EXPORT void tlx_data_undef(void* cell);
TLX_EXPORT void tlx_data_create_array(void* cell, int32_t type, int32_t ndim, const int64_t* extents);
TLX_EXPORT void tlx_data_create_pointer(void* cell, int32_t make);

// ---- scalar setters and getters: X(suffix, C type, engine type code) ----
struct tlx_complex4 {
    float re, im;
};
struct tlx_complex8 {
    double re, im;
};

#define TLX_SCALAR_TYPES(X)               \
    X(i1, int8_t, tl::SBYTE)              \
    X(u1, uint8_t, tl::BYTE)              \
    X(i2, int16_t, tl::INT)               \
    X(u2, uint16_t, tl::UINT)             \
    X(i4, int32_t, tl::LONG)              \
    X(u4, uint32_t, tl::ULONG)            \
    X(i8, int64_t, tl::LONG64)            \
    X(u8, uint64_t, tl::ULONG64)          \
    X(f4, float, tl::FLOAT)               \
    X(f8, double, tl::DOUBLE)             \
    X(c4, tl::tlx_complex4, tl::COMPLEX)  \
    X(c8, tl::tlx_complex8, tl::DCOMPLEX)

#define TLX_DECLARE_SCALAR(suffix, ctype, code)                            \
    TLX_EXPORT void tlx_data_set_##suffix(void* cell, const ctype* value); \
    TLX_EXPORT void tlx_data_get_##suffix(void* cell, ctype* out);
TLX_SCALAR_TYPES(TLX_DECLARE_SCALAR)
#undef TLX_DECLARE_SCALAR

TLX_EXPORT void tlx_data_set_string(void* cell, const std::string& text);
TLX_EXPORT std::string tlx_data_get_string(void* cell);

// ---- checks: each raises its error naming the cell ----
TLX_EXPORT void tlx_data_check_type(void* cell, int32_t type);
TLX_EXPORT void tlx_data_check_defined(void* cell);
TLX_EXPORT void tlx_data_check_scalar(void* cell);
TLX_EXPORT void tlx_data_check_array(void* cell);
TLX_EXPORT void tlx_data_check_array_ndim(void* cell, int32_t ndim);
TLX_EXPORT void tlx_data_check_array_dim(void* cell, int32_t i, int64_t extent);
TLX_EXPORT void tlx_data_check_num(void* cell);
TLX_EXPORT void tlx_data_check_var(void* cell);

// ---- queries ----
TLX_EXPORT bool tlx_data_is_scalar(void* cell);
TLX_EXPORT bool tlx_data_is_array(void* cell);
TLX_EXPORT bool tlx_data_is_var(void* cell);
TLX_EXPORT bool tlx_data_is_tmp(void* cell);
TLX_EXPORT bool tlx_data_is_true(void* cell);
TLX_EXPORT bool tlx_data_is_zero(void* cell);
TLX_EXPORT bool tlx_data_key_set(void* cell);
TLX_EXPORT int32_t tlx_data_get_type(void* cell);
TLX_EXPORT int64_t tlx_data_get_size(void* cell);
TLX_EXPORT void* tlx_data_get_address(void* cell);
TLX_EXPORT int32_t tlx_data_get_array_ndim(void* cell);
TLX_EXPORT const int64_t* tlx_data_get_array_dims(void* cell);
TLX_EXPORT int64_t tlx_data_get_array_dim(void* cell, int32_t i);
TLX_EXPORT int64_t tlx_data_get_array_size(void* cell);
TLX_EXPORT void* tlx_data_get_array_address(void* cell);
TLX_EXPORT std::string tlx_data_get_struct_name(void* cell);
TLX_EXPORT int32_t tlx_data_get_struct_ntag(void* cell);
TLX_EXPORT void tlx_data_get_struct_tags(void* cell, std::vector<std::string>& tags);
TLX_EXPORT void* tlx_data_get_heap_var(void* cell);
TLX_EXPORT int64_t tlx_data_convert_to_im(void* cell);

// ---- conversion ----
TLX_EXPORT void tlx_data_convert(void* source, int32_t type, void* target);
TLX_EXPORT void tlx_convert(int64_t count, int32_t source_type, const void* source, int32_t target_type,
                            void* target);

// ---- operators: X(export suffix) ----
#define TLX_UNARY_OPERATORS(X) X(neg) X(bit_not) X(log_not)
#define TLX_BINARY_OPERATORS(X)                                                                 \
    X(add) X(sub) X(mul) X(div) X(mod) X(pow) X(min) X(max) X(eq) X(ne) X(ge) X(gt) X(le) X(lt) \
    X(bit_and) X(bit_or) X(bit_xor)

#define TLX_DECLARE_UNARY(name) TLX_EXPORT void tlx_una_minor_##name(void* operand, void* result);
#define TLX_DECLARE_BINARY(name) TLX_EXPORT void tlx_bin_minor_##name(void* left, void* right, void* result);
TLX_UNARY_OPERATORS(TLX_DECLARE_UNARY)
TLX_BINARY_OPERATORS(TLX_DECLARE_BINARY)
#undef TLX_DECLARE_UNARY
#undef TLX_DECLARE_BINARY

// ---- structures ----
TLX_EXPORT bool tlx_has_struct(const char* name, size_t length, int32_t* index);
// A null tag value makes the entry an inherited structure named by the tag name.
TLX_EXPORT void tlx_data_create_struct(void* cell, const std::string& name, int32_t n,
                                       const std::vector<std::string>& tag_names, void* const* tag_values);
TLX_EXPORT void tlx_data_create_struct(void* cell, const std::string& name);
TLX_EXPORT void tlx_data_create_struct_array(void* cell, const std::string& name, int32_t n,
                                             const std::vector<std::string>& tag_names, void* const* tag_values,
                                             int32_t ndim, const int64_t* extents);
TLX_EXPORT void tlx_data_create_struct_array(void* cell, const std::string& name, int32_t ndim,
                                             const int64_t* extents);

// ---- names: validated and upper-cased ----
TLX_EXPORT std::string tlx_struct_def_ctor(const std::string& name);
TLX_EXPORT std::string tlx_struct_def_inherits(const std::string& name);
TLX_EXPORT std::string tlx_struct_def_add_field(const std::string& name, const void* value);
TLX_EXPORT std::string tlx_routine_call_ctor(const std::string& name);
TLX_EXPORT std::string tlx_routine_call_add_key(const std::string& name, const void* value);

// ---- the argument frame of a built-in routine ----
TLX_EXPORT int32_t tlx_arg_get_npos(const void* frame);
TLX_EXPORT void* tlx_arg_get_pos(const void* frame, int32_t i);
TLX_EXPORT void* tlx_arg_get_return(const void* frame);
TLX_EXPORT int32_t tlx_arg_get_nkey(const void* frame);
TLX_EXPORT void* tlx_arg_get_key(const void* frame, const std::string& name);

// ---- output and errors ----
TLX_EXPORT void tlx_print(const char* text);
TLX_EXPORT void tlx_print_nl(const char* text);
TLX_EXPORT std::string tlx_get_error_msg(const c_error& error);
[[noreturn]] TLX_EXPORT void tlx_throw_error(const std::string& text);

// ---- routine calls: kind non-zero a function (result required), 0 a procedure ----
TLX_EXPORT void tlx_routine_call(int32_t kind, const std::string& name, const std::vector<void*>& positional,
                                 const std::vector<void*>& keyword_values,
                                 const std::vector<std::string>& keyword_names, void* result);

}  // namespace tl
