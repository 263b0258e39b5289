// libtamrelx: the classes and functions against which native extension libraries are written.
// Every call forwards to the engine's tl::tlx_* exports; a tlx::c_data is the engine's value cell
// itself, a tlx::c_arg the engine's argument frame. Errors arrive as tl::c_error, unchanged.
// Extensions link -ltamrelx and must be built with the same compiler and C++ library as the
// engine: std::string and std::vector cross the interface. Interpreter thread only.
#pragma once

#include "extension/tlx_exports.h"

#include <complex>
#include <string>
#include <vector>

#define TLX_API __attribute__((visibility("default")))

namespace tlx {

// The C++ type of each type code an extension reads and writes: X(C++ type, type code).
#define TLX_DATA_TYPES(X)                  \
    X(unsigned char, tl::BYTE)             \
    X(signed char, tl::SBYTE)              \
    X(unsigned short, tl::UINT)            \
    X(short, tl::INT)                      \
    X(unsigned int, tl::ULONG)             \
    X(int, tl::LONG)                       \
    X(unsigned long long, tl::ULONG64)     \
    X(long long, tl::LONG64)               \
    X(float, tl::FLOAT)                    \
    X(double, tl::DOUBLE)                  \
    X(std::complex<float>, tl::COMPLEX)    \
    X(std::complex<double>, tl::DCOMPLEX)  \
    X(std::string, tl::STRING)

// Not API: what the declarations below are written with.
namespace detail {
template <int code>
struct s_scalar_type;
#define TLX_SCALAR_TYPE(cxx, code) \
    template <>                    \
    struct s_scalar_type<code> {   \
        using type = cxx;          \
    };
TLX_DATA_TYPES(TLX_SCALAR_TYPE)
#undef TLX_SCALAR_TYPE
template <int code>
using scalar_t = typename s_scalar_type<code>::type;
}  // namespace detail

class c_struct_def;

// A value cell owned by the extension: undefined when made, released when destroyed.
class TLX_API c_data {
public:
    enum e_type : int {
#define TLX_TYPE_ENUM(code, name, lang, size, align, flags) name = code,
        TL_TYPE_TABLE(TLX_TYPE_ENUM)
#undef TLX_TYPE_ENUM
    };

    c_data();
    ~c_data();
    // Two cells must never own one value: copy with assign, hand over with move.
    c_data(const c_data&) = delete;
    c_data& operator=(const c_data&) = delete;

    void undef();
    void assign(const c_data* source);
    void move(c_data* source);

#define TLX_DECLARE_SCALAR_MEMBERS(suffix, ctype, code) \
    void set_##suffix(detail::scalar_t<code> value);    \
    detail::scalar_t<code> get_##suffix();
    TLX_SCALAR_TYPES(TLX_DECLARE_SCALAR_MEMBERS)
#undef TLX_DECLARE_SCALAR_MEMBERS
    void set_string(const std::string& value);
    std::string get_string();

    void create_array(e_type type, int ndim, const long long* dims);
    void create_struct(const std::string& name);
    void create_struct(const c_struct_def& def);
    void create_struct_array(const std::string& name, int ndim, const long long* dims);
    void create_struct_array(const c_struct_def& def, int ndim, const long long* dims);
    void create_pointer(int allocate);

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

    void convert(c_data* source, e_type type);
    long long convert_to_im();

private:
    alignas(tl::tlx_cell_alignment) unsigned char cell_[tl::tlx_cell_size];
};

static_assert(sizeof(c_data) == tl::tlx_cell_size);
static_assert(alignof(c_data) == tl::tlx_cell_alignment);
#define TLX_CHECK_TYPE_CODE(code, name, lang, size, align, flags) \
    static_assert(int(c_data::name) == int(tl::name));
TL_TYPE_TABLE(TLX_CHECK_TYPE_CODE)
#undef TLX_CHECK_TYPE_CODE

// The type code of a C++ type; only the thirteen types below have one.
template <typename T>
c_data::e_type get_data_type() = delete;
#define TLX_DECLARE_DATA_TYPE(cxx, code) template <> TLX_API c_data::e_type get_data_type<cxx>();
TLX_DATA_TYPES(TLX_DECLARE_DATA_TYPE)
#undef TLX_DECLARE_DATA_TYPE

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
#define TLX_DECLARE_UNARY_OP(op) TLX_API void op_##op(c_data* operand, c_data* result);
#define TLX_DECLARE_BINARY_OP(op) TLX_API void op_##op(c_data* left, c_data* right, c_data* result);
TLX_UNARY_OPERATORS(TLX_DECLARE_UNARY_OP)
TLX_BINARY_OPERATORS(TLX_DECLARE_BINARY_OP)
#undef TLX_DECLARE_UNARY_OP
#undef TLX_DECLARE_BINARY_OP

TLX_API bool is_struct_defined(const std::string& name);
TLX_API void print(const std::string& text);
TLX_API void print_nl(const std::string& text);
TLX_API std::string get_error_msg(const tl::c_error& error);
[[noreturn]] TLX_API void throw_error(const std::string& text);

}  // namespace tlx
