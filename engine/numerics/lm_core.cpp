/*
 * Minimises a sum of squared deviates over parameters that may be fixed or limited. c_mpfit::fit
 * packs the free parameters, obtains deviates and derivatives through the virtual evaluate, and
 * factors the Jacobian with qr_factor. lm_parameter then picks the damping for the current trust
 * radius, calling qr_solve for trial values, and fit accepts or rejects the resulting step. The
 * helpers share column-major storage: after factoring, the Jacobian array carries R with the row
 * count as leading dimension, and ipvt links its columns to the free parameters. covariance
 * overwrites that R, so it runs after the iterations.
 */
#include "numerics/lm_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tl {

namespace {

constexpr double machine_eps = 2.220446e-16;
// Smallest normal double; lm_parameter falls back on it so that the damping and its upper bound
// stay above zero.
constexpr double dwarf = 2.2250739e-308;

using vec = std::vector<double>;

// Householder QR with column pivoting of the m x n column-major a (leading dimension lda).
void qr_factor(int m, int n, double* a, int lda, int* ipvt, double* rdiag, double* acnorm, double* wa) {
    // acnorm keeps the original column norms, which fit needs later for scaling and the gradient
    // test, while rdiag and wa are working norms that shrink as rows are eliminated.
    for (int j = 0; j < n; ++j) {
        acnorm[j] = euclid_norm(m, a + j * lda);
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        ipvt[j] = j;
    }
    const int minmn = std::min(m, n);
    for (int j = 0; j < minmn; ++j) {
        // Moving the column with the largest remaining norm forward pushes dependent columns to
        // the end, so the solvers can treat the first zero diagonal of R as the start of the
        // deficient part.
        int kmax = j;
        for (int k = j; k < n; ++k)
            if (rdiag[k] > rdiag[kmax]) kmax = k;
        if (kmax != j) {
            for (int i = 0; i < m; ++i) std::swap(a[i + j * lda], a[i + kmax * lda]);
            // The old column j now sits at kmax and takes its norms along. Slot j needs none:
            // rdiag[j] is replaced at the end of this pass and wa[j] is not read again.
            rdiag[kmax] = rdiag[j];
            wa[kmax] = wa[j];
            std::swap(ipvt[j], ipvt[kmax]);
        }
        double* aj = a + j + j * lda;
        double ajnorm = euclid_norm(m - j, aj);
        if (ajnorm != 0) {
            // Giving the norm the sign of the leading entry makes the scaled entry non-negative,
            // so adding 1 cannot cancel. A column (3, 4) has norm 5, becomes (1.6, 0.8), and
            // leaves -5 as the diagonal of R.
            if (aj[0] < 0) ajnorm = -ajnorm;
            for (int i = 0; i < m - j; ++i) aj[i] /= ajnorm;
            aj[0] += 1;
            for (int k = j + 1; k < n; ++k) {
                double* ak = a + j + k * lda;
                double sum = 0;
                for (int i = 0; i < m - j; ++i) sum += aj[i] * ak[i];
                const double temp = sum / aj[0];
                for (int i = 0; i < m - j; ++i) ak[i] -= temp * aj[i];
                if (rdiag[k] != 0) {
                    // The remaining norm is updated without a new pass over the column: a norm of
                    // 5 whose eliminated entry is 3 becomes 5 * sqrt(1 - 0.36) = 4.
                    double t = ak[0] / rdiag[k];
                    t = std::max(0.0, 1 - t * t);
                    rdiag[k] *= std::sqrt(t);
                    const double ratio = rdiag[k] / wa[k];
                    // Once the norm has shrunk far below its last exact value in wa, the update
                    // has lost its digits, so it is recomputed from the rows that remain.
                    if (0.05 * ratio * ratio <= machine_eps) {
                        rdiag[k] = euclid_norm(m - j - 1, ak + 1);
                        wa[k] = rdiag[k];
                    }
                }
            }
        }
        rdiag[j] = -ajnorm;
    }
}

// Solves the damped least-squares problem on R with Givens rotations.
void qr_solve(int n, double* r, int ldr, const int* ipvt, const double* diag, const double* qtb, double* x,
              double* sdiag, double* wa) {
    // The upper triangle keeps R for the next call, and the work is done on its copy in the lower
    // triangle. The diagonal is shared by both, so x holds it until it is restored below.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) r[i + j * ldr] = r[j + i * ldr];
        x[j] = r[j + j * ldr];
        wa[j] = qtb[j];
    }
    for (int j = 0; j < n; ++j) {
        const int l = ipvt[j];
        if (diag[l] != 0) {
            // The entry for parameter l acts as an extra row under R. Rotating it away fills in
            // the columns to its right, held in sdiag, and qtbpj is that row's right-hand side.
            for (int k = j; k < n; ++k) sdiag[k] = 0;
            sdiag[j] = diag[l];
            double qtbpj = 0;
            for (int k = j; k < n; ++k) {
                if (sdiag[k] == 0) continue;
                double& rkk = r[k + k * ldr];
                double sine, cosine;
                // Dividing by the larger of the two keeps the quotient at 1 or below in size. With
                // rkk = 3 and sdiag[k] = 4, cotan is 0.75, sine 0.8 and cosine 0.6, and the new
                // diagonal is 5.
                if (std::fabs(rkk) < std::fabs(sdiag[k])) {
                    const double cotan = rkk / sdiag[k];
                    sine = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
                    cosine = sine * cotan;
                } else {
                    const double tangent = sdiag[k] / rkk;
                    cosine = 0.5 / std::sqrt(0.25 + 0.25 * tangent * tangent);
                    sine = cosine * tangent;
                }
                rkk = cosine * rkk + sine * sdiag[k];
                const double temp = cosine * wa[k] + sine * qtbpj;
                qtbpj = -sine * wa[k] + cosine * qtbpj;
                wa[k] = temp;
                for (int i = k + 1; i < n; ++i) {
                    const double t = cosine * r[i + k * ldr] + sine * sdiag[i];
                    sdiag[i] = -sine * r[i + k * ldr] + cosine * sdiag[i];
                    r[i + k * ldr] = t;
                }
            }
        }
        sdiag[j] = r[j + j * ldr];
        r[j + j * ldr] = x[j];
    }
    // From the first zero diagonal on, the solution entries are set to zero, so the back
    // substitution below divides by non-zero diagonals alone.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        if (sdiag[j] == 0 && nsing == n) nsing = j;
        if (nsing < n) wa[j] = 0;
    }
    for (int k = 0; k < nsing; ++k) {
        const int j = nsing - 1 - k;
        double sum = 0;
        for (int i = j + 1; i < nsing; ++i) sum += r[i + j * ldr] * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    for (int j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

// The Levenberg-Marquardt parameter and step for the trust region delta.
void lm_parameter(int n, double* r, int ldr, const int* ipvt, const double* diag, const double* qtb, double delta,
                  double& par, double* x, double* sdiag, double* wa1, double* wa2) {
    // Starts with the undamped step, solving R against qtb by columns; entries from the first zero
    // diagonal on are zero.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (r[j + j * ldr] == 0 && nsing == n) nsing = j;
        if (nsing < n) wa1[j] = 0;
    }
    for (int k = 0; k < nsing; ++k) {
        const int j = nsing - 1 - k;
        wa1[j] /= r[j + j * ldr];
        const double temp = wa1[j];
        for (int i = 0; i < j; ++i) wa1[i] -= r[i + j * ldr] * temp;
    }
    for (int j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];
    int iter = 0;
    for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    double dxnorm = euclid_norm(n, wa2);
    double fp = dxnorm - delta;
    // A scaled step up to 10 percent longer than delta is accepted without damping: for delta = 2,
    // a length of 2.2 still passes.
    if (fp <= 0.1 * delta) {
        par = 0;
        return;
    }
    double parl = 0;
    // With full rank, a Newton step from zero damping gives a lower bound for par. Otherwise the
    // bound stays 0, because the solve with R^T would divide by a zero diagonal.
    if (nsing >= n) {
        for (int j = 0; j < n; ++j) {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int i = 0; i < j; ++i) sum += r[i + j * ldr] * wa1[i];
            wa1[j] = (wa1[j] - sum) / r[j + j * ldr];
        }
        const double temp = euclid_norm(n, wa1);
        parl = ((fp / delta) / temp) / temp;
    }
    // The norm of the scaled gradient divided by delta is the upper bound: damping that large
    // already holds the scaled step within delta.
    for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int i = 0; i <= j; ++i) sum += r[i + j * ldr] * qtb[i];
        wa1[j] = sum / diag[ipvt[j]];
    }
    const double gnorm = euclid_norm(n, wa1);
    double paru = gnorm / delta;
    if (paru == 0) paru = dwarf / std::min(delta, 0.1);
    // par arrives with the value from the previous call as a first guess and is clamped into the
    // bracket.
    par = std::max(par, parl);
    par = std::min(par, paru);
    if (par == 0) par = gnorm / dxnorm;
    for (;;) {
        ++iter;
        if (par == 0) par = std::max(dwarf, 0.001 * paru);
        const double root = std::sqrt(par);
        for (int j = 0; j < n; ++j) wa1[j] = root * diag[j];
        qr_solve(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
        for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
        dxnorm = euclid_norm(n, wa2);
        const double old = fp;
        fp = dxnorm - delta;
        // Ends when the length is within 10 percent of delta, when there is no lower bound and the
        // step is too short and not growing, or after ten trials.
        if (std::fabs(fp) <= 0.1 * delta || (parl == 0 && fp <= old && old < 0) || iter == 10) return;
        for (int j = 0; j < n; ++j) {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        // Newton correction for par. It solves with the damped factor that qr_solve left behind,
        // its diagonal in sdiag and the rest below the diagonal of r.
        for (int j = 0; j < n; ++j) {
            wa1[j] /= sdiag[j];
            const double temp = wa1[j];
            for (int i = j + 1; i < n; ++i) wa1[i] -= r[i + j * ldr] * temp;
        }
        const double temp = euclid_norm(n, wa1);
        const double parc = ((fp / delta) / temp) / temp;
        // A step that is too long proves par too small and raises the lower bound; one that is too
        // short lowers the upper bound.
        if (fp > 0) parl = std::max(parl, par);
        if (fp < 0) paru = std::min(paru, par);
        par = std::max(parl, par + parc);
    }
}

// The covariance (R^T R)^-1 of the pivoted factor in place, rows from the first small diagonal on zero.
void covariance(int n, double* r, int ldr, const int* ipvt, double tol, double* wa) {
    // Pivoting puts the dominant column first, so r[0] is the yardstick for judging later
    // diagonals negligible.
    const double tolr = tol * std::fabs(r[0]);
    int l = -1;
    for (int k = 0; k < n; ++k) {
        if (std::fabs(r[k + k * ldr]) <= tolr) break;
        r[k + k * ldr] = 1 / r[k + k * ldr];
        // Builds the inverse of R in the upper triangle, column by column; l ends as the last
        // column that could be inverted, or -1.
        for (int j = 0; j < k; ++j) {
            const double temp = r[k + k * ldr] * r[j + k * ldr];
            r[j + k * ldr] = 0;
            for (int i = 0; i <= j; ++i) r[i + k * ldr] -= temp * r[i + j * ldr];
        }
        l = k;
    }
    // Multiplies the inverse by its own transpose within the same triangle. Column k is scaled
    // last because the earlier columns still need its unscaled entries.
    for (int k = 0; k <= l; ++k) {
        for (int j = 0; j < k; ++j) {
            const double temp = r[j + k * ldr];
            for (int i = 0; i <= j; ++i) r[i + j * ldr] += temp * r[i + k * ldr];
        }
        const double temp = r[k + k * ldr];
        for (int i = 0; i <= k; ++i) r[i + k * ldr] *= temp;
    }
    // Undoes the pivoting by writing to the lower triangle and wa, so upper entries still to be
    // read are not overwritten. Columns past l are zeroed on the way.
    for (int j = 0; j < n; ++j) {
        const int jj = ipvt[j];
        const bool singular = j > l;
        for (int i = 0; i <= j; ++i) {
            if (singular) r[i + j * ldr] = 0;
            const int ii = ipvt[i];
            if (ii > jj) r[ii + jj * ldr] = r[i + j * ldr];
            if (ii < jj) r[jj + ii * ldr] = r[i + j * ldr];
        }
        wa[jj] = r[j + j * ldr];
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) r[i + j * ldr] = r[j + i * ldr];
        r[j + j * ldr] = wa[j];
    }
}

