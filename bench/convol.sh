#!/usr/bin/env bash
# The CONVOL benchmarks (bench_convol, a Release tree in build-bench/) beside NumPy and SciPy on
# the same float32 data (bench/lib: each side times itself, the sides alternate, medians and
# peer / ours: above 1, we are faster): one table beside SciPy, one beside NumPy for the 1-D
# cases it has. The reversed kernel makes both peers compute our correlation. TL_CONVOL_N sets
# the 1-D data length (default 1e8), TL_CONVOL_SIDE the 2-D image side (default 8000),
# TL_CONVOL_CUBE the 3-D cube side (default 256); arguments choose cases by name prefix.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_convol
bench_need numpy scipy
export TL_CONVOL_N=${TL_CONVOL_N:-1e8}

DRIVER="$(dirname "$TL64")/bench_convol" bench_table "$@" <<'PY'
import os, sys
from harness import *

driver, chosen = os.environ["DRIVER"], sys.argv[1:]
n = int(float(os.environ["TL_CONVOL_N"]))
os.environ["TL_CONVOL_N"] = str(n)
side = int(os.environ.get("TL_CONVOL_SIDE", "8000"))
cube = int(os.environ.get("TL_CONVOL_CUBE", "256"))
print("n = %d" % n)

# The driver's data: a multiplicative hash of the index, and a tenth of it NaN.
py = """import numpy as np
from scipy.ndimage import convolve, convolve1d
def hashed(i, multiplier):
    return ((i * np.uint64(multiplier)) & np.uint64(0xFFFFFFFF)).astype(np.float64) / 4294967296.0 - 0.5
def weights(k):
    return hashed(np.arange(1, k + 1, dtype=np.uint64), 2246822519).astype(np.float32)
"""
line = py + """index = np.arange(N, dtype=np.uint64)
x = hashed(index, 2654435761).astype(np.float32)
holes = x.copy()
holes[((index * np.uint64(2246822519)) & np.uint64(0xFFFFFFFF)) % np.uint64(10) == 0] = np.nan
del index
w = weights(K)[::-1].copy()
filled = np.nan_to_num(holes)
valid = np.isfinite(holes).astype("f4")
""".replace("N", str(n))
image = py + ("image = hashed(np.arange({0} * {0}, dtype=np.uint64), 2654435761).astype(np.float32).reshape({0}, {0})\n"
              "w = weights(%d * %d).reshape(%d, %d)[::-1, ::-1].copy()\n").format(side)
volume = py + ("volume = hashed(np.arange({0} ** 3, dtype=np.uint64), 2654435761).astype(np.float32).reshape({0}, {0}, {0})\n"
               "w = weights(27).reshape(3, 3, 3)[::-1, ::-1, ::-1].copy()\n").format(cube)

scipy_rows, numpy_rows = [], []
def both(name, setup, scipy_peer, numpy_peer=None):
    for suffix in ("", "_1t"):
        if chosen and not any((name + suffix).startswith(c) for c in chosen):
            continue
        scipy_rows.append(kernel(name + suffix, driver, setup, scipy_peer))
        if numpy_peer:
            numpy_rows.append(kernel(name + suffix, driver, setup, numpy_peer))

for k in (3, 31, 301):
    both("convol_truncate_k%d" % k, line.replace("K", str(k)), "convolve1d(x, w, mode='nearest')", "np.convolve(x, w, 'same')")
    both("convol_none_k%d" % k, line.replace("K", str(k)), "convolve1d(x, w, mode='constant')", "np.convolve(x, w, 'same')")
    both("convol_nan_norm_k%d" % k, line.replace("K", str(k)),
         "convolve1d(filled, w, mode='nearest') / convolve1d(valid, np.abs(w), mode='nearest')")
# Two and three dimensions beside scipy.ndimage.convolve: our first dimension is NumPy's last
# axis, the flipped kernel gives our correlation, and no edge keyword compares with 'constant'
# (interiors agree; our border is the bias).
edges = {"none": ("constant", 0.0), "truncate": ("nearest", 0.0), "mirror": ("reflect", 0.0),
         "wrap": ("wrap", 0.0), "zero": ("constant", 0.0), "constant": ("constant", 2.5)}
for k in (3, 15):
    for edge, (mode, cval) in edges.items():
        both("convol2d_%s_k%d" % (edge, k), image % (k, k, k, k), "convolve(image, w, mode=%r, cval=%r)" % (mode, cval))
both("convol3d_wrap_k3", volume, "convolve(volume, w, mode='wrap')")

run("case", "scipy", scipy_rows, width=26)
if numpy_rows:
    run("case", "numpy", numpy_rows, width=26)
PY
