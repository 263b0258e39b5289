#!/usr/bin/python3
"""Cross-checks the fitting, integration, ODE and gridding routines against NumPy and SciPy.

Each case is a piece of tl64 code printing numbers one per line, the peer's numbers and the
largest difference allowed (relative to the largest magnitude of the peer's numbers).
usage: solvers_crosscheck.py TL64
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import integrate, interpolate, optimize, spatial

rng = np.random.default_rng(36)

FUNCTIONS = {
    "xc_gauss.pro": "function xc_gauss, x\n  return, exp(-x^2)\nend\n",
    "xc_robertson.pro": (
        "function xc_robertson, t, y\n"
        "  return, [-0.04d * y[0] + 1d4 * y[1] * y[2], 0.04d * y[0] - 1d4 * y[1] * y[2] - 3d7 * y[1]^2, 3d7 * y[1]^2]\n"
        "end\n"
    ),
    "xc_lmgauss.pro": (
        "function xc_lmgauss, x, a\n"
        "  z = (x - a[1]) / a[2] & e = exp(-z^2 / 2)\n"
        "  return, [[a[0] * e], [e], [a[0] * e * z / a[2]], [a[0] * e * z^2 / a[2]]]\n"
        "end\n"
    ),
}


def dvec(name, values):
    return f"{name} = [" + ", ".join(f"{v!r}d" for v in values) + "]"


def gauss(x, a0, a1, a2):
    return a0 * np.exp(-0.5 * ((x - a1) / a2) ** 2)


def cases():
    out = []
    # POLY_FIT of degree 3.
    x = rng.uniform(-2, 2, 200)
    y = 1 - 2 * x + 0.5 * x**2 + 0.3 * x**3 + rng.normal(0, 0.1, 200)
    code = f"{dvec('x', x)}\n{dvec('y', y)}\nprint, poly_fit(x, y, 3), format='(e25.17)'"
    out.append(("poly_fit", code, np.polynomial.polynomial.polyfit(x, y, 3), 1e-10))
    # REGRESS with two terms beside a least-squares solve.
    x0, x1 = rng.uniform(0, 5, 50), rng.uniform(-1, 1, 50)
    y2 = 3 + 2 * x0 - x1 + rng.normal(0, 0.05, 50)
    code = (f"{dvec('a', x0)}\n{dvec('b', x1)}\n{dvec('y', y2)}\n"
            "x = dblarr(2, 50) & x[0, *] = a & x[1, *] = b\n"
            "r = regress(x, y, const=c) & print, c, r, format='(e25.17)'")
    ls = np.linalg.lstsq(np.vstack([np.ones(50), x0, x1]).T, y2, rcond=None)[0]
    out.append(("regress", code, ls, 1e-10))
    # LMFIT and CURVEFIT of a Gaussian on noisy points.
    xg = np.linspace(-5, 5, 400)
    yg = gauss(xg, 2.0, 0.5, 1.3) + rng.normal(0, 0.02, 400)
    p0 = [1.5, 0.2, 1.0]
    ref = optimize.curve_fit(gauss, xg, yg, p0, ftol=1e-14, xtol=1e-14)[0]
    code = (f"{dvec('x', xg)}\n{dvec('y', yg)}\n"
            "a = [1.5d, 0.2, 1.0] & f = lmfit(x, y, a, function_name='xc_lmgauss') & print, a, format='(e25.17)'")
    out.append(("lmfit", code, ref, 1e-6))
    code = (f"{dvec('x', xg)}\n{dvec('y', yg)}\n"
            "a = [1.5d, 0.2, 1.0] & f = curvefit(x, y, replicate(1d, 400), a, function_name='gauss_funct', tol=1d-10)\n"
            "print, a, format='(e25.17)'")
    out.append(("curvefit", code, ref, 1e-6))
    # Quadratures of exp(-x^2) over [0, 2].
    quad = integrate.quad(lambda t: np.exp(-t * t), 0, 2, epsabs=0, epsrel=1e-13)[0]
    for name in ("qsimp", "qromb", "qromo"):
        code = f"print, {name}('xc_gauss', 0d, 2d, eps=1d-10), format='(e25.17)'"
        out.append((name, code, [quad], 1e-9))
    code = "print, qromo('xc_gauss', 0d, /midexp, eps=1d-10), format='(e25.17)'"
    out.append(("qromo midexp", code, [np.sqrt(np.pi) / 2], 1e-8))
    # LSODE on the stiff Robertson system.
    sol = integrate.solve_ivp(lambda t, y: [-0.04 * y[0] + 1e4 * y[1] * y[2],
                                            0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2],
                              [0, 40], [1, 0, 0], method="LSODA", rtol=1e-10, atol=[1e-12, 1e-16, 1e-10])
    code = ("y = lsode([1d, 0, 0], 0d, 40d, 'xc_robertson', st, rtol=1d-7, atol=[1d-8, 1d-14, 1d-6])\n"
            "print, y, format='(e25.17)' & print, st")
    out.append(("lsode robertson", code, list(sol.y[:, -1]) + [2], 1e-5))
    # TRIGRID beside linear interpolation on the same triangles.
    px, py = rng.uniform(0, 1, 60), rng.uniform(0, 1, 60)
    pz = np.sin(3 * px) + py**2
    tri = spatial.Delaunay(np.column_stack([px, py]))
    gx, gy = 0.1 + 0.1 * np.arange(9), 0.1 + 0.1 * np.arange(7)
    lin = interpolate.LinearNDInterpolator(tri, pz)
    # Nodes outside the hull keep MISSING (0).
    ref = np.nan_to_num(np.array([[lin(a, b) for a in gx] for b in gy]).ravel(), nan=0.0)
    simplices = ", ".join(f"{int(i)}L" for i in tri.simplices.ravel())
    code = (f"{dvec('x', px)}\n{dvec('y', py)}\n{dvec('z', pz)}\ntr = reform([{simplices}], 3, {len(tri.simplices)})\n"
            "g = trigrid(x, y, z, tr, xout=0.1d + 0.1d * dindgen(9), yout=0.1d + 0.1d * dindgen(7))\n"
            "print, g, format='(e25.17)'")
    out.append(("trigrid", code, ref, 1e-12))
    return out


def main():
    tl64 = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, text in FUNCTIONS.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        for label, code, expected, tolerance in cases():
            script = os.path.join(work, "case.pro")
            with open(script, "w") as f:
                f.write("!quiet = 1\n!quiet_resolve = 1\n" + code + "\n")
            run = subprocess.run([tl64, "case.pro"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            numbers = []
            for line in (run.stdout + run.stderr).splitlines():
                try:
                    numbers.extend(float(w) for w in line.split())
                except ValueError:
                    continue
            expected = np.asarray(expected, dtype=float)
            if len(numbers) != expected.size:
                print(f"{label}: {len(numbers)} numbers, expected {expected.size}\n{run.stdout}{run.stderr}")
                failures += 1
                continue
            scale = max(np.max(np.abs(expected)), 1e-300)
            worst = np.max(np.abs(np.asarray(numbers) - expected)) / scale
            ok = bool(worst <= tolerance)
            print(f"{label}: {'within' if ok else 'OUTSIDE'} {tolerance:g} (worst {worst:.3g})")
            failures += not ok
    print(f"{len(cases()) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
