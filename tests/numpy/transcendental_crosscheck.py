#!/usr/bin/python3
"""Cross-checks the special functions and distributions against SciPy on 1e4 points each.

Each case names the tl64 call, the SciPy value, the largest relative difference allowed and the
scale it is relative to (the value itself unless given: the envelope sqrt(2 / (pi x)) for J and Y,
whose zeros make relative differences meaningless). IBETA's continued fraction stops at an
absolute step of 1e-10, so it is held to that. The cut-offs are checked by the round trip through
SciPy's upper-tail probability, since SciPy's own inverses lose digits far in the tails where
ours do not.
usage: transcendental_crosscheck.py TL64
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import special as sp

N = 10_000
rng = np.random.default_rng(34)


def uniform(lo, hi):
    return rng.uniform(lo, hi, N)


def integers(lo, hi):
    return rng.integers(lo, hi + 1, N).astype(np.int32)


x_bes, n_bes = uniform(0.1, 50), uniform(0, 10)
x_i = uniform(0.1, 30)
n_e, x_e = integers(1, 10), uniform(0.1, 20)
l_p = integers(0, 12)
m_p = (rng.random(N) * (l_p + 1)).astype(np.int32)
x_p = uniform(-1, 1)
a_b, b_b, x_b = uniform(0.5, 10), uniform(0.5, 10), uniform(0.001, 0.999)
a_g, x_g = uniform(0.1, 20), uniform(0.01, 30)
a_beta, b_beta = uniform(0.1, 20), uniform(0.1, 20)
x_erf, x_erfc, x_erfcx = uniform(-6, 6), uniform(-5, 25), uniform(-20, 100)
x_gam = np.concatenate([uniform(0.1, 50)[: N // 2], -uniform(0.05, 10)[: N // 2] - 0.001])
x_lng = uniform(0.01, 1000)
p_cvf = 10.0 ** uniform(-12, 0)
df, df2 = uniform(0.5, 60), uniform(0.5, 60)
x_norm, x_chi, x_t, x_f = uniform(-8, 8), uniform(0, 80), uniform(-20, 20), uniform(0, 20)
a_v, u_v = uniform(0, 5), uniform(-10, 10)
z_erf = uniform(-4, 4) + 1j * uniform(-4, 4)
z_gam = uniform(-30, 40) + 1j * uniform(-10, 10)

envelope = np.sqrt(2 / (np.pi * x_bes))

# label, tl64 call over inputs a0, a1, ..., inputs, SciPy value, tolerance[, scale[, round trip]]
CASES = [
    ("beselj", "beselj(a0, a1)", (x_bes, n_bes), sp.jv(n_bes, x_bes), 1e-12, envelope),
    ("besely", "besely(a0, a1)", (x_bes, n_bes), sp.yv(n_bes, x_bes), 1e-12, envelope),
    ("beseli", "beseli(a0, a1)", (x_i, n_bes), sp.iv(n_bes, x_i), 1e-12),
    ("beselk", "beselk(a0, a1)", (x_bes, n_bes), sp.kv(n_bes, x_bes), 1e-12),
    ("expint", "expint(a0, a1)", (n_e, x_e), sp.expn(n_e, x_e), 1e-13),
    ("legendre", "legendre(a0, a1, a2)", (x_p, l_p, m_p), sp.lpmv(m_p, l_p, x_p), 1e-11),
    ("ibeta", "ibeta(a0, a1, a2)", (a_b, b_b, x_b), sp.betainc(a_b, b_b, x_b), 1e-9),
    ("igamma", "igamma(a0, a1)", (a_g, x_g), sp.gammainc(a_g, x_g), 1e-13),
    ("beta", "beta(a0, a1)", (a_beta, b_beta), sp.beta(a_beta, b_beta), 1e-13),
    ("erf", "erf(a0)", (x_erf,), sp.erf(x_erf), 1e-15),
    ("erfc", "erfc(a0)", (x_erfc,), sp.erfc(x_erfc), 1e-13),
    ("erfcx", "erfcx(a0)", (x_erfcx,), sp.erfcx(x_erfcx), 1e-13),
    ("gamma", "gamma(a0)", (x_gam,), sp.gamma(x_gam), 1e-13),
    ("lngamma", "lngamma(a0)", (x_lng,), sp.gammaln(x_lng), 1e-13),
    ("complex erf", "erf(a0)", (z_erf,), sp.erf(z_erf), 1e-12),
    ("complex erfc", "erfc(a0)", (z_erf,), sp.erfc(z_erf), 1e-12),
    ("complex erfcx", "erfcx(a0)", (z_erf,), sp.wofz(1j * z_erf), 1e-13),
    ("complex gamma", "gamma(a0)", (z_gam,), sp.gamma(z_gam), 1e-12),
    # The log-gamma's imaginary part is on another branch than SciPy's: compare exp(i Im).
    ("complex lngamma", "lngamma(a0)", (z_gam,), sp.loggamma(z_gam).real + 1j * np.exp(1j * sp.loggamma(z_gam).imag).real,
     1e-12, None, lambda v: v.real + 1j * np.exp(1j * v.imag).real),
    ("voigt", "voigt(a0, a1)", (a_v, u_v), np.sqrt(np.pi) * sp.voigt_profile(u_v, 1 / np.sqrt(2), a_v), 1e-13),
    ("gauss_pdf", "gauss_pdf(a0)", (x_norm,), sp.ndtr(x_norm), 1e-13),
    ("gauss_cvf", "gauss_cvf(a0)", (p_cvf,), p_cvf, 1e-12, None, lambda v: sp.ndtr(-v)),
    ("chisqr_pdf", "chisqr_pdf(a0, a1)", (x_chi, df), sp.chdtr(df, x_chi), 1e-13),
    ("chisqr_cvf", "chisqr_cvf(a0, a1)", (p_cvf, df), p_cvf, 1e-12, None, lambda v: sp.chdtrc(df, v)),
    ("t_pdf", "t_pdf(a0, a1)", (x_t, df), sp.stdtr(df, x_t), 1e-13),
    ("t_cvf", "t_cvf(a0, a1)", (p_cvf, df), p_cvf, 1e-12, None, lambda v: sp.stdtr(df, -v)),
    ("f_pdf", "f_pdf(a0, a1, a2)", (x_f, df, df2), sp.fdtr(df, df2, x_f), 1e-13),
    ("f_cvf", "f_cvf(a0, a1, a2)", (p_cvf, df, df2), p_cvf, 1e-12, None, lambda v: sp.fdtrc(df, df2, v)),
]


def main():
    tl64 = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        lines = []
        for k, (_, call, inputs, *_) in enumerate(CASES):
            for j, a in enumerate(inputs):
                path = os.path.join(work, f"in{k}_{j}.bin")
                a.tofile(path)
                maker = {np.dtype(np.int32): "lonarr", np.dtype(np.complex128): "dcomplexarr"}.get(a.dtype, "dblarr")
                lines.append(f"a{j} = {maker}({N}) & openr, u, '{path}', /get_lun & readu, u, a{j} & free_lun, u")
            lines.append(f"r = {call}")
            lines.append(f"openw, u, '{os.path.join(work, f'out{k}.bin')}', /get_lun & writeu, u, r & free_lun, u")
        script = os.path.join(work, "run.pro")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([tl64, script], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if "Error" in run.stdout + run.stderr:
            print(run.stdout, run.stderr)
            return 1

        failed = 0
        for k, (label, _, inputs, expected, tolerance, *rest) in enumerate(CASES):
            scale_of = rest[0] if rest else None
            back = rest[1] if len(rest) > 1 else None
            kind = np.complex128 if np.iscomplexobj(expected) else np.float64
            ours = np.fromfile(os.path.join(work, f"out{k}.bin"), dtype=kind)
            if back is not None and ours.size == N:
                ours = back(ours)
            if ours.size != N:
                print(f"{label}: {ours.size} results")
                failed += 1
                continue
            scale = np.maximum(np.abs(expected) if scale_of is None else np.maximum(np.abs(expected), scale_of), 1e-300)
            rel = np.abs(ours - expected) / scale
            rel[(ours == expected)] = 0
            worst = float(np.nanmax(rel)) if not np.isnan(rel).all() else np.inf
            if np.isnan(rel).any() or worst > tolerance:
                i = int(np.nanargmax(rel)) if not np.isnan(rel).all() else 0
                print(f"{label}: worst relative difference {worst:.3g} (limit {tolerance:g}) at "
                      f"{[float(a[i]) for a in inputs]}: ours {ours[i]!r}, SciPy {expected[i]!r}")
                failed += 1
            else:
                print(f"{label}: within {tolerance:g} (worst {worst:.3g})")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
