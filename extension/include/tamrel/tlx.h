// libtamrelx: the classes and functions native extensions of Tamrel are written against.
//
//   g++ -std=c++17 -fPIC -shared my.cpp -o libmy.so $(pkg-config --cflags --libs tamrelx)
//   (CMake: find_package(Tamrelx) and link Tamrelx::tlx)
//
// Every call forwards to the running engine (libtamrel.so): a tlx::c_data is the engine's value
// cell itself, a tlx::c_arg the engine's argument frame. Errors arrive as tl::c_error
// (tlx_error.h), thrown by value. std::string and std::vector cross the interface, so an extension
// must be built with the same compiler and C++ library as the engine (g++ and libstdc++). All
// calls belong on the thread that runs the interpreter.
//
// A program calls an extension's extern "C" function with
//   CALL_EXTERNAL(library, entry, arg1, arg2, ..., /AUTO_GLUE [, VALUE=flags] [, /D_VALUE ...])
// Each argument is passed by reference (a pointer to the scalar's value) unless VALUE= (one
// truth per argument, in order) or /ALL_VALUE marks it: then its value is passed in its own C
// type (BYTE uint8_t, INT int16_t, UINT uint16_t, LONG int32_t, ULONG uint32_t, LONG64 long long,
// ULONG64 unsigned long long, FLOAT float, DOUBLE double). An array always passes a pointer to
// its first element, a STRING a const char* to its NUL-terminated text; other types are refused.
// The result is an int32_t (LONG) unless /B_VALUE, /I_VALUE, /UI_VALUE, /UL_VALUE, /L64_VALUE,
// /UL64_VALUE, /F_VALUE, /D_VALUE or RETURN_TYPE=code names another type (RETURN_TYPE=7: a
// const char*, copied; a null pointer gives ''). No exception may leave such a function: catch
// tl::c_error inside it.
#ifndef TAMREL_TLX_H
#define TAMREL_TLX_H

#include "tlx_error.h"

#include <complex>
#include <string>
#include <vector>

// Exported from the library; extensions built with hidden symbols mark their own entry points
// with it too.
#define TLX_API __attribute__((visibility("default")))

namespace tlx {

class c_struct_def;

// A value cell owned by the extension: undefined when made, released when destroyed.
class TLX_API c_data {
public:
    // The engine's type codes.
    enum e_type : int {
        BYTE = 0,
        SBYTE = 1,
        UINT = 2,
        INT = 3,
        ULONG = 4,
        LONG = 5,
        FLOAT = 6,
        DOUBLE = 7,
        ULONG64 = 8,
        LONG64 = 9,
        COMPLEX = 10,
        DCOMPLEX = 11,
        STRING = 12,
        STRUCT = 13,
        POINTER = 14,
        OBJREF = 15,
        UNDEFINED = 16,
    };

    c_data();
    ~c_data();
    // Two cells must never own one value: copy with assign, hand over with move.
    c_data(const c_data&) = delete;
    c_data& operator=(const c_data&) = delete;

    void undef();
    void assign(const c_data* source);
    void move(c_data* source);

    // Scalars: each setter makes the cell a scalar of its type; each getter reads a scalar of
    // exactly that type (no conversion).
    void set_i1(signed char value);              // SBYTE
    void set_u1(unsigned char value);            // BYTE
    void set_i2(short value);                    // INT
    void set_u2(unsigned short value);           // UINT
    void set_i4(int value);                      // LONG
    void set_u4(unsigned int value);             // ULONG
    void set_i8(long long value);                // LONG64
    void set_u8(unsigned long long value);       // ULONG64
    void set_f4(float value);                    // FLOAT
    void set_f8(double value);                   // DOUBLE
    void set_c4(std::complex<float> value);      // COMPLEX
    void set_c8(std::complex<double> value);     // DCOMPLEX
    void set_string(const std::string& value);   // STRING
    signed char get_i1();
    unsigned char get_u1();
    short get_i2();
    unsigned short get_u2();
    int get_i4();
    unsigned int get_u4();
    long long get_i8();
    unsigned long long get_u8();
    float get_f4();
    double get_f8();
    std::complex<float> get_c4();
    std::complex<double> get_c8();
    std::string get_string();

    // Zero-filled arrays (extents first dimension first), structures, pointers.
    void create_array(e_type type, int ndim, const long long* dims);
    void create_struct(const std::string& name);
    void create_struct(const c_struct_def& def);
    void create_struct_array(const std::string& name, int ndim, const long long* dims);
    void create_struct_array(const c_struct_def& def, int ndim, const long long* dims);
    void create_pointer(int allocate);

    // Checks: each raises the engine's error when the cell fails it.
    void check_type(e_type type);
    void check_defined();
    void check_scalar();
    void check_array();
    void check_array_ndim(int n);
    void check_array_dim(int i, long long n);
    void check_num();
    void check_var();

    bool is_scalar();
    bool is_array();
    bool key_set();
    bool is_true();
    bool is_zero();
    bool is_var();
    bool is_tmp();

