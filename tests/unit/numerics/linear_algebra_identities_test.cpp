// The LAPACK-backed routines on random matrices of every work type: P L U = A, L L^H = A, small
// residuals of solutions, A v = lambda v with unit v, U diag(W) V^H = A; and input matrices that
// come back bit for bit, after an error too.
#include "numerics/linear_cholesky.h"
#include "numerics/linear_lu.h"
#include "numerics/singular_value.h"
#include "numerics/symmetric_eigen.h"

#include "../arrays/routine_frame_util.h"
#include "numerics/lapack_convention.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tl::test {
namespace {

// M(r, c) = A[c, r]: element r * columns + c.
template <typename T>
void fill_random(c_data& a, int64_t columns, int64_t rows, uint32_t seed) {
    const int64_t extents[2] = {columns, rows};
    a.make_array_extents(type_code_of<T>, 2, extents, true);
    // The fixed seed makes a failing matrix come back on the next run. Callers derive it from the
    // order or shape, so sizes do not share a number sequence.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    T* p = static_cast<T*>(a.address());
    for (int64_t i = 0; i < columns * rows; ++i) {
        if constexpr (is_complex_work<T>) p[i] = T(real_of<T>(u(gen)), real_of<T>(u(gen)));
        else p[i] = T(u(gen));
    }
}

// Takes a copy, so the snapshot survives routines that overwrite their argument. T must be the
// array's element type, because the byte count is the element count times sizeof(T).
template <typename T>
std::vector<T> values(const c_data& a) {
    std::vector<T> v(static_cast<size_t>(a.n_elements()));
    std::memcpy(v.data(), a.address(), v.size() * sizeof(T));
    return v;
}

// The modulus for complex types, widened to double so that errors of every work type are
// accumulated and compared alike.
template <typename T>
double magnitude(const T& v) {
    return std::abs(v);
}

// Goes through the real type because numeric_limits has no specialisation for std::complex and
// would return zero, making every tolerance zero.
template <typename T>
double epsilon() {
    return std::numeric_limits<real_of<T>>::epsilon();
}

// std::conj of a real number returns a complex one, so real types take the other branch and the
// result stays a T.
template <typename T>
T conj_of(const T& v) {
    if constexpr (is_complex_work<T>) return std::conj(v);
    else return v;
}

// Hermitian positive definite: B B^H + n I.
template <typename T>
void fill_positive_definite(c_data& a, int64_t n, uint32_t seed) {
    c_data b;
    fill_random<T>(b, n, n, seed);
    const std::vector<T> m = values<T>(b);
    const int64_t extents[2] = {n, n};
    a.make_array_extents(type_code_of<T>, 2, extents, true);
    T* p = static_cast<T*>(a.address());
    for (int64_t r = 0; r < n; ++r)
        for (int64_t c = 0; c < n; ++c) {
            // B B^H alone can be singular or nearly so. Adding n to the diagonal raises every
            // eigenvalue to at least n, up to rounding, which keeps the factorisation well
            // conditioned.
            T sum = r == c ? T(real_of<T>(n)) : T(0);
            for (int64_t k = 0; k < n; ++k) sum += m[size_t(r * n + k)] * conj_of(m[size_t(c * n + k)]);
            p[r * n + c] = sum;
        }
    // The product has been written to a, so the temporary array can be released.
    b.undef();
}

// Runs the routine on the frame; an error fails the test with its code.
void run(void (*routine)(c_arg&), s_test_frame& f) {
    const c_error e = raised([&] { routine(f.frame()); });
    ASSERT_EQ(e.code, 0);
}

// An empty template over the routine fixture, needed because a typed suite takes its fixture as a
// class template with one type parameter.
template <typename T>
struct LinearAlgebraIdentities : ArrayRoutineTest {};

using work_types = ::testing::Types<float, double, cfloat, cdouble>;
TYPED_TEST_SUITE(LinearAlgebraIdentities, work_types);

const int64_t orders[] = {1, 2, 5, 64};
// A 1 x 1 array keeps one dimension: the routines that require two take orders from 2.
const int64_t matrix_orders[] = {2, 5, 64};

TYPED_TEST(LinearAlgebraIdentities, LuFactorReproducesTheMatrix) {
    using T = TypeParam;
    for (int64_t n : orders) {
        SCOPED_TRACE(n);
        s_test_frame f(4);
        c_data& a = f.cell();
        fill_random<T>(a, n, n, uint32_t(n));
        // The factorisation overwrites a, so the matrix to compare with is saved first.
        const std::vector<T> m = values<T>(a);
        c_data& index = f.cell();
        f.add(a);
        f.add(index);
        run(sp_la_ludc, f);
        const std::vector<T> lu = values<T>(a);
        const auto* piv = static_cast<const int32_t*>(index.address());
        std::vector<T> pm = m;
        // Applies the 1-based row exchanges to the saved matrix, first to last. The order matters
        // because later exchanges act on rows already moved: pivots 2, 3, 3 swap rows 1 and 2,
        // then rows 2 and 3.
        for (int64_t i = 0; i < n; ++i)
            for (int64_t c = 0; c < n; ++c) std::swap(pm[size_t(i * n + c)], pm[size_t((piv[i] - 1) * n + c)]);
        double worst = 0, scale = 0;
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = 0; c < n; ++c) {
                T sum = 0;
                for (int64_t k = 0; k <= std::min(r, c); ++k) {
                    // Both factors share one array: U on and above the diagonal, L below it. The
                    // unit diagonal of L is not stored, so it is supplied here, and terms past
                    // min(r, c) are zero.
                    const T l = k == r ? T(1) : lu[size_t(r * n + k)];
                    sum += l * lu[size_t(k * n + c)];
                }
                worst = std::max(worst, magnitude(sum - pm[size_t(r * n + c)]));
                scale = std::max(scale, magnitude(pm[size_t(r * n + c)]));
            }
        // The bound grows with the order and the largest entry. For float at n = 64 it is 100 * 64
        // * 1.2e-7, about 7.6e-4 of that entry.
        EXPECT_LE(worst, 100 * double(n) * epsilon<T>() * scale);
    }
}

