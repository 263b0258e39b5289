#!/usr/bin/env bash
# The fitting, minimisation, quadrature, ODE and gridding routines beside NumPy and SciPy on the
# same data. One line per case: our seconds, the peer's, peer / ours (above 1: we are faster)
# and both sides' evaluation counts where they have them. Each side is timed in its own process,
# best of TL_BENCH_RUNS calls (default 5). TL_BENCH_DIR picks the build tree (default a Release
# tree in build-bench/).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3
if [[ -z ${TL_BENCH_DIR:-} ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
        -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
fi
if ! "$python" -c 'import numpy, scipy' 2>/dev/null; then
    echo "NumPy or SciPy is missing: apt-get install python3-numpy python3-scipy" >&2
    exit 1
fi

"$python" - "$build/bin/tl64" "${TL_BENCH_RUNS:-5}" <<'PY'
import os, subprocess, sys, tempfile, timeit
import numpy as np
from scipy import integrate, interpolate, optimize, spatial

tl64, runs = sys.argv[1], int(sys.argv[2])
work = tempfile.mkdtemp()
rng = np.random.default_rng(1)

def routine(name, text):
    with open(os.path.join(work, name + ".pro"), "w") as f:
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
    np.asarray(values).tofile(os.path.join(work, name + ".bin"))

def load(var, name, n, kind="dblarr"):
    return f"{var} = {kind}({n}) & openr, u, '{os.path.join(work, name + '.bin')}', /get_lun & readu, u, {var} & free_lun, u\n"

def ours(setup, call):
    # The loop runs inside a procedure: a batch file takes one statement per line.
    text = ("pro bf_case\n  common bf_count, calls\n" + setup + "best = 1d30\n"
            f"for k = 0, {runs - 1} do begin\n  calls = 0L\n  bf_t0 = systime(/seconds)\n  {call}\n"
            "  best = best < (systime(/seconds) - bf_t0)\nendfor\nprint, best, calls, format='(e20.10, i12)'\nend\n")
    with open(os.path.join(work, "bf_case.pro"), "w") as f:
        f.write(text)
    with open(os.path.join(work, "case.pro"), "w") as f:
        f.write("!quiet = 1\n!quiet_resolve = 1\nbf_case\n")
    out = subprocess.run([tl64, "case.pro"], cwd=work, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    words = out.stdout.split()
    if len(words) < 2 or "% Error" in out.stdout + out.stderr:
        sys.exit(out.stdout + out.stderr)
    return float(words[-2]), int(words[-1])

def peer(fn):
    result = []
    t = min(timeit.repeat(lambda: result.append(fn()), repeat=runs, number=1))
    return t, result[-1]

def line(name, our, their):
    print(f"{name:34s} {our[0]:10.4f} {their[0]:10.4f} {their[0] / our[0]:8.2f} {our[1]:10d} {their[1]!s:>10}")

print(f"{'case':34s} {'ours':>10s} {'peer':>10s} {'ratio':>8s} {'our evals':>10s} {'peer evals':>10s}")

# A Gaussian on 1e5 noisy points.
n = 100000
x = np.linspace(-5, 5, n)
y = 2 * np.exp(-0.5 * ((x - 0.5) / 1.3) ** 2) + rng.normal(0, 0.05, n)
save("x", x), save("y", y)
setup = load("x", "x", n) + load("y", "y", n)
def gauss(x, a0, a1, a2):
    return a0 * np.exp(-0.5 * ((x - a1) / a2) ** 2)
def jac(x, a0, a1, a2):
    e = np.exp(-0.5 * ((x - a1) / a2) ** 2); z = (x - a1) / a2
    return np.column_stack([e, a0 * e * z / a2, a0 * e * z * z / a2])
def fit():
    return optimize.curve_fit(gauss, x, y, [1.5, 0.2, 1.0], jac=jac, full_output=True)[2]["nfev"]
their = peer(fit)
w = "w = replicate(1d, n_elements(x))\n"
line("CURVEFIT GAUSS_FUNCT", ours(setup + w, "a = [1.5d, 0.2, 1.0] & f = curvefit(x, y, w, a, function_name='gauss_funct')"), their)
line("CURVEFIT user procedure", ours(setup + w, "a = [1.5d, 0.2, 1.0] & f = curvefit(x, y, w, a, function_name='bf_gauss_pro')"), their)
line("LMFIT user function", ours(setup, "a = [1.5d, 0.2, 1.0] & f = lmfit(x, y, a, function_name='bf_gauss_fn')"), their)

# POLY_FIT of degree 3 on 1e7 points.
n = 10000000
x = rng.uniform(-1, 1, n); y = 1 + x - x ** 2 + 0.5 * x ** 3 + rng.normal(0, 0.1, n)
save("px", x), save("py", y)
line("POLY_FIT degree 3, 1e7 points", ours(load("x", "px", n) + load("y", "py", n), "c = poly_fit(x, y, 3)"),
     peer(lambda: (np.polynomial.polynomial.polyfit(x, y, 3), 0)[1]))
del x, y

# AMOEBA on Rosenbrock from (-1.2, 1).
def nm():
    r = optimize.minimize(optimize.rosen, [-1.2, 1], method="Nelder-Mead", options={"xatol": 1e-10, "fatol": 1e-10})
    return r.nfev
line("AMOEBA Rosenbrock", ours("", "p = amoeba(1d-10, p0=[-1.2d, 1], scale=1d, function_name='bf_rosen')"), peer(nm))

# Quadratures of exp(-x^2) on [0, 2].
f = lambda t: np.exp(-t * t)
def romberg():
    count = [0]
    def g(t):
        count[0] += np.size(t)
        return f(t)
    integrate.romberg(g, 0, 2, rtol=1e-10)
    return count[0]
def quad():
    return integrate.quad(f, 0, 2, epsrel=1e-10, full_output=True)[2]["neval"]
for name in ("qromb", "qsimp", "qromo"):
    line(f"{name.upper()} exp(-x^2) vs romberg", ours("", f"v = {name}('bf_gaussian', 0d, 2d, eps=1d-10)"), peer(romberg))
line("QROMB exp(-x^2) vs quad", ours("", "v = qromb('bf_gaussian', 0d, 2d, eps=1d-10)"), peer(quad))
limits = np.linspace(0.5, 2, 10000)
def quads():
    return sum(integrate.quad(f, 0, b, epsrel=1e-10, full_output=True)[2]["neval"] for b in limits)
line("QROMB 1e4 upper limits vs quad loop", ours("b = 0.5d + 1.5d * dindgen(10000) / 9999\n",
                                                  "v = qromb('bf_gaussian', 0d, b, eps=1d-10)"), peer(quads))

# LSODE on the stiff Robertson system over [0, 40].
def rob(t, y):
    return [-0.04 * y[0] + 1e4 * y[1] * y[2], 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2]
def lsoda():
    return integrate.solve_ivp(rob, [0, 40], [1, 0, 0], method="LSODA", rtol=1e-7, atol=[1e-8, 1e-14, 1e-6]).nfev
line("LSODE Robertson [0, 40]", ours("", "y = lsode([1d, 0, 0], 0d, 40d, 'bf_robertson', rtol=1d-7, atol=[1d-8, 1d-14, 1d-6])"),
     peer(lsoda))

# TRIGRID: 2000 points onto 500 x 500 nodes over the same triangles.
px, py = rng.uniform(0, 1, 2000), rng.uniform(0, 1, 2000)
pz = np.sin(3 * px) * np.cos(2 * py)
tri = spatial.Delaunay(np.column_stack([px, py]))
save("tx", px), save("ty", py), save("tz", pz), save("tt", tri.simplices.astype(np.int32).ravel())
gx, gy = np.meshgrid(np.linspace(0, 1, 500), np.linspace(0, 1, 500))
def lin():
    interpolate.LinearNDInterpolator(tri, pz, fill_value=0)(gx, gy)
    return 0
setup = (load("x", "tx", 2000) + load("y", "ty", 2000) + load("z", "tz", 2000)
         + load("t", "tt", 3 * len(tri.simplices), "lonarr") + f"t = reform(t, 3, {len(tri.simplices)})\n")
line("TRIGRID 2000 points, 500 x 500",
     ours(setup, "g = trigrid(x, y, z, t, [1d / 499, 1d / 499], [0d, 0, 1, 1], nx=500, ny=500)"), peer(lin))
PY
