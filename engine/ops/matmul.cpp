/*
 * Computes matrix products of cells, choosing the route by element type and by shape. A table
 * filled at compile time gives a result type, operand conversions and integer kernels for a pair
 * of type codes. matrix_multiply resolves references, checks the operands, converts arrays into
 * local cells, then branches on scalar, vector or matrix operands. Floating matrix products go to
 * CBLAS, integer ones to a kernel submitted as a pool job, vector pairs to plain loops and scalar
 * cases to bin_mul. When the result cell is also an operand, the product is built in a local cell
 * and moved in last.
 */
#include "ops/matmul.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/convert_drivers.h"
#include "core/error.h"
#include "core/tpool_plan.h"
#include "ops/bin_op_driver.h"
#include "ops/blas_library.h"
#include "ops/complex_arith.h"
#include "ops/driver_helpers.h"
#include "ops/op_type_rules.h"

namespace tl {

namespace {

// ---- the table ----

constexpr bool small_signed(int t) { return t == SBYTE || t == INT; }

// Tests run from the widest type down, so the first match wins: FLOAT by LONG64 is FLOAT, and
// ULONG64 by LONG64 is ULONG64. Operand order matters among the 32-bit results: ULONG by INT gives
// LONG, but INT by ULONG falls through to the last line and gives ULONG.
constexpr int32_t product_type(int x, int y) {
    if (!code_is_numeric(x) || !code_is_numeric(y)) return not_allowed;
    if (code_is_complex(x) || code_is_complex(y))
        return (x == DCOMPLEX || y == DCOMPLEX || x == DOUBLE || y == DOUBLE) ? DCOMPLEX : COMPLEX;
    if (x == DOUBLE || y == DOUBLE) return DOUBLE;
    if (x == FLOAT || y == FLOAT) return FLOAT;
    if (x == ULONG64 || y == ULONG64) return ULONG64;
    if (x == LONG64 || y == LONG64) return LONG64;
    if (x == ULONG) return small_signed(y) ? LONG : ULONG;
    return (small_signed(y) || y == LONG) ? LONG : ULONG;  // x a small integer or LONG
}

// Products and sums of the 32-bit and 64-bit integer results, in unsigned arithmetic (the same
// bits modulo 2^32 or 2^64 whatever the signedness). Rows of the job's range.
template <class U>
const U* in_a(const kernel_args* k) { return static_cast<const U*>(k->a); }
template <class U>
const U* in_b(const kernel_args* k) { return static_cast<const U*>(k->b); }
// The extra word carries the address of a record in the stack frame of the function that called
// run_integer_kernel, so the reference is good only while that frame lives.
const s_shape_record& shape_of(const kernel_args* k) {
    return *reinterpret_cast<const s_shape_record*>(uintptr_t(k->extra));
}

// Plain row-by-column sums over row-major data: x has inner elements per row, y has n. An inner
// count of 0 stores zeros. The rows outside first .. first + count - 1 are left untouched, so
// disjoint ranges could be computed independently.
template <class U>
void general_kernel(const kernel_args* k) {
    const s_shape_record& s = shape_of(k);
    const U* x = in_a<U>(k);
    const U* y = in_b<U>(k);
    U* c = static_cast<U*>(k->result);
    const int64_t n = s.columns, inner = s.inner;
    for (int64_t i = k->first; i < k->first + k->count; ++i)
        for (int64_t j = 0; j < n; ++j) {
            U sum = 0;
            for (int64_t q = 0; q < inner; ++q) sum = U(sum + U(x[i * inner + q] * y[q * n + j]));
            c[i * n + j] = sum;
        }
}
template <class U>
void square_kernel(const kernel_args* k) {
    general_kernel<U>(k);  // M = K = N
}
// Keeps four partial sums and joins them at the end. Regrouping is exact because unsigned addition
// wraps and is associative; the same step on floating elements could change the rounding. With
// inner = 6 the unrolled loop takes q = 0 .. 3 and the tail adds q = 4 and 5 to s0.
template <class U>
void matrix_vector_kernel(const kernel_args* k) {
    const s_shape_record& s = shape_of(k);
    const U* x = in_a<U>(k);
    const U* y = in_b<U>(k);
    U* c = static_cast<U*>(k->result);
    const int64_t inner = s.inner;
    for (int64_t i = k->first; i < k->first + k->count; ++i) {
        const U* row = x + i * inner;
        U s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        int64_t q = 0;
        for (; q + 3 < inner; q += 4) {
            s0 = U(s0 + U(row[q] * y[q]));
            s1 = U(s1 + U(row[q + 1] * y[q + 1]));
            s2 = U(s2 + U(row[q + 2] * y[q + 2]));
            s3 = U(s3 + U(row[q + 3] * y[q + 3]));
        }
        for (; q < inner; ++q) s0 = U(s0 + U(row[q] * y[q]));
        c[i] = U(s0 + s1 + s2 + s3);
    }
}
// Here the job's range counts result columns, not rows, since the result has a single row. The
// outer loop walks the rows of y, so memory is read in storage order.
template <class U>
void vector_matrix_kernel(const kernel_args* k) {
    const s_shape_record& s = shape_of(k);
    const U* x = in_a<U>(k);
    const U* y = in_b<U>(k);
    U* c = static_cast<U*>(k->result);
    const int64_t columns = s.columns;
    // The loop below accumulates into c[j], so the range must be cleared first, whatever the
    // buffer held; with no inner elements these zeros are the result.
    for (int64_t j = k->first; j < k->first + k->count; ++j) c[j] = 0;
    for (int64_t q = 0; q < s.inner; ++q)
        for (int64_t j = k->first; j < k->first + k->count; ++j) c[j] = U(c[j] + U(x[q] * y[q * columns + j]));
}

// The order must match the values of matmul_square to matmul_vector_matrix (0 to 3), which index
// this array.
template <class U>
constexpr std::array<element_kernel, 4> integer_kernels() {
    return {&square_kernel<U>, &general_kernel<U>, &matrix_vector_kernel<U>, &vector_matrix_kernel<U>};
}

// By default an operand whose type differs from the result type is converted to it. The overrides
// after that skip or redirect conversions where the width is already right: ULONG by INT has
// result LONG, yet x stays ULONG and only y becomes LONG. LONG by BYTE has result ULONG, with x
// kept and y widened to LONG.
constexpr s_matmul_record make_record(int x, int y) {
    const int32_t r = product_type(x, y);
    if (r == not_allowed) return {not_allowed, no_conversion, no_conversion, {}};
    int32_t xc = x == r ? no_conversion : r;
    int32_t yc = y == r ? no_conversion : r;
    // 32-bit products give the same bits either way: these operands stay or become LONG.
    if (x == ULONG && small_signed(y)) xc = no_conversion, yc = LONG;
    if (x == ULONG && y == LONG) xc = yc = no_conversion;
    if (x == LONG && (y == BYTE || y == UINT)) xc = no_conversion, yc = LONG;
    if (x == LONG && y == ULONG) xc = yc = no_conversion;
    // Stays null for floating results, so code that picks a kernel must rule those out with
    // is_floating_result first.
    std::array<element_kernel, 4> k{};
    // Signed and unsigned results share the kernels of their width, so an operand left in the
    // other signedness is read correctly.
    if (r == ULONG || r == LONG) k = integer_kernels<uint32_t>();
    if (r == ULONG64 || r == LONG64) k = integer_kernels<uint64_t>();
    return {r, xc, yc, {k[0], k[1], k[2], k[3]}};
}

struct s_matmul_table {
    s_matmul_record cell[type_code_count][type_code_count];
};
constexpr s_matmul_table build_matmul_table() {
    s_matmul_table t{};
    for (int x = 0; x < type_code_count; ++x)
        for (int y = 0; y < type_code_count; ++y) t.cell[x][y] = make_record(x, y);
    return t;
}
// constinit guarantees that the table is filled before any dynamic initialisation runs, so there
// is no start-up order to respect. The first index is the type of x, the second that of y, and the
// two cannot be swapped.
constinit const s_matmul_table matmul_table = build_matmul_table();

// ---- helpers ----

struct local_cell : c_data {
    // Lets temporaries go when their scope ends, so the branches below need no clean-up of their
    // own.
    ~local_cell() { undef(); }
};

bool is_floating_result(int32_t r) { return r == FLOAT || r == DOUBLE || r == COMPLEX || r == DCOMPLEX; }

// A missing extent counts as 1, which makes a vector of n elements look like n columns by one row
// and a scalar like 1 by 1.
int64_t extent_of(const c_data& cell, uint32_t i) {
    return cell.is_array() && i < cell.dims->n_dims ? cell.dims->extent(i) : 1;
}

// out becomes the [r, c] transpose of the first c * r elements (c columns, r rows) at data.
void transpose_into(c_data& out, const void* data, int32_t type, int64_t c, int64_t r) {
    out.make_matrix(type, r, c, true);
    const int64_t size = type_table[type].size;
    const auto* src = static_cast<const unsigned char*>(data);
    auto* dst = static_cast<unsigned char*>(out.address());
    // With c = 3 and r = 2, source element 1 (row 0, column 1) lands at 1 * 2 + 0 = 2. Elements
    // are copied as bytes of the type's size, so one loop serves every element width.
    for (int64_t i = 0; i < r; ++i)
        for (int64_t j = 0; j < c; ++j) std::memcpy(dst + (j * r + i) * size, src + (i * c + j) * size, size_t(size));
}

// The pool's size, unless OPENBLAS_NUM_THREADS set the library's count (which LAPACK shares); never
// more than the address-space limit leaves room for (a thread added later takes its buffer too).
void set_blas_threads() {
    if (blas_library().threads_fixed) return;
    // Remembers the count last set, so the library is called again only when the number changes.
    // The start value -1 can never equal n, which is at least 1, so the first pass sets it.
    static int32_t last = -1;
    int32_t n = tpool_threads_in_use() > 0 ? tpool_threads_in_use() : 1;
    if (const int32_t cap = blas_library().thread_cap; cap > 0) n = std::min(n, cap);
    if (n != last) {
        blas_library().set_num_threads(n);
        last = n;
    }
}

// One integer kernel as a job of one part and one step on the calling thread.
void run_integer_kernel(s_op_context& cx, element_kernel kernel, const void* x, const void* y, void* out,
                        int64_t count, const s_shape_record& shape) {
    // A context without a pool borrows the default one and keeps the pointer for later calls.
    if (!cx.pool) cx.pool = default_op_context().pool;
    s_kernel_step step{};
    step.base_a = const_cast<void*>(x);
    step.base_b = const_cast<void*>(y);
    step.base_result = out;
    // The kernels address the whole operand and result arrays through the base pointers, so no
    // scratch blocks are wanted.
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = uint64_t(uintptr_t(&shape));
    s_worker_job job{};
    job.count = count;
    job.chunk = count;
    job.element_size = 8;
    job.step_count = 1;
    job.steps = &step;
    tpool_submit(*cx.pool, job);
}

// Element arithmetic of the direct vector products, in the result type.
template <class V>
V el_mul(const V& a, const V& b) {
    if constexpr (std::is_same_v<V, s_complex>) return complex_mul_f4(a, b);
    else if constexpr (std::is_same_v<V, s_dcomplex>) return complex_mul_f8(a, b);
    else return V(a * b);
}
template <class V>
V el_add(const V& a, const V& b) {
    if constexpr (std::is_same_v<V, s_complex> || std::is_same_v<V, s_dcomplex>) return V{a.re + b.re, a.im + b.im};
    else return V(a + b);
}

// Both operands must already hold elements of V's width. Inner sums the pairwise products over the
// length of x, so the caller must have checked that y is as long. Otherwise the result has ny
// columns and nx rows: for nx = 2 and ny = 3, c[5] is a[1] * b[2].
template <class V>
void vector_products(const c_data& x, const c_data& y, c_data& out, int32_t r, bool inner) {
    const V* a = static_cast<const V*>(x.address());
    const V* b = static_cast<const V*>(y.address());
    const int64_t nx = x.n_elements(), ny = y.n_elements();
    if (inner) {
        V sum{};
        for (int64_t q = 0; q < nx; ++q) sum = el_add(sum, el_mul(a[q], b[q]));
        out.set_scalar_zero(r);
        std::memcpy(out.address(), &sum, sizeof sum);
        return;
    }
    out.make_matrix(r, ny, nx, true);
    V* c = static_cast<V*>(out.address());
    for (int64_t i = 0; i < nx; ++i)
        for (int64_t j = 0; j < ny; ++j) c[i * ny + j] = el_mul(a[i], b[j]);
}

// The direct products of two vectors, by result type; integers in their unsigned form.
void vector_products(const c_data& x, const c_data& y, c_data& out, int32_t r, bool inner) {
    switch (r) {
        case ULONG: case LONG: vector_products<uint32_t>(x, y, out, r, inner); break;
        case ULONG64: case LONG64: vector_products<uint64_t>(x, y, out, r, inner); break;
        case FLOAT: vector_products<float>(x, y, out, r, inner); break;
        case DOUBLE: vector_products<double>(x, y, out, r, inner); break;
        case COMPLEX: vector_products<s_complex>(x, y, out, r, inner); break;
        default: vector_products<s_dcomplex>(x, y, out, r, inner); break;
    }
    out.flags = (out.flags & ~c_data::TYPE_MASK) | uint32_t(r);
}

// Conjugation takes effect only together with transposition; a conjugate flag alone gives
// CblasNoTrans.
CBLAS_TRANSPOSE blas_transpose(bool transpose, bool conjugate) {
    if (!transpose) return CblasNoTrans;
    return conjugate ? CblasConjTrans : CblasTrans;
}

// op(A)[m x k] times op(B)[k x n] into c (ldc n), A and B row-major with leading dimensions.
void blas_gemm(int32_t r, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int64_t m, int64_t n, int64_t k, const void* a,
               int64_t lda, const void* b, int64_t ldb, void* c) {
    // The thread count is refreshed before the product because the pool's size may have changed
    // since the last one. In the calls below beta is zero, so BLAS does not read the old contents
    // of c, and the buffer needs no clearing.
    set_blas_threads();
    const s_blas_library& blas = blas_library();
    switch (r) {
        case FLOAT:
            blas.sgemm(CblasRowMajor, ta, tb, blasint(m), blasint(n), blasint(k), 1.0f, static_cast<const float*>(a),
                        blasint(lda), static_cast<const float*>(b), blasint(ldb), 0.0f, static_cast<float*>(c),
                        blasint(n));
            break;
        case DOUBLE:
            blas.dgemm(CblasRowMajor, ta, tb, blasint(m), blasint(n), blasint(k), 1.0, static_cast<const double*>(a),
                        blasint(lda), static_cast<const double*>(b), blasint(ldb), 0.0, static_cast<double*>(c),
                        blasint(n));
            break;
        case COMPLEX: {
            // The complex CBLAS routines take alpha and beta by address, unlike the real ones,
            // hence the named constants.
            const s_complex one{1, 0}, zero{0, 0};
            blas.cgemm(CblasRowMajor, ta, tb, blasint(m), blasint(n), blasint(k), &one, a, blasint(lda), b,
                        blasint(ldb), &zero, c, blasint(n));
            break;
        }
        default: {
            const s_dcomplex one{1, 0}, zero{0, 0};
            blas.zgemm(CblasRowMajor, ta, tb, blasint(m), blasint(n), blasint(k), &one, a, blasint(lda), b,
                        blasint(ldb), &zero, c, blasint(n));
            break;
        }
    }
}

// y = op(A) x with A [m rows, n columns] row-major.
void blas_gemv(int32_t r, bool transpose, int64_t m, int64_t n, const void* a, const void* x, void* y) {
    set_blas_threads();
    const s_blas_library& blas = blas_library();
    const CBLAS_TRANSPOSE t = transpose ? CblasTrans : CblasNoTrans;
    switch (r) {
        case FLOAT:
            blas.sgemv(CblasRowMajor, t, blasint(m), blasint(n), 1.0f, static_cast<const float*>(a), blasint(n),
                        static_cast<const float*>(x), 1, 0.0f, static_cast<float*>(y), 1);
            break;
        case DOUBLE:
            blas.dgemv(CblasRowMajor, t, blasint(m), blasint(n), 1.0, static_cast<const double*>(a), blasint(n),
                        static_cast<const double*>(x), 1, 0.0, static_cast<double*>(y), 1);
            break;
        case COMPLEX: {
            const s_complex one{1, 0}, zero{0, 0};
            blas.cgemv(CblasRowMajor, t, blasint(m), blasint(n), &one, a, blasint(n), x, 1, &zero, y, 1);
            break;
        }
        default: {
            const s_dcomplex one{1, 0}, zero{0, 0};
            blas.zgemv(CblasRowMajor, t, blasint(m), blasint(n), &one, a, blasint(n), x, 1, &zero, y, 1);
            break;
        }
    }
}

// Matrix [cx, rx] times matrix [cy, ry] (the first c * r elements of each), flags 1 and 2 using
// an operand transposed, 4 and 8 conjugated with it (complex results through CBLAS only).
void matrix_matrix(s_op_context& cx, const s_matmul_record& rec, const c_data& x, int64_t cx0, int64_t rx0,
                   const c_data& y, int64_t cy0, int64_t ry0, int32_t flags, c_data& out) {
    const int32_t r = rec.result_type;
    const bool tx = flags & matmul_transpose_x, ty = flags & matmul_transpose_y;
    // Shapes as the product sees them: a stored [3, 2] x with its transpose flag counts as 2
    // columns and 3 rows. The columns of x must then equal the rows of y.
    const int64_t cxt = tx ? rx0 : cx0, rxt = tx ? cx0 : rx0;
    const int64_t cyt = ty ? ry0 : cy0, ryt = ty ? cy0 : ry0;
    if (ryt != cxt) raise_error_arg(E_INVDIM, 2);
    const int64_t m = rxt, n = cyt, k = cxt;
    // The first extent counts columns, so n comes before m.
    out.make_matrix(r, n, m, true);
    if (is_floating_result(r)) {
        const bool complex = r == COMPLEX || r == DCOMPLEX;
        // CBLAS transposes on its own, so it gets the original data, and the leading dimensions
        // remain the stored column counts cx0 and cy0, not the swapped ones.
        blas_gemm(r, blas_transpose(tx, complex && (flags & matmul_conjugate_x)),
                  blas_transpose(ty, complex && (flags & matmul_conjugate_y)), m, n, k, x.address(), cx0,
                  y.address(), cy0, out.address());
        return;
    }
    local_cell xt, yt;
    const void* xd = x.address();
    const void* yd = y.address();
    // The integer kernels know no transposition, so a flagged operand is first copied in
    // transposed form. The copy keeps the operand's own type, which after conversion may still
    // differ from r in signedness.
    if (tx) {
        transpose_into(xt, xd, x.type(), cx0, rx0);
        xd = xt.address();
    }
    if (ty) {
        transpose_into(yt, yd, y.type(), cy0, ry0);
        yd = yt.address();
    }
    // True when both operands, as used, are square and of one size.
    const bool square = cxt == rxt && cyt == ryt && cxt == cyt;
    const s_shape_record shape{m, ryt, k, n};
    run_integer_kernel(cx, rec.kernels[square ? matmul_square : matmul_general], xd, yd, out.address(), m, shape);
}

}  // namespace

// Both codes index the table directly and are not checked here, so they must lie in 0 ..
// type_code_count - 1.
const s_matmul_record& matmul_record(int32_t x_type, int32_t y_type) { return matmul_table.cell[x_type][y_type]; }

void matrix_multiply(s_op_context& cx, c_data& x_in, c_data& y_in, c_data& result_in, int32_t flags) {
    c_data* x = &x_in;
    c_data* y = &y_in;
    c_data* result = &result_in;
    while (x->is_ref() || y->is_ref() || result->is_ref()) follow_references(x, y, result);
    if (!x->is_defined()) raise_error_arg(E_UNDEF, 1);
    if (!y->is_defined()) raise_error_arg(E_UNDEF, 2);
    if (!code_is_numeric(x->type())) raise_error_arg(E_NUM, 1);
    if (!code_is_numeric(y->type())) raise_error_arg(E_NUM, 2);
    const s_matmul_record& rec = matmul_record(x->type(), y->type());
    const int32_t r = rec.result_type;
    // x and y are redirected to converted copies below; the original pointers are kept to compare
    // with the result and with each other.
    c_data* const x_given = x;
    c_data* const y_given = y;

    local_cell xc, yc, built;
    // Scalars are left alone here, because their products go through bin_mul.
    const bool convert_x = x->is_array() && rec.x_conv != no_conversion;
    const bool convert_y = y->is_array() && rec.y_conv != no_conversion;
    if (convert_x) {
        xc.make_array(rec.x_conv, *x->dims, true);
        convert_elements(x->n_elements(), x->type(), x->address(), rec.x_conv, xc.address());
    }
    if (convert_y) {
        yc.make_array(rec.y_conv, *y->dims, true);
        convert_elements(y->n_elements(), y->type(), y->address(), rec.y_conv, yc.address());
    }
    // Must compare the given cells, since x and y may point to the local copies afterwards.
    const bool result_is_operand = result == x_given || result == y_given;
    // Operands are let go only after both conversions are done: x and y may be one cell, and the
    // second conversion still reads it. For the same reason y is skipped when it is the cell
    // already handled as x.
    if (convert_x) {
        x->undef_temp_unless(result);
        x = &xc;
    }
    if (convert_y) {
        if (y_given != x_given || !convert_x) y->undef_temp_unless(result);
        y = &yc;
    }
    // The products write the output while still reading the operands, so a result that is also an
    // operand needs a separate buffer until the end.
    c_data& out = result_is_operand ? static_cast<c_data&>(built) : *result;

    // 0 is a scalar, 1 a vector, 2 an array of two or more dimensions, of which the first two
    // extents count.
    const int kx = x->is_scalar() ? 0 : (x->dims->n_dims == 1 ? 1 : 2);
    const int ky = y->is_scalar() ? 0 : (y->dims->n_dims == 1 ? 1 : 2);
    const int64_t c0 = extent_of(*x, 0), r0 = extent_of(*x, 1);
    const int64_t c1 = extent_of(*y, 0), r1 = extent_of(*y, 1);

    // bin_mul picks its own product type, so the value is converted to the table's type r and
    // stored as a one-element vector, not as a scalar.
    if (kx == 0 && ky == 0) {
        local_cell product;
        bin_mul(cx, *x, *y, product, 0);
        out.make_vector(r, 1, true);
        convert_element(product.type(), product.address(), r, out.address());
    } else if (kx == 0) {
        if (ky == 2) y->check_extent(1, 1);
        bin_mul(cx, *x, *y, out, 0);
    } else if (ky == 0) {
        if (kx == 2) x->check_extent(0, 1);
        bin_mul(cx, *x, *y, out, 0);
        // A vector times a scalar becomes a column: n elements are reshaped to [1, n]. The element
        // order is the same either way, so just the extents and strides change.
        if (kx == 1) {
            const int64_t n = out.n_elements();
            const int64_t e[2] = {1, n};
            out.dims->set_extents(2, e, n);
            out.dims->set_strides();
        }
    } else if (kx == 1 && ky == 1) {
        // For two vectors the transpose flag of y selects the inner product, which needs equal
        // lengths; without it the outer product is formed and the lengths are free.
        const bool inner = flags & matmul_transpose_y;
        if (inner && x->n_elements() != y->n_elements()) raise_error_arg(E_INVDIM, 2);
        vector_products(*x, *y, out, r, inner);
    } else if (kx == 1) {
        // vector [n] by matrix [c, r]: element j is the sum over k of x[k] * y(j, k).
        local_cell yt;
        const c_data* ym = y;
        int64_t c = c1, rows = r1;
        // Transposed up front for floating types too, so the code after it sees a plain matrix of
        // c columns and rows rows.
        if (flags & matmul_transpose_y) {
            transpose_into(yt, y->address(), y->type(), c1, r1);
            ym = &yt;
            c = r1;
            rows = c1;
        }
        const int64_t n = x->n_elements();
        if (rows != n) raise_error_arg(E_INVDIM, 2);
        out.make_vector(r, c, true);
        if (is_floating_result(r)) {
            // A row vector times a matrix equals the transposed matrix times that vector, hence
            // the transposed call with n rows and c columns.
            blas_gemv(r, true, n, c, ym->address(), x->address(), out.address());
        } else {
            const s_shape_record shape{1, n, n, c};
            // The count is c because this kernel's range runs over columns.
            run_integer_kernel(cx, rec.kernels[matmul_vector_matrix], x->address(), ym->address(), out.address(), c,
                               shape);
        }
    } else if (ky == 1) {
        const int64_t m = y->n_elements();
        // Tested before the one-column case, so a one-column matrix with a one-element vector is
        // taken here, as matrix by column.
        if (m == c0) {
            // matrix [c, r] by vector [c]: result [1, r].
            out.make_matrix(r, 1, r0, true);
            // If the cell ended up with one dimension, the two extents are put back so that the
            // result stays a column of r0 rows.
            if (out.dims->n_dims == 1 && r0 > 1) {
                const int64_t e[2] = {1, r0};
                out.dims->set_extents(2, e, r0);
                out.dims->set_strides();
            }
            if (is_floating_result(r)) {
                blas_gemv(r, false, r0, c0, x->address(), y->address(), out.address());
            } else {
                // The vector serves as a matrix with one column, so general_kernel reads y[q] and
                // writes one element per row.
                const s_shape_record shape{r0, c0, c0, 1};
                const int32_t kernel = (c0 == 1 && r0 == 1) ? matmul_square : matmul_general;
                run_integer_kernel(cx, rec.kernels[kernel], x->address(), y->address(), out.address(), r0, shape);
            }
        } else if (c0 == 1) {
            // The vector acts as a one-row matrix here: without flags, a [1, 4] matrix by 3
            // elements gives a [3, 4] result.
            matrix_matrix(cx, rec, *x, c0, r0, *y, m, 1, flags, out);
        } else {
            raise_error_arg(E_INVDIM, 2);
        }
    } else {
        matrix_matrix(cx, rec, *x, c0, r0, *y, c1, r1, flags, out);
    }
    // Comes last because it replaces an operand that the branches above may still read.
    if (result_is_operand) result->move(built);
}

// Runs in the work area that op_context selects for this machine and returns the result cell as
// given, even if it is a reference.
c_data* machine_matrix_multiply(c_machine& machine, c_data& x, c_data& y, c_data& result, int32_t flags) {
    matrix_multiply(op_context(&machine), x, y, result, flags);
    return &result;
}

}  // namespace tl