TYPED_TEST(LinearAlgebraIdentities, LuSolutionHasASmallResidualAndLeavesTheFactor) {
    using T = TypeParam;
    for (int64_t n : orders) {
        SCOPED_TRACE(n);
        s_test_frame f(4);
        c_data& a = f.cell();
        fill_random<T>(a, n, n, uint32_t(7 * n));
        const std::vector<T> m = values<T>(a);
        c_data& lu = f.cell();
        lu.assign(a);
        c_data& index = f.cell();
        f.add(lu);
        f.add(index);
        run(sp_la_ludc, f);
        // Saved after factoring, to show below that solving leaves the factor as it was.
        const std::vector<T> factor = values<T>(lu);
        c_data& b = f.cell();
        // Each right-hand side is a column of b, so entry r of system k is at r * nrhs + k, and x
        // is read the same way.
        const int64_t nrhs = n > 1 ? 3 : 1;
        fill_random<T>(b, nrhs, n, uint32_t(n + 1));
        const std::vector<T> rhs = values<T>(b);
        // The solver is a function, so it gets its own frame and its answer is read from that
        // frame's result.
        s_test_frame g(2);
        g.add(lu);
        g.add(index);
        g.add(b);
        run(sf_la_lusol, g);
        EXPECT_EQ(values<T>(lu), factor);
        const std::vector<T> x = values<T>(g.result);
        double worst = 0, anorm = 0, xnorm = 0;
        for (int64_t k = 0; k < nrhs; ++k)
            for (int64_t r = 0; r < n; ++r) {
                T sum = 0;
                for (int64_t c = 0; c < n; ++c) sum += m[size_t(r * n + c)] * x[size_t(c * nrhs + k)];
                worst = std::max(worst, magnitude(sum - rhs[size_t(r * nrhs + k)]));
                xnorm = std::max(xnorm, magnitude(x[size_t(r * nrhs + k)]));
            }
        // The infinity norm of the matrix: the largest sum of magnitudes along a row.
        for (int64_t r = 0; r < n; ++r) {
            double row = 0;
            for (int64_t c = 0; c < n; ++c) row += magnitude(m[size_t(r * n + c)]);
            anorm = std::max(anorm, row);
        }
        // A stable solve keeps the residual small relative to the norms of A and x even when A is
        // ill conditioned. Comparing x with a known solution would need the condition number in
        // the bound.
        EXPECT_LE(worst, 100 * epsilon<T>() * anorm * xnorm * double(n));
    }
}