    e_type get_type();
    long long get_size();
    void* get_address();
    int get_array_ndim();
    const long long* get_array_dims();
    long long get_array_dim(int i);
    long long get_array_size();
    void* get_array_address();
    std::string get_struct_name();
    int get_struct_ntag();
    void get_struct_tags(std::vector<std::string>* names);
    c_data* get_heap_var();

    // This cell receives source converted to type.
    void convert(c_data* source, e_type type);
    long long convert_to_im();

private:
    alignas(8) unsigned char cell_[32];
};

static_assert(sizeof(c_data) == 32 && alignof(c_data) == 8, "a c_data is the engine's 32-byte cell");

// The type code of a C++ type; only these thirteen have one.
template <typename T>
c_data::e_type get_data_type() = delete;
template <> TLX_API c_data::e_type get_data_type<unsigned char>();
template <> TLX_API c_data::e_type get_data_type<signed char>();
template <> TLX_API c_data::e_type get_data_type<unsigned short>();
template <> TLX_API c_data::e_type get_data_type<short>();
template <> TLX_API c_data::e_type get_data_type<unsigned int>();
template <> TLX_API c_data::e_type get_data_type<int>();
template <> TLX_API c_data::e_type get_data_type<unsigned long long>();
template <> TLX_API c_data::e_type get_data_type<long long>();
template <> TLX_API c_data::e_type get_data_type<float>();
template <> TLX_API c_data::e_type get_data_type<double>();
template <> TLX_API c_data::e_type get_data_type<std::complex<float>>();
template <> TLX_API c_data::e_type get_data_type<std::complex<double>>();
template <> TLX_API c_data::e_type get_data_type<std::string>();

// Converts n elements of type from at src into type to at dst.
TLX_API void convert(long long n, c_data::e_type from, void* src, c_data::e_type to, void* dst);

// The engine's argument frame of a routine, seen read-only; only the engine makes one.
class TLX_API c_arg {
public:
    c_arg() = delete;
    c_arg(const c_arg&) = delete;
    c_arg& operator=(const c_arg&) = delete;

    int get_npos() const;
    int get_nkey() const;
    c_data* get_pos(int i) const;
    c_data* get_key(const std::string& name) const;
    c_data* get_return() const;
};

// A call of a routine by name, built up and then made (as often as wanted). The cells are the
// extension's and must outlive every call.
class TLX_API c_routine_call {
public:
    // 0 a procedure, anything else a function.
    using e_type = int;

    c_routine_call(const std::string& name, e_type kind);
    ~c_routine_call();

    void add_pos(c_data* value);
    void add_key(const std::string& name, c_data* value);
    void set_return(c_data* value);
    void call();

    std::vector<c_data*> pos_args;
    std::vector<c_data*> key_values;
    std::vector<std::string> key_names;
    std::string name;
    c_data* result = nullptr;
    e_type kind;
};

// A named structure's entries: tags with value cells (the extension's), or null for a
// structure to inherit from.
class TLX_API c_struct_def {
public:
    explicit c_struct_def(const std::string& name);

    void add_field(const std::string& name, c_data* value);
    void inherits(const std::string& name);

    std::vector<std::string> tag_names;
    std::vector<c_data*> tag_values;
    std::string name;
};

// The language's operators: the result cell receives what the operator gives.
TLX_API void op_neg(c_data* operand, c_data* result);
TLX_API void op_bit_not(c_data* operand, c_data* result);
TLX_API void op_log_not(c_data* operand, c_data* result);
TLX_API void op_add(c_data* left, c_data* right, c_data* result);
TLX_API void op_sub(c_data* left, c_data* right, c_data* result);
TLX_API void op_mul(c_data* left, c_data* right, c_data* result);
TLX_API void op_div(c_data* left, c_data* right, c_data* result);
TLX_API void op_mod(c_data* left, c_data* right, c_data* result);
TLX_API void op_pow(c_data* left, c_data* right, c_data* result);
TLX_API void op_min(c_data* left, c_data* right, c_data* result);
TLX_API void op_max(c_data* left, c_data* right, c_data* result);
TLX_API void op_eq(c_data* left, c_data* right, c_data* result);
TLX_API void op_ne(c_data* left, c_data* right, c_data* result);
TLX_API void op_ge(c_data* left, c_data* right, c_data* result);
TLX_API void op_gt(c_data* left, c_data* right, c_data* result);
TLX_API void op_le(c_data* left, c_data* right, c_data* result);
TLX_API void op_lt(c_data* left, c_data* right, c_data* result);
TLX_API void op_bit_and(c_data* left, c_data* right, c_data* result);
TLX_API void op_bit_or(c_data* left, c_data* right, c_data* result);
TLX_API void op_bit_xor(c_data* left, c_data* right, c_data* result);

TLX_API bool is_struct_defined(const std::string& name);
// Text on the session's output, without and with a line end.
TLX_API void print(const std::string& text);
TLX_API void print_nl(const std::string& text);
// The message format of the error's code ("not implemented yet: %s"), not the filled text: the
// text the error carries is error.text.
TLX_API std::string get_error_msg(const tl::c_error& error);
[[noreturn]] TLX_API void throw_error(const std::string& text);

}  // namespace tlx

#endif
