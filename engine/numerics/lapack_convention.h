// What the LAPACK-backed routines share: the work type, scratch buffers that start on the stack,
// the reorderings between the array layout (each row contiguous) and LAPACK's column-major
// order, argument shapes, LAPACK's status and calls of one built-in from another.
#pragma once

#include "convert/convert_drivers.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/type_table.h"

#include <cfenv>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace tl {

class c_arg;

using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

// ---- work element types -------------------------------------------------------------------------

template <typename T>
inline constexpr bool is_complex_work = std::is_same_v<T, cfloat> || std::is_same_v<T, cdouble>;

template <typename T>
struct s_real_of {
    using type = T;
};
template <typename R>
struct s_real_of<std::complex<R>> {
    using type = R;
};
template <typename T>
using real_of = typename s_real_of<T>::type;

template <typename T>
inline constexpr int32_t type_code_of = std::is_same_v<T, float>    ? FLOAT
                                        : std::is_same_v<T, double> ? DOUBLE
                                        : std::is_same_v<T, cfloat> ? COMPLEX
                                                                    : DCOMPLEX;

// f(T{}) with T the element type of a work type code (FLOAT, DOUBLE, COMPLEX or DCOMPLEX).
template <typename F>
decltype(auto) with_work_type(int32_t type, F&& f) {
    switch (type) {
    case FLOAT: return f(float{});
    case DOUBLE: return f(double{});
    case COMPLEX: return f(cfloat{});
    default: return f(cdouble{});
    }
}

// f(T{}) with T float for FLOAT, else double.
template <typename F>
decltype(auto) with_real_type(int32_t type, F&& f) {
    if (type == FLOAT) return f(float{});
    return f(double{});
}

constexpr int32_t real_type_of(int32_t work) { return work == FLOAT || work == COMPLEX ? FLOAT : DOUBLE; }
constexpr int32_t complex_type_of(int32_t work) { return work == FLOAT || work == COMPLEX ? COMPLEX : DCOMPLEX; }

// The DOUBLE keyword's state: -1 absent or undefined, else its truth.
int32_t double_state(const c_arg& arg, int32_t slot);
// The common type of the operands (null ones skipped) from FLOAT, then the DOUBLE state.
int32_t work_type_of(std::initializer_list<const c_data*> operands, int32_t state);
int32_t apply_double_state(int32_t type, int32_t state);

// ---- scratch ------------------------------------------------------------------------------------

// Scratch bytes on an inline area, a counted heap block only beyond it; freed on every way out.
class c_scratch {
public:
    c_scratch(uint8_t* area, int64_t capacity) : area_(area), capacity_(capacity) {}
    ~c_scratch() { heap_.release(); }
    c_scratch(const c_scratch&) = delete;
    c_scratch& operator=(const c_scratch&) = delete;
    void* reserve(int64_t bytes);
    template <typename T>
    T* take(int64_t count) {
        return static_cast<T*>(reserve(count * int64_t(sizeof(T))));
    }

private:
    uint8_t* area_;
    int64_t capacity_;
    c_byte_buffer heap_;
};

template <int64_t N>
class c_scratch_of : public c_scratch {
public:
    c_scratch_of() : c_scratch(area_, N) {}

private:
    alignas(64) uint8_t area_[N];
};

// The value's elements in type T: its own storage when it has that type, else a converted copy.
template <typename T>
T* elements_as(c_data& value, c_scratch& scratch) {
    constexpr int32_t type = type_code_of<T>;
    if (value.type() == type) return static_cast<T*>(value.address());
    const int64_t n = value.n_elements();
    T* copy = scratch.take<T>(n);
    convert_elements(n, value.type(), value.address(), type, copy);
    return copy;
}
// The value's elements as 32-bit integers (pivot vectors, selections).
int32_t* elements_as_long(c_data& value, c_scratch& scratch);
// A pivot vector of n rows handed in by the caller, read before LAPACK indexes rows by it: every
// entry lies in 1..n, and with `adjacent` (a tridiagonal factor) entry i below the last is row i + 1
// or i + 2, the only rows such a factor exchanges. Else E_RANGE naming the argument at position.
void check_pivots(const int32_t* pivots, int64_t n, bool adjacent, int32_t position);

// ---- reordering ---------------------------------------------------------------------------------

// In place: element (i, j) swapped with (j, i); complex elements move whole, unconjugated.
template <typename T>
void transpose_square(int64_t n, T* data);
void transpose_square(int32_t type, int64_t n, void* data);
// src: r rows of c elements; dst[i * r + j] = src[i + j * c].
template <typename T>
void transpose_into(int64_t c, int64_t r, const T* src, T* dst);
void transpose_into(int32_t type, int64_t c, int64_t r, const void* src, void* dst);

// (1 if c > 1) + (2 if c != r): 0 one element, 2 one column (both as they lie), 1 square
// (transposed in place), 3 rectangular (copied transposed).
constexpr int32_t layout_mode(int64_t c, int64_t r) { return (c > 1 ? 1 : 0) + (c != r ? 2 : 0); }
void* to_lapack_layout(int32_t mode, int32_t type, void* data, int64_t c, int64_t r, int64_t size,
                       c_scratch& scratch);

// True when the elements are the value's own and the value is not a temporary, so an in-place
// reordering of them must be undone.
inline bool restore_needed(const c_data& value, const void* elements) {
    return elements == value.address() && !value.is_temp();
}