TYPED_TEST(LinearAlgebraIdentities, CholeskyFactorReproducesTheMatrix) {
    using T = TypeParam;
    for (int64_t n : matrix_orders) {
        SCOPED_TRACE(n);
        s_test_frame f(3);
        c_data& a = f.cell();
        fill_positive_definite<T>(a, n, uint32_t(3 * n));
        const std::vector<T> m = values<T>(a);
        f.add(a);
        run(sp_la_choldc, f);
        const std::vector<T> l = values<T>(a);
        double worst = 0;
        // Only the lower triangle is compared: the matrix is Hermitian, and the array holds L only
        // there. The sum stops at k = c because L(c, k) is zero beyond its diagonal.
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = 0; c <= r; ++c) {
                T sum = 0;
                for (int64_t k = 0; k <= c; ++k) sum += l[size_t(r * n + k)] * conj_of(l[size_t(c * n + k)]);
                worst = std::max(worst, magnitude(sum - m[size_t(r * n + c)]));
            }
        // No measured scale is needed. A diagonal entry is n plus n squared magnitudes of at most
        // 2 each, so entries stay within about 3n, and the second factor n covers that growth.
        EXPECT_LE(worst, 100 * double(n) * double(n) * epsilon<T>());
        // The strict upper triangle keeps the matrix's own values.
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = r + 1; c < n; ++c) EXPECT_EQ(l[size_t(r * n + c)], m[size_t(r * n + c)]);
    }
}

TYPED_TEST(LinearAlgebraIdentities, EigenvectorsOfHermitianMatrices) {
    using T = TypeParam;
    using R = real_of<T>;
    for (int64_t n : matrix_orders) {
        SCOPED_TRACE(n);
        s_test_frame f(9);
        c_data& a = f.cell();
        fill_positive_definite<T>(a, n, uint32_t(5 * n));
        const std::vector<T> m = values<T>(a);
        c_data& vectors = f.cell();
        f.add(a);
        f.set_keyword(1, vectors);
        run(sf_la_eigenql, f);
        // Unlike the factorisations above, this routine must leave its input matrix as it was.
        EXPECT_EQ(values<T>(a), m);
        // Eigenvalues of a Hermitian matrix are real, so they are read as R even when the matrix
        // and vectors are complex.
        const std::vector<R> w = values<R>(f.result);
        const std::vector<T> v = values<T>(vectors);
        double worst = 0;
        for (int64_t k = 0; k < n; ++k) {
            double norm = 0;
            for (int64_t r = 0; r < n; ++r) {
                T sum = 0;
                // Vector k occupies n consecutive elements from k * n. The product A v is tested
                // instead of v itself, because a unit eigenvector is determined only up to its
                // sign or complex phase.
                for (int64_t c = 0; c < n; ++c) sum += m[size_t(r * n + c)] * v[size_t(k * n + c)];
                worst = std::max(worst, magnitude(sum - w[size_t(k)] * v[size_t(k * n + r)]));
                // std::norm is the squared magnitude, so the sum is the squared length and must be
                // 1. This also rules out a zero vector, which would satisfy the residual test.
                norm += std::norm(v[size_t(k * n + r)]);
            }
            EXPECT_NEAR(norm, 1.0, 100 * double(n) * epsilon<T>());
        }
        EXPECT_LE(worst, 1000 * double(n) * double(n) * epsilon<T>());
    }
}

