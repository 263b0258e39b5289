/*
 * Evaluates one of seven numbered curve models, and on request its partial derivatives, over a
 * whole vector of x values. The entry point copies both cells into one block of doubles, so the
 * formulas work on plain doubles whatever the cell types are, and then runs the loop of the chosen
 * model. The Gaussian is handed to a helper, which takes two more work vectors from the same
 * block. Results go straight into the caller's buffers.
 */
#include "numerics/curvefit_models.h"

#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"

#include <cmath>
#include <memory>

namespace tl {

namespace {

// The Gaussian with up to three polynomial terms; a[2] is already made non-negative.
void gauss_funct(int64_t n, int64_t p, const double* x, const double* a, double* z, double* g, double* values,
                 double* derivatives) {
    const double width = a[2];
    for (int64_t i = 0; i < n; ++i) {
        // A zero width would divide by zero, so every point then counts as far from the centre: g
        // is 0 and only the background terms remain. With a = (2, 1, 2) and x = 3, z is 1, g is
        // exp(-0.5), about 0.607, and the peak term is about 1.213.
        if (width != 0.0) {
            z[i] = (x[i] - a[1]) / width;
            g[i] = std::exp(z[i] * -0.5 * z[i]);
        } else {
            z[i] = 100.0;
            g[i] = 0.0;
        }
    }
    if (p < 3 || p > 6) return;
    for (int64_t i = 0; i < n; ++i) {
        double f = a[0] * g[i];
        if (p >= 4) f += a[3];
        if (p >= 5) f += a[4] * x[i];
        if (p >= 6) f += a[5] * x[i] * x[i];
        values[i] = f;
    }
    if (!derivatives) return;
    double* block = derivatives;
    for (int64_t i = 0; i < n; ++i) block[i] = g[i];
    block += n;
    // Derivative for the centre a[1]. The next loop multiplies it by z to get the one for the
    // width a[2], so it has to run second.
    for (int64_t i = 0; i < n; ++i) block[i] = width != 0.0 ? a[0] * g[i] * z[i] / width : 0.0;
    for (int64_t i = 0; i < n; ++i) block[n + i] = block[i] * z[i];
    // From here block stands at derivative 3, so offsets 0, n and 2 * n hold the constant, linear
    // and quadratic terms, each written only when p includes it.
    block += 2 * n;
    if (p >= 4) for (int64_t i = 0; i < n; ++i) block[i] = 1.0;
    if (p >= 5) for (int64_t i = 0; i < n; ++i) block[n + i] = x[i];
    if (p >= 6) for (int64_t i = 0; i < n; ++i) block[2 * n + i] = x[i] * x[i];
}

}  // namespace

void curvefit_model(int32_t model, c_data& x_cell, c_data& a_cell, double* values, double* derivatives) {
    if (model < 0 || model >= curvefit_model_count) raise_error(E_NEVER);
    const int64_t n = x_cell.n_elements();
    const int64_t p = a_cell.n_elements();
    // The block holds x, then a, and for the Gaussian also z and g. A Gaussian with n = 300 and p
    // = 4 needs 904 doubles and stays on the stack; n = 400 needs 1204 and goes to the heap.
    const int64_t need = n + p + (model == 6 ? 2 * n : 0);
    constexpr int64_t stack_doubles = 1016;
    double stack[stack_doubles];
    std::unique_ptr<double[]> heap;
    double* scratch = stack;
    if (need > stack_doubles) {
        heap.reset(new double[size_t(need)]);
        scratch = heap.get();
    }
    double* x = scratch;
    double* a = scratch + n;
    convert_elements(n, x_cell.type(), x_cell.address(), DOUBLE, x);
    convert_elements(p, a_cell.type(), a_cell.address(), DOUBLE, a);
    // Parameters past those given read as 0 rather than past the buffer.
    auto at = [&](int64_t k) { return k < p ? a[k] : 0.0; };
    const double a0 = at(0), a1 = at(1), a2 = at(2), a3 = at(3);
    // The loops of models 0 to 5 fill all blocks of their model whatever p is, so a derivatives
    // buffer must hold three blocks of n for models 0, 1, 4 and 5, four for model 2 and two for
    // model 3.
    double* d0 = derivatives;
    double* d1 = derivatives ? derivatives + n : nullptr;
    double* d2 = derivatives ? derivatives + 2 * n : nullptr;
    double* d3 = derivatives ? derivatives + 3 * n : nullptr;
    switch (model) {
    case 0:
        for (int64_t i = 0; i < n; ++i) {
            const double t = std::pow(a1, x[i]);
            // With a = (2, 3, 1) and x = 2, t is 9 and the value 19; the derivatives are 9, 2 * 2
            // * 3 = 12 and 1.
            values[i] = a0 * t + a2;
            if (derivatives) {
                d0[i] = t;
                d1[i] = a0 * x[i] * std::pow(a1, x[i] - 1.0);
                d2[i] = 1.0;
            }
        }
        break;
    case 1:
        for (int64_t i = 0; i < n; ++i) {
            const double t = std::pow(x[i], a1);
            values[i] = a0 * t + a2;
            if (derivatives) {
                d0[i] = t;
                d1[i] = a0 * std::log(x[i]) * t;
                d2[i] = 1.0;
            }
        }
        break;
    case 2:
        for (int64_t i = 0; i < n; ++i) {
            const double t = std::pow(a1, a2 * x[i]);
            values[i] = a0 * t + a3;
            if (derivatives) {
                d0[i] = t;
                d1[i] = a0 * a2 * x[i] * std::pow(a1, a2 * x[i] - 1.0);
                d2[i] = a0 * x[i] * std::log(a1) * t;
                d3[i] = 1.0;
            }
        }
        break;
    case 3:
        for (int64_t i = 0; i < n; ++i) {
            values[i] = 1.0 / (a0 + a1 * x[i]);
            if (derivatives) {
                const double c = a1 * x[i] + a0;
                d0[i] = -1.0 / (c * c);
                d1[i] = -x[i] / (c * c);
            }
        }
        break;
    case 4:
        for (int64_t i = 0; i < n; ++i) {
            const double t = std::pow(a1, x[i]);
            const double f = 1.0 / (a0 * t + a2);
            values[i] = f;
            if (derivatives) {
                // Chain rule for a reciprocal: each derivative of the denominator is multiplied by
                // -f * f. With a = (1, 2, 1) and x = 1, f is 1/3, e is -1/9 and d0 is -2/9.
                const double e = -(f * f);
                d0[i] = t * e;
                d1[i] = a0 * x[i] * std::pow(a1, x[i] - 1.0) * e;
                d2[i] = e;
            }
        }
        break;
    case 5:
        for (int64_t i = 0; i < n; ++i) {
            const double l = std::log10(x[i]);
            values[i] = a0 + a1 * l + a2 * (l * l);
            if (derivatives) {
                d0[i] = 1.0;
                d1[i] = l;
                d2[i] = l * l;
            }
        }
        break;
    default: {
        // Only the scratch copy changes sign here; the caller's parameter cell keeps its value.
        if (p > 2) a[2] = std::fabs(a[2]);
        if (p < 3 || p > 6) break;
        gauss_funct(n, p, x, a, a + p, a + p + n, values, derivatives);
        break;
    }
    }
}

}  // namespace tl
