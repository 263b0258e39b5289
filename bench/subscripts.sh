#!/usr/bin/env bash
# The subscript benchmarks (bench_subscripts, a Release tree in build-bench/) beside the same
# subscripts in NumPy (bench/lib: each side times itself, the sides alternate, medians and
# numpy / ours: above 1, we are faster).
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_subscripts
bench_need numpy

bench_table <<'PY'
from harness import *

driver = bench_driver("bench_subscripts")
data = """import numpy as np
def ramp(n):
    return ((np.arange(n) % 1000) * 0.001).astype(np.float32)
n = 10_000_000
source, values = ramp(n), ramp(n)
perm = np.random.default_rng(12345).permutation(n)  # int64, as our LONG64 index
perm32 = perm.astype(np.int32)                       # as our LONG index
target = np.zeros(n, dtype=np.float32)
"""
# Ours is column-major: our m[i, *] (a column, elements 4000 apart) is NumPy's m[:, i], our
# m[*, j] (a row, contiguous) NumPy's m[j, :]. NumPy slices are views, so they are copied, as
# our reads make a new array.
square = "import numpy as np\nside = 4000\nm = ((np.arange(side * side) % 1000) * 0.001).astype(np.float32).reshape(side, side)"
fill = "import numpy as np\nfill = np.zeros(100_000_000, dtype=np.float32)"
run("operation", "numpy", [
    kernel("sub_gather_perm", driver, data, "source[perm]"),
    kernel("sub_gather_perm_long", driver, data, "source[perm32]"),
    kernel("sub_scatter_perm", driver, data, "target[perm] = values"),
    kernel("sub_scatter_perm_long", driver, data, "target[perm32] = values"),
    kernel("sub_column_float", driver, square, "m[:, side // 3].copy()", repeat=1000),
    kernel("sub_row_float", driver, square, "m[side // 3, :].copy()", repeat=1000),
    kernel("sub_fill_stride2", driver, fill, "fill[::2] = 1.5"),
    kernel("sub_gather_perm_list", driver, data, "source[perm]"),
    kernel("sub_scatter_perm_list", driver, data, "target[perm] = values"),
    kernel("sub_fill_stride2_list", driver, fill, "fill[::2] = 1.5"),
], width=24)
PY
