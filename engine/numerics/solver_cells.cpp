/*
 * Moves numbers between data cells and plain vectors for numeric solvers: inputs are checked and
 * copied out as double or float, and double results are written back as FLOAT or DOUBLE. The two
 * put functions ignore a null cell, so callers can pass an optional output directly.
 */
#include "numerics/solver_cells.h"

#include "convert/cell_access.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace {

template <class T>
std::vector<T> elements_as(c_data& cell, int32_t type) {
    const int64_t n = cell.n_elements();
    std::vector<T> out(static_cast<size_t>(n));
    c_byte_buffer scratch;
    try {
        // The values are copied out before scratch is released, since p may point into it; both
        // the normal and the throwing exit release it.
        const T* p = static_cast<const T*>(data_as_type(cell, type, scratch, n));
        std::copy(p, p + n, out.begin());
    } catch (...) {
        scratch.release();
        throw;
    }
    scratch.release();
    return out;
}

}  // namespace

void require_real(c_data& cell, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    check_pod(cell, p);
}

void require_real_array(c_data& cell, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    check_array(cell, p);
    check_pod(cell, p);
}

std::vector<double> doubles_of(c_data& cell) { return elements_as<double>(cell, DOUBLE); }
std::vector<float> floats_of(c_data& cell) { return elements_as<float>(cell, FLOAT); }

void put_real_scalar(c_data* cell, int32_t type, double v) {
    if (!cell) return;
    if (type == DOUBLE) cell->set_double(v);
    else cell->set_float(float(v));
}

// The DOUBLE branch copies v.size() elements and not the cell's count, so v must hold exactly
// first values, or first * second for a matrix: 6 for 3 x 2.
void put_real_array(c_data* cell, int32_t type, const std::vector<double>& v, int64_t first, int64_t second) {
    if (!cell) return;
    if (second > 0) cell->make_matrix(type, first, second, true);
    else cell->make_vector(type, first, true);
    if (type == DOUBLE) {
        std::memcpy(cell->address(), v.data(), v.size() * sizeof(double));
        return;
    }
    float* out = static_cast<float*>(cell->address());
    for (size_t i = 0; i < v.size(); ++i) out[i] = float(v[i]);
}

}  // namespace tl
