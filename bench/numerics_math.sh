#!/usr/bin/env bash
# The element-wise math routines, FINITE, ARRAY_EQUAL, POLY and two-argument ATAN on 5e7
# elements beside NumPy (bench/lib: each side times itself, the sides alternate, medians and
# numpy / ours: above 1, we are faster). TL64=path/to/tl64 uses that interpreter instead of
# building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

bench_table <<'PY'
from harness import *

n = 50_000_000
ours_x = {"float": "x = findgen(%d) * 1e-6 + 0.5" % n, "double": "x = dindgen(%d) * 1d-6 + 0.5d" % n}
def peer_x(dtype, b=""):
    return ("import numpy as np\nfrom numpy.polynomial import polynomial as P\n"
            "t = np.%s\na = np.arange(%d, dtype=t) * t(1e-6) + t(0.5)\n%s" % (dtype, n, b))
rows = [(kind, name, op, np_op) for kind in ("float", "double") for name, op, np_op in (
    ("sqrt", "y = sqrt(x)", "np.sqrt(a)"), ("sin", "y = sin(x)", "np.sin(a)"),
    ("exp", "y = exp(x)", "np.exp(a)"), ("alog", "y = alog(x)", "np.log(a)"),
    ("abs", "y = abs(x)", "np.abs(a)"), ("floor", "y = floor(x)", "np.floor(a).astype(np.int32)"))]
cases = [statements("%s %s" % (name, kind), ours_x[kind], op, peer_x("float32" if kind == "float" else "float64"),
                    np_op) for kind, name, op, np_op in rows]
x, px = ours_x["double"], peer_x("float64")
cases += [
    statements("finite double", x, "y = finite(x)", px, "np.isfinite(a)"),
    statements("array_equal double", x + " & z = x", "y = array_equal(x, z)", peer_x("float64", "b = a.copy()"),
               "np.array_equal(a, b)"),
    statements("poly5 double", x, "y = poly(x, [1d, 2, 3, 4, 5, 6])", px + "c = np.array([1.0, 2, 3, 4, 5, 6])",
               "P.polyval(a, c)"),
    statements("atan2 double", x + " & z = x + 1", "y = atan(x, z)", peer_x("float64", "b = a + 1"),
               "np.arctan2(a, b)"),
]
run("operation", "numpy", cases, width=24)
PY
