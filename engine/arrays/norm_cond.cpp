/*
 * Computes vector and matrix norms and condition numbers in double precision, converting to the
 * result type only when the value is stored. Both routines check the argument, settle the result
 * type and the norm selector, then read the elements through a work copy that borrows the
 * argument's storage when its type already fits. Sums and maxima leave non-finite elements out,
 * while the singular value path passes them on unfiltered. Unless singular values are asked for,
 * the condition number applies one matrix norm to the matrix and to its inverse.
 */
#include "arrays/norm_cond.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "numerics/matrix_factoring.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tl {

// The KW_ constants below are positions in this list, so the two must change together.
const char* const kw_norm_cond[] = {"double", "lnorm", nullptr};

namespace {

enum : int32_t { KW_DOUBLE = 0, KW_LNORM = 1 };

using dcomplex = std::complex<double>;

// The elements of a in DOUBLE, or DCOMPLEX for complex data: read in place when a already has
// that type, copied when converted or when a factorisation is to overwrite them.
struct s_work_copy {
    bool complex_data;
    const double* data = nullptr;
    std::vector<double> numbers;  // the copy, two per element for complex data
    explicit s_work_copy(c_data& a) : complex_data(a.type() == COMPLEX || a.type() == DCOMPLEX) {
        const int32_t work = complex_data ? DCOMPLEX : DOUBLE;
        if (a.type() == work) {
            data = static_cast<const double*>(a.address());
            count = a.n_elements();
            return;
        }
        count = a.n_elements();
        numbers.resize(size_t(complex_data ? 2 * count : count));
        convert_elements(count, a.type(), a.address(), work, numbers.data());
        data = numbers.data();
    }
    // An empty vector means data still points into the argument; copying first keeps a
    // factorisation from altering the caller's array.
    double* writable() {
        if (numbers.empty()) {
            numbers.assign(data, data + (complex_data ? 2 * count : count));
            data = numbers.data();
        }
        return numbers.data();
    }
    // |element i|, or -1 when it is not finite.
    double magnitude(int64_t i) const {
        if (!complex_data) {
            const double x = data[i];
            return std::isfinite(x) ? std::fabs(x) : -1.0;
        }
        const double re = data[2 * i];
        const double im = data[2 * i + 1];
        return std::isfinite(re) && std::isfinite(im) ? std::hypot(re, im) : -1.0;
    }
    int64_t count = 0;
};

// A negative p selects the Euclidean norm and p 0 the largest magnitude. For {3, 4}, p 1 gives 7,
// p 2 gives 5 and p 0 gives 4.
double vector_norm(const s_work_copy& w, int64_t n, double p) {
    if (p < 0) p = 2;
    double result = 0;
    if (p == 0) {
        // Starting from 0, the maximum discards the -1 of a non-finite element, so a vector with
        // no finite element gives 0.
        for (int64_t i = 0; i < n; ++i) result = std::max(result, w.magnitude(i));
        return result;
    }
    for (int64_t i = 0; i < n; ++i) {
        const double v = w.magnitude(i);
        if (v < 0) continue;
        result += p == 1 ? v : p == 2 ? v * v : std::pow(v, p);
    }
    return p == 1 ? result : p == 2 ? std::sqrt(result) : std::pow(result, 1.0 / p);
}

// p 0: the largest row sum of magnitudes; 1: the largest column sum; 2: the largest singular value.
double matrix_norm(s_work_copy& w, int64_t ncol, int64_t nrow, int32_t p) {
    // The factorisation gets w's own storage to work in, so w must not be read as the matrix
    // afterwards.
    if (p == 2) {
        const std::vector<double> s = singular_values(w.complex_data, w.writable(), ncol, nrow);
        return s.empty() ? 0.0 : *std::max_element(s.begin(), s.end());
    }
    const bool by_column = p == 1;
    const int64_t lines = by_column ? ncol : nrow;
    const int64_t along = by_column ? nrow : ncol;
    double largest = 0;
    for (int64_t l = 0; l < lines; ++l) {
        double sum = 0;
        for (int64_t k = 0; k < along; ++k) {
            // The column index varies fastest: with ncol 3, column 1 of row 1 is element 1 * 3 + 1
            // = 4.
            const double v = w.magnitude(by_column ? k * ncol + l : l * ncol + k);
            if (v > 0) sum += v;
        }
        largest = std::max(largest, sum);
    }
    return largest;
}

// Keeps an explicit zero apart from an absent keyword: 0 if flag stays at -1, 1 if the keyword is
// set, -1 if it is given as zero.
int32_t double_state(c_arg& arg) {
    int32_t flag = -1;
    keyword_flag(keyword_slot(arg, KW_DOUBLE), flag);
    return flag < 0 ? 0 : flag ? 1 : -1;
}

// An undefined variable passed as LNORM counts as absent, so the callers keep their default.
c_data* lnorm_cell(c_arg& arg) {
    c_data* cell = keyword_slot(arg, KW_LNORM);
    return cell && is_defined(cell) ? cell : nullptr;
}

void store_result(c_arg& arg, int32_t type, double value) {
    arg.result->set_scalar_zero(type);
    convert_element(DOUBLE, &value, type, arg.result->address());
}

}  // namespace