TYPED_TEST(LinearAlgebraIdentities, SingularValueDecompositionReproducesTheMatrix) {
    using T = TypeParam;
    using R = real_of<T>;
    const struct {
        int64_t columns, rows;
    } shapes[] = {{1, 3}, {2, 3}, {3, 2}, {5, 5}, {64, 40}, {10, 30}, {30, 10}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.columns * 100 + s.rows);
        // Each shape runs without keyword 0 and with it set, and both runs must satisfy the same
        // identity.
        for (bool dc : {false, true}) {
            s_test_frame f(3);
            c_data& a = f.cell();
            fill_random<T>(a, s.columns, s.rows, uint32_t(s.columns + 11 * s.rows));
            const std::vector<T> m = values<T>(a);
            c_data &w = f.cell(), &u = f.cell(), &v = f.cell(), &dbl = f.cell(), &flag = f.cell();
            f.add(a);
            f.add(w);
            f.add(u);
            f.add(v);
            flag.set_long(1);
            // Set to 1 for double and cdouble and to 0 otherwise, matching the types R and T in
            // which the results are read below.
            dbl.set_long(std::is_same_v<R, double> ? 1 : 0);
            if (dc) f.set_keyword(0, flag);
            f.set_keyword(1, dbl);
            run(sp_la_svd, f);
            // U and V have only k columns, which is therefore their row stride. For 2 columns and
            // 3 rows k is 2, so U holds 3 x 2 elements and V 2 x 2.
            const int64_t k = std::min(s.columns, s.rows);
            const std::vector<R> sv = values<R>(w);
            const std::vector<T> uu = values<T>(u), vv = values<T>(v);
            double worst = 0;
            for (int64_t r = 0; r < s.rows; ++r)
                for (int64_t c = 0; c < s.columns; ++c) {
                    T sum = 0;
                    // V is returned unconjugated, so the conjugate that V^H requires is taken
                    // here.
                    for (int64_t j = 0; j < k; ++j) sum += uu[size_t(r * k + j)] * sv[size_t(j)] * conj_of(vv[size_t(c * k + j)]);
                    worst = std::max(worst, magnitude(sum - m[size_t(r * s.columns + c)]));
                }
            EXPECT_LE(worst, 100 * double(s.columns + s.rows) * epsilon<T>());
        }
    }
}

TEST_F(ArrayRoutineTest, InputMatricesComeBackBitForBitAfterAnError) {
    // LA_LUSOL with a bad right-hand side fails after its checks; LA_CHOLSOL transposes the
    // named factor in place and back.
    s_test_frame f(2);
    c_data& a = f.cell();
    fill_random<float>(a, 3, 3, 42);
    const std::vector<float> before = values<float>(a);
    c_data& index = f.cell();
    index.make_vector(LONG, 3, false);
    // Pivots 1, 2, 3 exchange nothing and are all in range, so the pivot vector gives no reason
    // for an error.
    for (int32_t i = 0; i < 3; ++i) static_cast<int32_t*>(index.address())[i] = i + 1;
    c_data& bad = f.cell();
    // Four elements cannot be a right-hand side for a system of order 3, which is what raises
    // E_INVDIM.
    bad.make_vector(FLOAT, 4, false);
    f.add(a);
    f.add(index);
    f.add(bad);
    EXPECT_EQ(raised([&] { sf_la_lusol(f.frame()); }).code, E_INVDIM);
    EXPECT_EQ(values<float>(a), before);
    s_test_frame g(2);
    c_data& spd = g.cell();
    // The matrix itself is passed where a Cholesky factor belongs. Its diagonal is positive, so
    // the solve can run, and only the unchanged input is checked, not the solution.
    fill_positive_definite<float>(spd, 3, 9);
    const std::vector<float> spd_before = values<float>(spd);
    c_data& b = g.cell();
    fill_random<float>(b, 2, 3, 5);
    g.add(spd);
    g.add(b);
    run(sf_la_cholsol, g);
    EXPECT_EQ(values<float>(spd), spd_before);
}

}  // namespace
}  // namespace tl::test