// A NaN also yields the fallback, since its comparison with zero is false.
double positive_or(double v, double fallback) { return v > 0 ? v : fallback; }

}  // namespace

// Sums the squares in three groups by size, keeping the large and the tiny entries as ratios to
// the largest of their group so that their squares neither overflow nor vanish. For n = 0 the
// result is 0.
double euclid_norm(int n, const double* v) {
    constexpr double rdwarf = 1.8269129289596699e-153;
    // Dividing by n leaves room for n squares of mid-sized entries to be added without overflow.
    const double rgiant = 1.3407807799935083e153 / (n > 0 ? n : 1);
    double s1 = 0, s2 = 0, s3 = 0, x1max = 0, x3max = 0;
    for (int i = 0; i < n; ++i) {
        const double xabs = std::fabs(v[i]);
        if (xabs > rdwarf && xabs < rgiant) {
            s2 += xabs * xabs;
        } else if (xabs > rdwarf) {
            // A new maximum rescales the sum so far. For 3e200 and 4e200, s1 goes from 1 to 1 +
            // 0.75 * 0.75 = 1.5625, and the norm is 4e200 * 1.25 = 5e200.
            if (xabs > x1max) {
                const double t = x1max / xabs;
                s1 = 1 + s1 * t * t;
                x1max = xabs;
            } else {
                const double t = xabs / x1max;
                s1 += t * t;
            }
        } else if (xabs != 0) {
            if (xabs > x3max) {
                const double t = x3max / xabs;
                s3 = 1 + s3 * t * t;
                x3max = xabs;
            } else {
                const double t = xabs / x3max;
                s3 += t * t;
            }
        }
    }
    // Tiny entries are dropped once a large one exists, as they could not change the rounded
    // result.
    if (s1 != 0) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
    if (s2 != 0) {
        if (s2 >= x3max) return std::sqrt(s2 * (1 + (x3max / s2) * (x3max * s3)));
        return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
    }
    return x3max * std::sqrt(s3);
}