// A matrix of c columns and r rows in the array layout, brought into LAPACK's order and back.
template <typename T>
struct s_lapack_order {
    T* own = nullptr;   // the array's elements
    T* data = nullptr;  // what LAPACK sees
    int64_t c = 0, r = 0;
    int32_t mode = 0;
    bool restore_input = false;  // an input reordered in its owner's storage: undone on every way out
    s_lapack_order() = default;
    s_lapack_order(const s_lapack_order&) = delete;
    s_lapack_order& operator=(const s_lapack_order&) = delete;
    ~s_lapack_order() {
        if (restore_input) back();
    }
    // An input-only operand: its owner gets its order back unless it is a temporary.
    void bring_input(c_data& owner, T* elements, int64_t columns, int64_t rows, c_scratch& scratch) {
        bring(elements, columns, rows, scratch);
        restore_input = mode == 1 && restore_needed(owner, elements);
    }
    void bring(T* elements, int64_t columns, int64_t rows, c_scratch& scratch) {
        own = elements;
        c = columns;
        r = rows;
        mode = layout_mode(c, r);
        data = static_cast<T*>(to_lapack_layout(mode, type_code_of<T>, own, c, r, sizeof(T), scratch));
    }
    void back() {
        if (mode == 3) transpose_into(r, c, data, own);
        else if (mode == 1) transpose_square(c, own);
    }
};

// A square matrix transposed in place for one LAPACK call and, when asked, back on every way out.
template <typename T>
class c_square_transpose {
public:
    c_square_transpose(T* data, int64_t n, bool active, bool restore)
        : data_(data), n_(n), active_(active), restore_(restore) {
        if (active_) transpose_square(n_, data_);
    }
    ~c_square_transpose() {
        if (active_ && restore_) transpose_square(n_, data_);
    }
    c_square_transpose(const c_square_transpose&) = delete;
    c_square_transpose& operator=(const c_square_transpose&) = delete;

private:
    T* data_;
    int64_t n_;
    bool active_, restore_;
};

// ---- shapes -------------------------------------------------------------------------------------

// Extent i, 1 past the dimension record.
inline int64_t extent_of(const c_data& a, uint32_t i) { return i < a.dims->n_dims ? a.dims->extent(i) : 1; }
// A size as a LAPACK integer (E_TOOMANY beyond).
int32_t lapack_size(int64_t n);

enum e_square_check : int32_t {
    SQUARE_DIM2,       // E_DIM2 unless two-dimensional
    SQUARE_NDIMS,      // E_DIMFEW / E_DIMMANY unless two-dimensional
    SQUARE_DIM2_ONE,   // E_DIM2, a single element passing as 1 x 1
    SQUARE_NDIMS_ONE,  // E_DIMFEW / E_DIMMANY, a single element passing as 1 x 1
};
// A numeric array argument that is a square matrix; returns n.
int64_t check_square(c_data& a, int32_t position, e_square_check form);
// A defined numeric array argument.
void check_numeric_array(c_data& a, int32_t position);
// A right-hand side (or solution) of n rows: at most two dimensions (E_INVDIM); returns the
// number of right-hand sides (its columns; 1 for a vector of n).
int64_t check_right_hand_side(c_data& b, int64_t n, int32_t position);
// An argument replaced by its conversion to `type` when its type differs, so that the caller's
// variable ends in that type.
void convert_in_place(c_data& a, int32_t type);
// A solution to refine: as many dimensions as B, n rows and B's number of columns.
void check_solution(c_data& x, const c_data& b, int64_t n, int64_t nrhs, int32_t position);
// A one-dimensional numeric vector of n elements (E_DIMFEW / E_DIMMANY, E_INVDIM).
void check_vector(c_data& v, int64_t n, int32_t position);

// The workspace length from a size query: its (real) value truncated, plus one.
template <typename T>
int32_t queried_length(const T& size) {
    if constexpr (is_complex_work<T>) return lapack_size(int64_t(size.real()) + 1);
    else return lapack_size(int64_t(size) + 1);
}

// LAPACK raises floating-point flags on purpose inside its algorithms (divisions by zero in
// its bisection, for one); the flags as they were before the call are put back on every way out.
class c_lapack_flags_kept {
public:
    c_lapack_flags_kept() { std::fegetexceptflag(&saved_, FE_ALL_EXCEPT); }
    ~c_lapack_flags_kept() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
    c_lapack_flags_kept(const c_lapack_flags_kept&) = delete;
    c_lapack_flags_kept& operator=(const c_lapack_flags_kept&) = delete;

private:
    std::fexcept_t saved_;
};

// ---- status, outputs and nested calls -----------------------------------------------------------

// LAPACK's info: into STATUS when given (0 included), else a nonzero value raises E_LAPACK.
void report_info(c_data* status, int32_t info);
// Another built-in run directly through a frame of our own; keyword slots in its sorted order.
void call_builtin(const c_arg& caller, void (*routine)(c_arg&), std::initializer_list<c_data*> args,
                  std::initializer_list<c_data*> keywords, c_data* result);

// A real vector or scalar of bounds: a scalar for fewer than two right-hand sides.
void make_bounds(c_data& cell, int32_t real_type, int64_t nrhs);

}  // namespace tl
