#!/usr/bin/env bash
# The fitting, minimisation, quadrature, ODE and gridding routines beside NumPy and SciPy on the
# same data (bench/lib: each side times itself, the sides alternate, medians and peer / ours:
# above 1, we are faster); the note gives both sides' evaluation counts where they have them.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy scipy

bench_table <<'PY'
import os, subprocess
import numpy as np
from scipy import integrate, interpolate, optimize, spatial
from harness import *

rng = np.random.default_rng(1)

def routine(name, text):
    with open(os.path.join(WORK, name + ".pro"), "w") as f:
        f.write(text)

# Every user routine counts its calls in a common block.
routine("bf_gauss_pro", "pro bf_gauss_pro, x, a, f, pder\n  common bf_count, calls\n  calls++\n"
        "  z = (x - a[1]) / a[2] & e = exp(-z^2 / 2) & f = a[0] * e\n"
        "  if n_params() ge 4 then pder = [[e], [f * z / a[2]], [f * z^2 / a[2]]]\nend\n")
routine("bf_gauss_fn", "function bf_gauss_fn, x, a\n  common bf_count, calls\n  calls++\n"
        "  z = (x - a[1]) / a[2] & e = exp(-z^2 / 2) & f = a[0] * e\n"
        "  return, [[f], [e], [f * z / a[2]], [f * z^2 / a[2]]]\nend\n")
routine("bf_rosen", "function bf_rosen, p\n  common bf_count, calls\n  calls++\n"
        "  return, 100d * (p[1] - p[0]^2)^2 + (1 - p[0])^2\nend\n")
routine("bf_gaussian", "function bf_gaussian, x\n  common bf_count, calls\n  calls++\n  return, exp(-x^2)\nend\n")
routine("bf_robertson", "function bf_robertson, t, y\n  common bf_count, calls\n  calls++\n"
        "  return, [-0.04d * y[0] + 1d4 * y[1] * y[2], 0.04d * y[0] - 1d4 * y[1] * y[2] - 3d7 * y[1]^2, 3d7 * y[1]^2]\nend\n")

def save(name, values):
    np.asarray(values).tofile(os.path.join(WORK, name + ".bin"))

def load(var, name, n, kind="dblarr"):
    return f"{var} = {kind}({n}) & openr, u, '{name}.bin', /get_lun & readu, u, {var} & free_lun, u\n"

def py_load(var, name, dtype="np.float64"):
    return f"{var} = np.fromfile('{name}.bin', dtype={dtype})\n"