bool c_mpfit::is_finite(double v) { return std::isfinite(v); }

// Positive codes name the test that ended the iteration, and -16 to -24 are refusals. On a
// refusal, or when evaluate fails at the start or during a Jacobian, fit returns early and leaves
// xall and result unwritten.
int c_mpfit::fit(int m, int npar, double* xall, const s_mpfit_param* params, const s_mpfit_config* config,
                 void* user, s_mpfit_result* result) {
    const s_mpfit_config conf = config ? *config : s_mpfit_config{};
    const double ftol = positive_or(conf.rel_chisq_tol, 1e-10), xtol = positive_or(conf.rel_param_tol, 1e-10);
    const double gtol = positive_or(conf.ortho_tol, 1e-10), factor = positive_or(conf.step_factor, 100);
    const double covtol = positive_or(conf.cov_tol, 1e-14);
    const double epsfcn = positive_or(conf.diff_step, machine_eps);
    int maxiter = conf.max_iter;
    if (maxiter == -1) maxiter = 0;
    else if (maxiter <= 0) maxiter = 200;
    const int maxfev = conf.max_eval;
    const int final_eval = config ? (conf.final_eval < 0 ? 1 : conf.final_eval) : 1;
    const bool user_scale = conf.user_scale != 0;
    const bool finite_check = conf.finite_check > 0;
    if (m < 1 || !xall) return -18;
    if (npar < 1) return -19;

    std::vector<int> ifree;
    for (int i = 0; i < npar; ++i)
        if (!params || !params[i].is_fixed) ifree.push_back(i);
    const int nfree = int(ifree.size());
    // Start values must lie within their limits even for fixed parameters, whereas an empty or
    // reversed interval is refused for free ones alone.
    if (params)
        for (int i = 0; i < npar; ++i) {
            const s_mpfit_param& q = params[i];
            if ((q.has_low && xall[i] < q.low) || (q.has_high && xall[i] > q.high)) return -21;
            if (!q.is_fixed && q.has_low && q.has_high && q.low >= q.high) return -22;
        }
    if (nfree == 0) return -19;
    if (m < nfree) return -24;
    const size_t um = static_cast<size_t>(m), uf = static_cast<size_t>(nfree);
    std::vector<char> qllim(uf), qulim(uf);
    vec llim(uf), ulim(uf);
    bool any_limit = false;
    for (int j = 0; j < nfree; ++j) {
        if (!params) break;
        const s_mpfit_param& q = params[ifree[size_t(j)]];
        qllim[size_t(j)] = q.has_low != 0;
        qulim[size_t(j)] = q.has_high != 0;
        llim[size_t(j)] = q.low;
        ulim[size_t(j)] = q.high;
        any_limit = any_limit || qllim[size_t(j)] || qulim[size_t(j)];
    }
    vec fvec(um), wa4(um), wtmp(um), fjac(um * uf), x(uf), diag(uf, 0.0), qtf(uf), wa1(uf), wa2(uf), wa3(uf);
    // xnew is the full-length vector handed to evaluate. Fixed parameters keep their start values
    // in it, and just the free slots are rewritten through ifree.
    vec xnew(xall, xall + npar);
    std::vector<int> ipvt(uf);
    std::vector<double*> dvec(static_cast<size_t>(npar), nullptr);
    for (int j = 0; j < nfree; ++j) x[size_t(j)] = xall[ifree[size_t(j)]];

    int nfev = 0;
    if (evaluate(m, npar, xall, fvec.data(), nullptr, user) < 0) return 0;
    nfev = 1;
    double fnorm = euclid_norm(m, fvec.data());
    const double orignorm = fnorm * fnorm;
    double par = 0, delta = 0, xnorm = -1, fnorm1 = -1, gnorm = 0;
    int iter = 1, info = 0;
    // The default relative step is the square root of the relative error of the function, about
    // 1.5e-8 for full double precision.
    const double h0 = std::sqrt(std::max(epsfcn, machine_eps));

    for (;;) {
        // The Jacobian of the free parameters.
        for (int j = 0; j < nfree; ++j) xnew[size_t(ifree[size_t(j)])] = x[size_t(j)];
        bool analytic = false;
        std::fill(dvec.begin(), dvec.end(), nullptr);
        for (int j = 0; j < nfree; ++j) {
            const s_mpfit_param* q = params ? &params[ifree[size_t(j)]] : nullptr;
            // Analytic columns go straight into fjac, so one call of evaluate fills them together.
            // Slots left null tell evaluate that no derivative is wanted there.
            if (q && q->diff_side == 3 && !q->debug_derivs) {
                dvec[size_t(ifree[size_t(j)])] = fjac.data() + size_t(j) * um;
                analytic = true;
            }
        }
        if (analytic) {
            if (evaluate(m, npar, xnew.data(), wtmp.data(), dvec.data(), user) < 0) return 0;
            ++nfev;
        }
        for (int j = 0; j < nfree; ++j) {
            const int k = ifree[size_t(j)];
            const s_mpfit_param* q = params ? &params[k] : nullptr;
            const int side = q ? q->diff_side : 0;
            if (side == 3 && !(q && q->debug_derivs)) continue;
            const double temp = xnew[size_t(k)];
            // Later rules override earlier ones: a relative step wins over an absolute one, and a
            // step of zero, as for a parameter at 0, falls back to h0.
            double h = h0 * std::fabs(temp);
            if (q && q->abs_step > 0) h = q->abs_step;
            if (q && q->rel_step > 0) h = std::fabs(q->rel_step * temp);
            if (h == 0) h = h0;
            // In automatic mode the step turns backward when a forward one would cross the upper
            // limit. h keeps its sign, so the quotient below still has the right one.
            if (side == -1 || (side == 0 && qulim[size_t(j)] && temp > ulim[size_t(j)] - h)) h = -h;
            xnew[size_t(k)] = temp + h;
            const int status = evaluate(m, npar, xnew.data(), wa4.data(), nullptr, user);
            ++nfev;
            xnew[size_t(k)] = temp;
            if (status < 0) return 0;
            double* column = fjac.data() + size_t(j) * um;
            if (side != 2) {
                for (size_t i = 0; i < um; ++i) column[i] = (wa4[i] - fvec[i]) / h;
            } else {
                xnew[size_t(k)] = temp - h;
                const int back = evaluate(m, npar, xnew.data(), wtmp.data(), nullptr, user);
                ++nfev;
                xnew[size_t(k)] = temp;
                if (back < 0) return 0;
                for (size_t i = 0; i < um; ++i) column[i] = (wa4[i] - wtmp[i]) / (2 * h);
            }
        }
        if (any_limit)
            for (int j = 0; j < nfree; ++j) {
                // The sum is the slope of half the squared norm along this parameter. If descent
                // would push a pegged parameter past its limit, its column is zeroed to take it
                // out of this step.
                const bool lpeg = qllim[size_t(j)] && x[size_t(j)] == llim[size_t(j)];
                const bool upeg = qulim[size_t(j)] && x[size_t(j)] == ulim[size_t(j)];
                if (!lpeg && !upeg) continue;
                double* column = fjac.data() + size_t(j) * um;
                double sum = 0;
                for (size_t i = 0; i < um; ++i) sum += fvec[i] * column[i];
                if ((lpeg && sum > 0) || (upeg && sum < 0)) std::fill(column, column + um, 0.0);
            }
        qr_factor(m, nfree, fjac.data(), m, ipvt.data(), wa1.data(), wa2.data(), wa3.data());
        if (iter == 1) {
            // The first column norms become the scale, with 1 for a zero column so that later
            // divisions by diag hold.
            if (!user_scale)
                for (size_t j = 0; j < uf; ++j) diag[j] = wa2[j] == 0 ? 1 : wa2[j];
            for (size_t j = 0; j < uf; ++j) wa3[j] = diag[j] * x[j];
            xnorm = euclid_norm(nfree, wa3.data());
            delta = factor * xnorm;
            if (delta == 0) delta = factor;
        }
        // Applies the stored reflections to a copy of fvec to get the leading entries of Q^T f.
        // The diagonal of R goes in just after its reflection has been used, since both share that
        // slot.
        wa4 = fvec;
        for (int j = 0; j < nfree; ++j) {
            double* column = fjac.data() + size_t(j) * um;
            const double temp3 = column[j];
            if (temp3 != 0) {
                double sum = 0;
                for (int i = j; i < m; ++i) sum += column[i] * wa4[size_t(i)];
                const double temp = -sum / temp3;
                for (int i = j; i < m; ++i) wa4[size_t(i)] += column[i] * temp;
            }
            column[j] = wa1[size_t(j)];
            qtf[size_t(j)] = wa4[size_t(j)];
        }
        // A non-finite derivative spreads through the factorisation, so checking the leading
        // square block comes after it.
        if (finite_check)
            for (int j = 0; j < nfree; ++j)
                for (int i = 0; i < nfree; ++i)
                    if (!is_finite(fjac[size_t(i) + size_t(j) * um])) return -16;
        // gnorm is the largest cosine between the deviates and a Jacobian column. A perfect fit
        // with fnorm = 0 leaves it at 0 and ends with code 4.
        gnorm = 0;
        if (fnorm != 0)
            for (int j = 0; j < nfree; ++j) {
                const int l = ipvt[size_t(j)];
                if (wa2[size_t(l)] == 0) continue;
                double sum = 0;
                for (int i = 0; i <= j; ++i) sum += fjac[size_t(i) + size_t(j) * um] * (qtf[size_t(i)] / fnorm);
                gnorm = std::max(gnorm, std::fabs(sum / wa2[size_t(l)]));
            }
        if (gnorm <= gtol) info = 4;
        if (info == 0 && maxiter == 0) info = 5;
        if (info != 0) break;
        // The scale may grow but not shrink, so a column that fades for a while does not suddenly
        // permit huge steps.
        if (!user_scale)
            for (size_t j = 0; j < uf; ++j) diag[j] = std::max(diag[j], wa2[j]);

        bool next_jacobian = false;
        // Rejected steps repeat this loop with the same factored Jacobian and a smaller delta; an
        // accepted step leaves it for a new Jacobian.
        while (!next_jacobian && info == 0) {
            lm_parameter(nfree, fjac.data(), m, ipvt.data(), diag.data(), qtf.data(), delta, par, wa1.data(),
                         wa2.data(), wa3.data(), wa4.data());
            // lm_parameter solves for J x = f, and the step that reduces f is the opposite of
            // that.
            for (double& v : wa1) v = -v;
            double alpha = 1;
            // One factor shortens the whole step so that its direction is kept. With x = 1, a
            // lower limit of 0 and a step of -4, alpha is (0 - 1) / -4 = 0.25.
            if (any_limit) {
                for (size_t j = 0; j < uf; ++j) {
                    const bool lpeg = qllim[j] && x[j] <= llim[j], upeg = qulim[j] && x[j] >= ulim[j];
                    if (lpeg && wa1[j] < 0) wa1[j] = 0;
                    if (upeg && wa1[j] > 0) wa1[j] = 0;
                    const bool big = std::fabs(wa1[j]) > machine_eps;
                    if (big && qllim[j] && x[j] + wa1[j] < llim[j]) alpha = std::min(alpha, (llim[j] - x[j]) / wa1[j]);
                    if (big && qulim[j] && x[j] + wa1[j] > ulim[j]) alpha = std::min(alpha, (ulim[j] - x[j]) / wa1[j]);
                }
                for (size_t j = 0; j < uf; ++j) {
                    wa1[j] *= alpha;
                    wa2[j] = x[j] + wa1[j];
                    // Values within rounding of a limit are set exactly to it, because the pegging
                    // test for the next Jacobian and the pegged count compare for equality.
                    const double su = ulim[j] >= 0 ? 1 : -1, sl = llim[j] >= 0 ? 1 : -1;
                    const double u1 = ulim[j] * (1 - su * machine_eps) - (ulim[j] == 0 ? machine_eps : 0);
                    const double l1 = llim[j] * (1 + sl * machine_eps) + (llim[j] == 0 ? machine_eps : 0);
                    if (qulim[j] && wa2[j] >= u1) wa2[j] = ulim[j];
                    if (qllim[j] && wa2[j] <= l1) wa2[j] = llim[j];
                }
            } else {
                for (size_t j = 0; j < uf; ++j) wa2[j] = x[j] + wa1[j];
            }
            for (size_t j = 0; j < uf; ++j) wa3[j] = diag[j] * wa1[j];
            const double pnorm = euclid_norm(nfree, wa3.data());
            if (iter == 1) delta = std::min(delta, pnorm);
            for (int j = 0; j < nfree; ++j) xnew[size_t(ifree[size_t(j)])] = wa2[size_t(j)];
            const int status = evaluate(m, npar, xnew.data(), wa4.data(), nullptr, user);
            ++nfev;
            // The loop ends with evaluate's own code, and the last accepted x is still written
            // back.
            if (status < 0) {
                info = status;
                break;
            }
            fnorm1 = euclid_norm(m, wa4.data());
            // Relative drop in the sum of squares: a norm going from 10 to 8 gives 1 - 0.64 =
            // 0.36. A tenfold rise or worse stays at -1.
            double actred = -1;
            if (0.1 * fnorm1 < fnorm) {
                const double t = fnorm1 / fnorm;
                actred = 1 - t * t;
            }
            // Multiplies R by the permuted step, which gives the change the linear model predicts
            // without needing the original Jacobian.
            for (int j = 0; j < nfree; ++j) {
                wa3[size_t(j)] = 0;
                const double temp = wa1[size_t(ipvt[size_t(j)])];
                for (int i = 0; i <= j; ++i) wa3[size_t(i)] += fjac[size_t(i) + size_t(j) * um] * temp;
            }
            const double temp1 = euclid_norm(nfree, wa3.data()) * alpha / fnorm;
            const double temp2 = std::sqrt(alpha * par) * pnorm / fnorm;
            const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
            const double dirder = -(temp1 * temp1 + temp2 * temp2);
            const double ratio = prered != 0 ? actred / prered : 0;
            // A poor match between actual and predicted reduction shrinks delta by tau, between
            // 0.1 and 0.5, and raises par to suit. With actred = -0.5 and dirder = -0.5, tau is
            // 0.25 / 0.75, about 0.33.
            if (ratio <= 0.25) {
                double tau = actred >= 0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                if (0.1 * fnorm1 >= fnorm || tau < 0.1) tau = 0.1;
                delta = tau * std::min(delta, pnorm / 0.1);
                par /= tau;
            } else if (par == 0 || ratio >= 0.75) {
                delta = pnorm / 0.5;
                par *= 0.5;
            }
            if (ratio >= 1e-4) {
                // x has to take wa2 first, as wa2 is then reused for the scaled parameters.
                x = wa2;
                for (size_t j = 0; j < uf; ++j) wa2[j] = diag[j] * x[j];
                fvec = wa4;
                xnorm = euclid_norm(nfree, wa2.data());
                fnorm = fnorm1;
                ++iter;
            }
            const bool chisq_done = std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1;
            const bool param_done = delta <= xtol * xnorm;
            if (chisq_done) info = 1;
            if (param_done) info = 2;
            if (chisq_done && param_done) info = 3;
            if (info != 0) break;
            // Later tests overwrite earlier ones, so when several hold the highest code is
            // reported.
            if ((maxfev > 0 && nfev >= maxfev) || iter >= maxiter) info = 5;
            if (std::fabs(actred) <= machine_eps && prered <= machine_eps && 0.5 * ratio <= 1) info = 6;
            if (delta <= machine_eps * xnorm) info = 7;
            if (gnorm <= machine_eps) info = 8;
            if (info != 0) break;
            next_jacobian = ratio >= 1e-4;
        }
        if (info != 0) break;
    }

    for (int j = 0; j < nfree; ++j) xall[ifree[size_t(j)]] = x[size_t(j)];
    if (final_eval > 0 && info > 0) {
        evaluate(m, npar, xall, wa4.data(), nullptr, user);
        ++nfev;
    }
    if (!result) return info;
    int pegged = 0;
    if (params)
        for (int i = 0; i < npar; ++i)
            if ((params[i].has_low && xall[i] == params[i].low) || (params[i].has_high && xall[i] == params[i].high))
                ++pegged;
    // Uses the last factored Jacobian; none is formed for the final point. The values are not
    // scaled by the chi-square per degree of freedom.
    if (result->covariance || result->param_errors) {
        covariance(nfree, fjac.data(), m, ipvt.data(), covtol, wa2.data());
        if (result->covariance) {
            std::fill(result->covariance, result->covariance + size_t(npar) * size_t(npar), 0.0);
            // Scatters the free block into the full matrix, leaving zeros for fixed parameters.
            // With three parameters and the middle one fixed, i = 0 and j = 1 land at 2 * 3 + 0 =
            // 6.
            for (int j = 0; j < nfree; ++j)
                for (int i = 0; i < nfree; ++i)
                    result->covariance[size_t(ifree[size_t(j)]) * size_t(npar) + size_t(ifree[size_t(i)])] =
                        fjac[size_t(i) + size_t(j) * um];
        }
        if (result->param_errors) {
            std::fill(result->param_errors, result->param_errors + npar, 0.0);
            for (int j = 0; j < nfree; ++j) {
                const double c = fjac[size_t(j) + size_t(j) * um];
                if (c > 0) result->param_errors[ifree[size_t(j)]] = std::sqrt(c);
            }
        }
    }
    result->version_text = "1.3";
    result->iterations = iter;
    result->evaluations = nfev;
    result->n_params = npar;
    result->n_pegged = pegged;
    result->status_code = info;
    result->n_free = nfree;
    result->n_points = m;
    const double best = std::max(fnorm, fnorm1);
    result->best_chisq = best * best;
    result->start_chisq = orignorm;
    if (result->residuals) std::copy(fvec.begin(), fvec.end(), result->residuals);
    return info;
}

}  // namespace tl