void sf_norm(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_NORM");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    const uint32_t n_dims = a.dims->n_dims;
    if (n_dims > 2) raise_error_arg(E_INVDIM, 1);
    const int32_t type = float_result_type(FLOAT, double_state(arg));
    double p = -1;
    if (c_data* cell = lnorm_cell(arg)) p = to_f8(*cell, keyword_position(KW_LNORM));
    // -1 has to pass because it is the default; further down it turns into 0 for a matrix and 2
    // for a vector.
    if (n_dims == 2 && p != -1 && p != 0 && p != 1 && p != 2) raise_error_arg(E_RANGE, keyword_position(KW_LNORM));
    s_work_copy w(a);
    const double norm = n_dims == 1 ? vector_norm(w, a.n_elements(), p)
                                    : matrix_norm(w, a.dims->extent(0), a.dims->extent(1), p < 0 ? 0 : int32_t(p));
    store_result(arg, type, norm);
}

void sf_cond(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_COND");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    if (a.dims->n_dims != 2) raise_error_arg(E_INVDIM, 1);
    const int32_t base = a.type() == DOUBLE || a.type() == DCOMPLEX ? DOUBLE : FLOAT;
    const int32_t type = float_result_type(base, double_state(arg));
    int32_t p = 0;
    if (c_data* cell = lnorm_cell(arg)) p = to_i4_strict(*cell, keyword_position(KW_LNORM));
    // The unsigned comparison also rejects negatives: -1 becomes 4294967295.
    if (uint32_t(p) > 2) raise_error_arg(E_INVVALUE, keyword_position(KW_LNORM));
    const int64_t ncol = a.dims->extent(0);
    const int64_t nrow = a.dims->extent(1);
    s_work_copy w(a);
    if (p == 2) {
        // The ratio of singular values needs no inverse, so this path comes before the square test
        // and accepts rectangular matrices.
        const std::vector<double> s = singular_values(w.complex_data, w.writable(), ncol, nrow);
        const auto [smallest, largest] = std::minmax_element(s.begin(), s.end());
        store_result(arg, type, *largest / *smallest);
        return;
    }
    if (ncol != nrow) raise_error_arg(E_INVDIM, 1);
    // Inversion overwrites its input, and the norm of the original is still needed, hence a second
    // copy.
    s_work_copy inverse(a);
    if (invert_in_place(inverse.complex_data, inverse.writable(), ncol) != 0) {
        arg.result->set_long(-1);
        return;
    }
    const double c = matrix_norm(w, ncol, nrow, p) * matrix_norm(inverse, ncol, nrow, p);
    store_result(arg, type, c);
}

}  // namespace tl
