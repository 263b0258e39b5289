// One-dimensional minimisation: a downhill bracket search from 0 and 1, and Brent's parabolic and
// golden-section search inside a bracket. TL_BRENT_MIN runs it on a user function.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

template <class T>
class c_brent_min {
public:
    explicit c_brent_min(T zeps_value) : zeps(zeps_value) {}
    virtual ~c_brent_min() = default;
    c_brent_min(const c_brent_min&) = delete;
    c_brent_min& operator=(const c_brent_min&) = delete;

    virtual T value(T x) = 0;
    // Lower end, inner point and upper end; false after 10000 passes without enclosing a minimum.
    bool bracket(T& lower, T& inner, T& upper);
    // False when itmax iterations pass without convergence; E_RANGE for an improper bracket.
    bool minimize(T ax, T bx, T cx, T tol, int32_t itmax, T& xmin, T& fmin);

    T zeps;
    int32_t iterations = 0;
};

extern template class c_brent_min<float>;
extern template class c_brent_min<double>;

// The absolute part of the tolerance for each work type.
template <class T>
constexpr T brent_zeps() {
    if constexpr (sizeof(T) == 8) return T(1e-11);
    else return T(1e-5);
}

// DOUBLE, FUNCTION_NAME, FUNCTION_VALUE, ITER, ITMAX, XTOL.
extern const char* const kw_tl_brent_min[];
void sf_tl_brent_min(c_arg& arg);

}  // namespace tl
