#!/usr/bin/env bash
# The reduction benchmarks (bench_reductions, a Release tree in build-bench/) beside the same
# operations in NumPy, single-threaded, the NumPy form beside each row; then reductions along a
# dimension as statements, with one worker and with all (bench/lib: each side times itself, the
# sides alternate, medians and numpy / ours: above 1, we are faster).
# TL64=path/to/tl64 uses that interpreter (and the bench_reductions beside it).
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_reductions
bench_need numpy

bench_table <<'PY'
from harness import *

driver = bench_driver("bench_reductions")
ramp = "import numpy as np\nn = 50_000_000\nramp = np.arange(n) % 1000\n"
f4 = ramp + "f4 = (ramp.astype(np.float32) * np.float32(0.001)).astype(np.float32)"
f8 = ramp + "f8 = ramp * 0.001"
near_one = ramp + "near_one = 1.0 + ramp * 1e-9"
mask = "import numpy as np\nn = 50_000_000\nmask = (np.arange(n) % 3 == 0).astype(np.uint8)"
operations = [
    ("total_float", "numpy.sum", f4, "np.sum(f4)"),
    ("total_float float64", "numpy.sum float64", f4, "np.sum(f4, dtype=np.float64)"),
    ("total_double", "numpy.sum", f8, "np.sum(f8)"),
    ("total_float_nothread", "numpy.sum", f4, "np.sum(f4)"),
    ("total_double_nothread", "numpy.sum", f8, "np.sum(f8)"),
    ("total_double_cumulative", "numpy.cumsum", f8, "np.cumsum(f8)"),
    ("product_double", "numpy.prod", near_one, "np.prod(near_one)"),
    ("min_float_subscript", "min + argmin", f4, "f4.min(), f4.argmin()"),
    ("max_double_subscript", "max + argmax", f8, "f8.max(), f8.argmax()"),
    ("min_double", "numpy.min", f8, "np.min(f8)"),
    ("where_byte", "numpy.nonzero", mask, "np.nonzero(mask)"),
    ("fix_float", "astype(int16)", f4, "f4.astype(np.int16)"),
    ("long_double", "astype(int32)", f8, "f8.astype(np.int32)"),
    ("double_float", "astype(float64)", f4, "f4.astype(np.float64)"),
]
run("operation", "numpy 1 thread", [kernel(name, driver, setup, work, note=form, bench=name.split()[0])
                                    for name, form, setup, work in operations], width=26)
print()

# Ours is column-major: our dimension 1 (contiguous) is NumPy's last axis.
square = "import numpy as np\nx = np.random.default_rng(1).random((4000, 4000), dtype=np.float32)"
ours = "x = randomu(1, 4000, 4000)"
rows = []
for dim, axis in ((1, 1), (2, 0)):
    for workers, said in ((0, "all workers"), (1, "one worker")):
        rows.append(statements("TOTAL(x, %d), 4000 x 4000, %s" % (dim, said), ours, "y = total(x, %d)" % dim,
                               square, "y = x.sum(axis=%d, dtype=np.float64).astype(np.float32)" % axis,
                               workers=workers))
rows += [
    statements("MEAN(x, DIMENSION=2), 4000 x 4000", ours, "y = mean(x, dimension=2)",
               square, "y = x.mean(axis=0, dtype=np.float64).astype(np.float32)"),
    statements("MAX(x, DIMENSION=2), 4000 x 4000", ours, "y = max(x, dimension=2)", square, "y = x.max(axis=0)"),
]
run("statement (FLOAT unless said)", "numpy 1 thread", rows, width=48)
PY
