#!/usr/bin/env bash
# The matrix routines, ARRAY_INDICES and GRIDDATA beside NumPy and SciPy (bench/lib: each side
# times itself, the sides alternate, medians and peer / ours: above 1, we are faster). The
# GRIDDATA rows are skipped without SciPy. TL64=path/to/tl64 uses that interpreter instead of
# building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

bench_table <<'PY'
from harness import *

np_ = "import numpy as np\n"
# Our layout is column-major: our [ncol, nrow] array is NumPy's (nrow, ncol) array.
square = "a = (dindgen(2000, 2000) * 0.618034d) mod 1"
py_square = np_ + "a = ((np.arange(4e6) * 0.618034) % 1).reshape(2000, 2000)"
unit_square = "a = (dindgen(1000, 1000) * 0.618034d) mod 1"
py_unit_square = np_ + "a = ((np.arange(1e6) * 0.618034) % 1).reshape(1000, 1000)"
points = "x = (dindgen(2000) * 0.618034d) mod 1 & y = (dindgen(2000) * 0.414214d) mod 1 & f = sin(6 * x) * cos(6 * y)"
py_points = np_ + """i = np.arange(2000.0)
p = np.column_stack([(i * 0.618034) % 1, (i * 0.414214) % 1])
f = np.sin(6 * p[:, 0]) * np.cos(6 * p[:, 1])
gx, gy = np.meshgrid(np.linspace(0, 1, 200), np.linspace(0, 1, 200))
g = np.column_stack([gx.ravel(), gy.ravel()])
"""
rref = np_ + '''
def rref(a):
    # The same elimination: partial pivoting, one outer-product update per pivot.
    a = a.copy()
    rows, cols = a.shape
    e = 0
    for j in range(min(rows, cols)):
        p = e + int(np.argmax(np.abs(a[e:, j])))
        if a[p, j] == 0:
            continue
        a[[e, p], j:] = a[[p, e], j:]
        a[e, j:] /= a[e, j]
        col = a[:, j].copy()
        col[e] = 0
        a[:, j:] -= np.outer(col, a[e, j:])
        e += 1
    return a
'''
m500 = np_ + "m = np.sin(np.arange(250000.0).reshape(500, 500))"
run("operation", "peer", [
    statements("matrix_multiply 2000^2", square + " & b = a", "c = matrix_multiply(a, b)", py_square + "\nb = a.copy()",
               "np.matmul(a, b)"),
    statements("matrix_power 500^2 37", "m = sin(dindgen(500, 500)) / 250", "c = matrix_power(m, 37)", m500 + " / 250",
               "np.linalg.matrix_power(m, 37)"),
    statements("matrix_power 500^2 -3", "m = sin(dindgen(500, 500)) + identity(500, /double) * 100",
               "c = matrix_power(m, -3)", m500 + " + np.eye(500) * 100", "np.linalg.matrix_power(m, -3)"),
    statements("correlate 1000x20000", "m = sin(dindgen(1000, 20000))", "c = correlate(m)",
               np_ + "m = np.sin(np.arange(2e7).reshape(20000, 1000))", "np.corrcoef(m, rowvar=False)"),
    statements("correlate 1e7 pair", "x = sin(dindgen(10000000)) & y = cos(dindgen(10000000))", "c = correlate(x, y)",
               np_ + "x = np.sin(np.arange(1e7)); y = np.cos(np.arange(1e7))", "np.corrcoef(x, y)"),
    statements("norm 1e8", "x = dindgen(100000000) * 1d-8", "c = norm(x, /double)", np_ + "x = np.arange(10**8) * 1e-8",
               "np.linalg.norm(x)"),
    statements("norm lnorm=1 2000^2", square, "c = norm(a, lnorm=1)", py_square, "np.linalg.norm(a, 1)"),
    statements("norm lnorm=2 2000^2", square, "c = norm(a, lnorm=2)", py_square, "np.linalg.norm(a, 2)"),
    statements("cond 1000^2", unit_square, "c = cond(a, lnorm=1)", py_unit_square, "np.linalg.cond(a, 1)"),
    statements("dist 4096", "n = 4096", "d = dist(n)",
               np_ + "n = 4096; i = np.arange(n); i = np.minimum(i, n - i).astype(np.float32)",
               "np.hypot(i[None, :], i[:, None])"),
    statements("array_indices 1e7", "s = [300, 400, 500] & i = long64(dindgen(10000000) * 5.99d)",
               "c = array_indices(s, i, /dimensions)", np_ + "i = (np.arange(1e7) * 5.99).astype(np.int64)",
               "np.unravel_index(i, (300, 400, 500), order='F')"),
    statements("tl_rref 1000^2", unit_square, "r = tl_rref(a)", py_unit_square + rref, "rref(a)"),
    statements("griddata rbf 2000->200^2", points,
               "g = griddata(x, y, f, /radial_basis_function, function_type=2, smooth=1, dimension=[200, 200])",
               py_points + "from scipy.interpolate import RBFInterpolator",
               "RBFInterpolator(p, f, kernel='multiquadric', epsilon=1)(g)", needs="scipy"),
    statements("griddata nearest 2000->200^2", points, "g = griddata(x, y, f, /nearest_neighbor, dimension=[200, 200])",
               py_points + "from scipy.interpolate import griddata", "griddata(p, f, g, method='nearest')",
               needs="scipy"),
], width=30)
PY