rows = []
def row(name, setup, call, peer_setup, peer_work, peer_count):
    """Our side counts the user routine's calls of its last timing; the peer's count is its
    function's result, taken once here."""
    text = tl_timing("common bf_count, calls\n" + setup, call, before="calls = 0L")
    text = text.replace("\nprint, format=", "\nprint, 'bf_calls', calls\nprint, format=", 1)
    case = Case(name, None, py_timing("import numpy as np\nfrom scipy import integrate, interpolate, optimize, spatial\n"
                                      + peer_setup, peer_work))
    def ours():
        path = os.path.join(WORK, "bf_case.pro")
        open(path, "w").write(text)
        done = subprocess.run([TL64, path], cwd=WORK, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        calls = [l.split()[-1] for l in done.stdout.splitlines() if l.strip().startswith("bf_calls")]
        case.note = "evals %s / %s" % (calls[-1] if calls else "?", peer_count)
        return float(done.stdout.split()[-1])
    case.ours = ours
    rows.append(case)

# A Gaussian on 1e5 noisy points.
n = 100000
x = np.linspace(-5, 5, n)
y = 2 * np.exp(-0.5 * ((x - 0.5) / 1.3) ** 2) + rng.normal(0, 0.05, n)
save("x", x), save("y", y)
setup = load("x", "x", n) + load("y", "y", n)
gauss = py_load("x", "x") + py_load("y", "y") + """
def gauss(x, a0, a1, a2):
    return a0 * np.exp(-0.5 * ((x - a1) / a2) ** 2)
def jac(x, a0, a1, a2):
    e = np.exp(-0.5 * ((x - a1) / a2) ** 2); z = (x - a1) / a2
    return np.column_stack([e, a0 * e * z / a2, a0 * e * z * z / a2])
def fit():
    return optimize.curve_fit(gauss, x, y, [1.5, 0.2, 1.0], jac=jac, full_output=True)[2]["nfev"]
"""
ns = {"np": np, "optimize": optimize, "integrate": integrate, "interpolate": interpolate, "spatial": spatial}
def count(peer_setup, expr):
    here = dict(ns)
    exec(peer_setup, here)
    return eval(expr, here)
fits = count(gauss, "fit()")
w = "w = replicate(1d, n_elements(x))\n"
row("CURVEFIT GAUSS_FUNCT", setup + w, "a = [1.5d, 0.2, 1.0] & f = curvefit(x, y, w, a, function_name='gauss_funct')",
    gauss, "fit()", fits)
row("CURVEFIT user procedure", setup + w, "a = [1.5d, 0.2, 1.0] & f = curvefit(x, y, w, a, function_name='bf_gauss_pro')",
    gauss, "fit()", fits)
row("LMFIT user function", setup, "a = [1.5d, 0.2, 1.0] & f = lmfit(x, y, a, function_name='bf_gauss_fn')", gauss, "fit()", fits)

# POLY_FIT of degree 3 on 1e7 points.
n = 10000000
x = rng.uniform(-1, 1, n); y = 1 + x - x ** 2 + 0.5 * x ** 3 + rng.normal(0, 0.1, n)
save("px", x), save("py", y)
row("POLY_FIT degree 3, 1e7 points", load("x", "px", n) + load("y", "py", n), "c = poly_fit(x, y, 3)",
    py_load("x", "px") + py_load("y", "py"), "np.polynomial.polynomial.polyfit(x, y, 3)", 0)
del x, y

# AMOEBA on Rosenbrock from (-1.2, 1).
nm = """def nm():
    r = optimize.minimize(optimize.rosen, [-1.2, 1], method="Nelder-Mead", options={"xatol": 1e-10, "fatol": 1e-10})
    return r.nfev
"""
row("AMOEBA Rosenbrock", "", "p = amoeba(1d-10, p0=[-1.2d, 1], scale=1d, function_name='bf_rosen')", nm, "nm()",
    count(nm, "nm()"))

# Quadratures of exp(-x^2) on [0, 2].
quads = """f = lambda t: np.exp(-t * t)
def romberg():
    count = [0]
    def g(t):
        count[0] += np.size(t)
        return f(t)
    integrate.romberg(g, 0, 2, rtol=1e-10)
    return count[0]
def quad():
    return integrate.quad(f, 0, 2, epsrel=1e-10, full_output=True)[2]["neval"]
limits = np.linspace(0.5, 2, 10000)
def quads():
    return sum(integrate.quad(f, 0, b, epsrel=1e-10, full_output=True)[2]["neval"] for b in limits)
"""
for name in ("qromb", "qsimp", "qromo"):
    row(f"{name.upper()} exp(-x^2) vs romberg", "", f"v = {name}('bf_gaussian', 0d, 2d, eps=1d-10)", quads, "romberg()",
        count(quads, "romberg()"))
row("QROMB exp(-x^2) vs quad", "", "v = qromb('bf_gaussian', 0d, 2d, eps=1d-10)", quads, "quad()", count(quads, "quad()"))
row("QROMB 1e4 upper limits vs quad loop", "b = 0.5d + 1.5d * dindgen(10000) / 9999\n",
    "v = qromb('bf_gaussian', 0d, b, eps=1d-10)", quads, "quads()", count(quads, "quads()"))

# LSODE on the stiff Robertson system over [0, 40].
rob = """def rob(t, y):
    return [-0.04 * y[0] + 1e4 * y[1] * y[2], 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2]
def lsoda():
    return integrate.solve_ivp(rob, [0, 40], [1, 0, 0], method="LSODA", rtol=1e-7, atol=[1e-8, 1e-14, 1e-6]).nfev
"""
row("LSODE Robertson [0, 40]", "", "y = lsode([1d, 0, 0], 0d, 40d, 'bf_robertson', rtol=1d-7, atol=[1d-8, 1d-14, 1d-6])",
    rob, "lsoda()", count(rob, "lsoda()"))

# TRIGRID: 2000 points onto 500 x 500 nodes over the same triangles.
px, py = rng.uniform(0, 1, 2000), rng.uniform(0, 1, 2000)
pz = np.sin(3 * px) * np.cos(2 * py)
tri = spatial.Delaunay(np.column_stack([px, py]))
save("tx", px), save("ty", py), save("tz", pz), save("tt", tri.simplices.astype(np.int32).ravel())
setup = (load("x", "tx", 2000) + load("y", "ty", 2000) + load("z", "tz", 2000)
         + load("t", "tt", 3 * len(tri.simplices), "lonarr") + f"t = reform(t, 3, {len(tri.simplices)})\n")
lin = (py_load("px", "tx") + py_load("py", "ty") + py_load("pz", "tz") + py_load("tt", "tt", "np.int32")
       + "tri = spatial.Delaunay(np.column_stack([px, py]))\n"
       "gx, gy = np.meshgrid(np.linspace(0, 1, 500), np.linspace(0, 1, 500))\n")
row("TRIGRID 2000 points, 500 x 500", setup, "g = trigrid(x, y, z, t, [1d / 499, 1d / 499], [0d, 0, 1, 1], nx=500, ny=500)",
    lin, "interpolate.LinearNDInterpolator(tri, pz, fill_value=0)(gx, gy)", 0)

run("case", "peer", rows, width=36)
PY
