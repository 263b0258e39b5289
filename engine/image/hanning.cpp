/*
 * Fills a vector or matrix with a raised cosine window, computed in double precision and stored in
 * the chosen result type. sf_hanning checks the lengths, settles the type from the two keywords,
 * builds one window per dimension and creates the result cell. fill then writes through the cell's
 * address, so the result must already have its final shape and type.
 */
#include "image/hanning.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <vector>

namespace tl {

const char* const kw_hanning[] = {"alpha", "double", nullptr};

namespace {

enum : int32_t { KW_ALPHA = 0, KW_DOUBLE = 1 };

// w(i) = (alpha - 1) cos(i 2pi/N) + alpha, periodic: the denominator is N.
std::vector<double> window(int64_t n, double alpha) {
    // For n = 4 and alpha = 0.5 the weights are 0, 0.5, 1, 0.5; the matching closing 0 would be
    // element n and is not stored.
    const double step = 6.283185307179586 / double(n);
    std::vector<double> w(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) w[size_t(i)] = (alpha - 1.0) * std::cos(double(i) * step) + alpha;
    return w;
}

int64_t window_length(c_data& cell, int32_t position) {
    require_defined(cell.flags, position);
    check_scalar(cell, position);
    const int64_t n = naming_argument(position, [&] { return to_i8(cell); });
    // Refusing lengths below 1 keeps the division in window valid and leaves 0 free to mean "no
    // second length" in sf_hanning.
    if (n < 1) raise_error_number(E_INVSIZE, n);
    return n;
}

// The window (or the outer product of two) in R; a complex result holds it in the real parts.
template <class R, bool complex>
void fill(c_data& result, const std::vector<double>& w1, const std::vector<double>* w2) {
    auto* out = static_cast<R*>(result.address());
    constexpr size_t step = complex ? 2 : 1;
    const size_t n1 = w1.size(), n2 = w2 ? w2->size() : 1;
    for (size_t j = 0; j < n2; ++j)
        for (size_t i = 0; i < n1; ++i) {
            // Each factor is rounded to R before multiplying, so a FLOAT matrix holds products of
            // floats.
            R v = R(w1[i]);
            if (w2) v = v * R((*w2)[j]);
            // The first index runs fastest: with n1 = 4, i = 1, j = 2 is element 9, offset 18 when
            // complex.
            R* at = out + (i + j * n1) * step;
            at[0] = v;
            if constexpr (complex) at[1] = 0;
        }
}

}  // namespace

void sf_hanning(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_HANNING");
    const int64_t n1 = window_length(*arg.args[0], 1);
    const int64_t n2 = arg.n_args == 2 ? window_length(*arg.args[1], 2) : 0;
    double alpha = 0.5;
    bool wide = false, complex = false;
    if (c_data* a = keyword_slot(arg, KW_ALPHA); is_defined(a)) {
        alpha = to_f8(*a, keyword_position(KW_ALPHA));
        wide = a->type() == DOUBLE || a->type() == DCOMPLEX;
        complex = a->type() == COMPLEX || a->type() == DCOMPLEX;
    }
    // A defined DOUBLE overrides the width taken from alpha in both directions: a DCOMPLEX alpha
    // with DOUBLE = 0 gives COMPLEX.
    if (c_data* d = keyword_slot(arg, KW_DOUBLE); is_defined(d)) wide = keyword_is_set(d);
    const int32_t type = complex ? (wide ? DCOMPLEX : COMPLEX) : (wide ? DOUBLE : FLOAT);
    const std::vector<double> w1 = window(n1, alpha);
    std::vector<double> w2;
    if (n2) {
        w2 = window(n2, alpha);
        arg.result->make_matrix(type, n1, n2, true);
    } else {
        arg.result->make_vector(type, n1, true);
    }
    const std::vector<double>* second = n2 ? &w2 : nullptr;
    switch (type) {
        case FLOAT: fill<float, false>(*arg.result, w1, second); break;
        case DOUBLE: fill<double, false>(*arg.result, w1, second); break;
        case COMPLEX: fill<float, true>(*arg.result, w1, second); break;
        default: fill<double, true>(*arg.result, w1, second); break;
    }
}

}  // namespace tl
