/*
 * Brings a matrix to reduced row echelon form in place, in a floating-point work type. sf_tl_rref
 * validates the input, picks the cell to work in and converts the elements; reduce settles the
 * zero threshold from the still untouched values, runs eliminate and then stores the pivot lists.
 * Rows are contiguous, so column j of row r lies at r * ncol + j. When a separate work cell was
 * needed, it is moved into the result last.
 */
#include "arrays/rref.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tl {

const char* const kw_tl_rref[] = {"eps", "pivot_columns", "pivot_values", nullptr};

namespace {

enum : int32_t { KW_EPS = 0, KW_PIVOT_COLUMNS = 1, KW_PIVOT_VALUES = 2 };

template <typename W>
double magnitude(const W& x) {
    if constexpr (std::is_floating_point_v<W>) return std::fabs(double(x));
    else return std::hypot(double(x.real()), double(x.imag()));
}

// The threshold of a zero column when EPS is not given: the largest magnitude (NaN ignored)
// times the larger extent times the type's tolerance.
template <typename W>
double default_eps(const W* m, int64_t count, int64_t ncol, int64_t nrow) {
    double largest = 0;
    for (int64_t i = 0; i < count; ++i) {
        const double v = magnitude(m[i]);
        if (v > largest) largest = v;
    }
    constexpr bool single = std::is_same_v<W, float> || std::is_same_v<W, std::complex<float>>;
    const double tolerance = single ? 0.0003452669770922512 : 1.4901161193847656e-8;
    return double(std::max(ncol, nrow)) * largest * tolerance;
}

// Row e is the next to receive a pivot and advances only when column j supplies one. Take rows (0,
// 2) and (4, 8): column 0 picks 4, swaps the rows and scales to (1, 2); column 1 picks 2 and
// clears the entry above it, leaving the identity with columns 0, 1 and values 4, 2.
template <typename W>
void eliminate(W* m, int64_t ncol, int64_t nrow, double eps, std::vector<int32_t>& columns, std::vector<W>& values) {
    const int64_t k = std::min(ncol, nrow);
    int64_t e = 0;
    for (int64_t j = 0; j < k && e < nrow; ++j) {
        int64_t p = e;
        double v = 0;
        for (int64_t r = e; r < nrow; ++r) {
            const double here = magnitude(m[r * ncol + j]);
            // A NaN fails this comparison and is not chosen; a column holding nothing but NaN
            // keeps v at 0 and is treated as zero.
            if (here > v) {
                v = here;
                p = r;
            }
        }
        // Equality counts too, so an all-zero column is skipped even when the threshold is 0,
        // which avoids dividing by a zero pivot. Clearing the remainder keeps everything left of
        // later pivots exactly zero.
        if (eps >= v) {
            for (int64_t r = e; r < nrow; ++r) m[r * ncol + j] = W(0);
            continue;
        }
        W* pivot_row = m + e * ncol;
        // Entries left of column j are already zero in both rows, so the swap can start at j.
        if (p != e) std::swap_ranges(pivot_row + j, pivot_row + ncol, m + p * ncol + j);
        const W d = pivot_row[j];
        // The pivot column is written as an exact one and zeros rather than computed, so rounding
        // leaves no residue there; d and y keep the old values for the scaling and the
        // subtraction.
        pivot_row[j] = W(1);
        columns.push_back(int32_t(j));
        values.push_back(d);
        const W reciprocal = W(1) / d;
        for (int64_t c = j + 1; c < ncol; ++c) pivot_row[c] *= reciprocal;
        for (int64_t r = 0; r < nrow; ++r) {
            if (r == e) continue;
            W* row = m + r * ncol;
            const W y = row[j];
            row[j] = W(0);
            for (int64_t c = j + 1; c < ncol; ++c) row[c] -= y * pivot_row[c];
        }
        ++e;
    }
}

template <typename W>
void reduce(c_data& work, int32_t type, double eps_given, c_data* columns_out, c_data* values_out) {
    const int64_t ncol = work.dims->extent(0);
    const int64_t nrow = work.dims->extent(1);
    W* m = static_cast<W*>(work.address());
    const double eps = eps_given > 0 ? eps_given : default_eps(m, ncol * nrow, ncol, nrow);
    std::vector<int32_t> columns;
    std::vector<W> values;
    eliminate(m, ncol, nrow, eps, columns, values);
    const int64_t found = int64_t(columns.size());
    if (columns_out) {
        if (found == 0) columns_out->set_null();
        else {
            columns_out->make_vector(LONG, found, true);
            std::copy(columns.begin(), columns.end(), static_cast<int32_t*>(columns_out->address()));
        }
    }
    if (values_out) {
        if (found == 0) values_out->set_null();
        else {
            values_out->make_vector(type, found, true);
            std::copy(values.begin(), values.end(), static_cast<W*>(values_out->address()));
        }
    }
}

// The work type: FLOAT for the integer types, else the real or complex type itself.
int32_t work_type(int32_t type) {
    return type == DOUBLE || type == COMPLEX || type == DCOMPLEX ? type : FLOAT;
}

c_data* output_keyword(c_arg& arg, int32_t slot) {
    // An output keyword that shares the result cell is dropped, since storing pivots there would
    // overwrite the matrix.
    c_data* cell = keyword_slot(arg, slot);
    return cell == arg.result ? nullptr : cell;
}

}  // namespace

void sf_tl_rref(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_TL_RREF");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    a.dims->require_ndims(2, 1);
    double eps = 0;
    c_data* eps_cell = keyword_slot(arg, KW_EPS);
    if (eps_cell && is_defined(eps_cell)) eps = to_f8(*eps_cell, keyword_position(KW_EPS));
    if (!(eps > 0)) eps = 0;  // NaN, zero and negative thresholds count as not given
    c_data* columns_out = output_keyword(arg, KW_PIVOT_COLUMNS);
    c_data* values_out = output_keyword(arg, KW_PIVOT_VALUES);

    const int32_t type = work_type(a.type());
    s_scoped_cell own;
    // The matrix is reduced where it lies only when the result cell is the argument and already
    // has the work type. An argument that is its own result but needs converting gets a separate
    // cell, because its old elements must survive until they are converted.
    c_data* work = arg.result;
    if (arg.result == &a) {
        if (a.type() != type) work = &own.cell;
    }
    if (work != &a) {
        const c_dims& d = *a.dims;
        work->make_matrix(type, d.extent(0), d.extent(1), true);
        convert_elements(a.n_elements(), a.type(), a.address(), type, work->address());
    }
    switch (type) {
    case FLOAT: reduce<float>(*work, type, eps, columns_out, values_out); break;
    case DOUBLE: reduce<double>(*work, type, eps, columns_out, values_out); break;
    case COMPLEX: reduce<std::complex<float>>(*work, type, eps, columns_out, values_out); break;
    default: reduce<std::complex<double>>(*work, type, eps, columns_out, values_out); break;
    }
    if (work != arg.result) arg.result->move(*work);
}

}  // namespace tl
