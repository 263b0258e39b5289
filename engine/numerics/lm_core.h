// Bounded nonlinear least squares by the Levenberg-Marquardt method: QR with column pivoting,
// a damped step bounded by a trust region, fixed and pegged parameters, numeric or analytic
// derivatives and the covariance of the result. The deviates come from a virtual operation.
#pragma once

#include <cstdint>

namespace tl {

struct s_mpfit_config {
    double rel_chisq_tol = 0;  // 1e-10 when not positive
    double rel_param_tol = 0;  // 1e-10
    double ortho_tol = 0;      // 1e-10
    double diff_step = 0;      // machine epsilon
    double step_factor = 0;    // 100
    double cov_tol = 0;        // 1e-14
    int32_t max_iter = 0;      // -1: none; 0 and other negatives: 200
    int32_t max_eval = 0;      // none when not positive
    int32_t final_eval = 0;    // > 0: one more evaluation at the result
    int32_t user_scale = 0;
    int32_t finite_check = 0;
};

struct s_mpfit_param {
    int32_t is_fixed = 0;
    int32_t has_low = 0, has_high = 0;
    double low = 0, high = 0;
    const char* label = nullptr;
    double abs_step = 0, rel_step = 0;
    int32_t diff_side = 0;  // 0 auto one-sided, 1 forward, -1 backward, 2 two-sided, 3 analytic
    int32_t debug_derivs = 0;
    double debug_rel = 0, debug_abs = 0;
};

struct s_mpfit_result {
    double best_chisq = 0, start_chisq = 0;
    int32_t iterations = 0, evaluations = 0, status_code = 0;
    int32_t n_params = 0, n_free = 0, n_pegged = 0, n_points = 0;
    double* residuals = nullptr;     // m, when given
    double* param_errors = nullptr;  // npar, when given
    double* covariance = nullptr;    // npar x npar, when given
    const char* version_text = nullptr;
};

class c_mpfit {
public:
    virtual ~c_mpfit() = default;
    // The m deviates at p; derivative columns into dvec[j] where not null. Negative: failure.
    virtual int evaluate(int m, int npar, const double* p, double* fvec, double** dvec, void* user) = 0;
    virtual bool is_finite(double v);
    // The termination code; p holds the start values and receives the fitted ones.
    int fit(int m, int npar, double* p, const s_mpfit_param* params, const s_mpfit_config* config, void* user,
            s_mpfit_result* result);
};

// The Euclidean norm, safe from overflow and underflow.
double euclid_norm(int n, const double* v);

}  // namespace tl
