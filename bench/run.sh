#!/usr/bin/env bash
# The kernel and operator benchmarks (bench_kernels, bench_operators, a Release tree in
# build-bench/) beside the same operations in NumPy (bench/lib: each side times itself, the sides
# alternate, medians and numpy / ours: above 1, we are faster). The kernels write into existing
# buffers, so NumPy does too.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_kernels bench_operators
bench_need numpy

BIN="$(dirname "$TL64")" bench_table <<'PY'
import os
from harness import *

kernels, operators = (os.path.join(os.environ["BIN"], d) for d in ("bench_kernels", "bench_operators"))
operands = """import numpy as np
def operands(n, dtype):
    i = np.arange(n)
    a = (1 + (i % 1000) * 0.001).astype(dtype)
    b = (2 + (i % 777) * 0.002).astype(dtype)
    return a, b
"""
rows = []
for dtype, tag in (("np.float32", "float"), ("np.float64", "double")):
    data = operands + "a, b = operands(10_000_000, %s)\nr = np.empty_like(a)\nt = np.empty(a.shape, dtype=np.bool_)" % dtype
    rows += [
        kernel("kernel_add_" + tag, kernels, data, "np.add(a, b, out=r)"),
        kernel("kernel_mul_" + tag, kernels, data, "np.multiply(a, b, out=r)"),
        kernel("kernel_div_" + tag, kernels, data, "np.divide(a, b, out=r)"),
        kernel("kernel_gt_" + tag, kernels, data, "np.greater(a, b, out=t)"),
        kernel("kernel_sin_" + tag, kernels, data, "np.sin(a, out=r)"),
    ]
matrices = ("ma = ((np.arange(4_000_000) % 97) * 0.01).astype(np.float32).reshape(2000, 2000)\n"
            "mb = ((np.arange(4_000_000) % 89) * 0.02).astype(np.float32).reshape(2000, 2000)")
rows += [
    kernel("op_scale_offset_float", operators, operands + "fa, _ = operands(50_000_000, np.float32)", "fa * 2.0 + 1.0"),
    kernel("op_add_double", operators, operands + "da, db = operands(10_000_000, np.float64)", "da + db"),
    kernel("op_add_double_small", operators, operands + "sa, sb = operands(32_768, np.float64)", "sa + sb", repeat=100),
    kernel("op_div_scalar_double", operators, operands + "da, db = operands(10_000_000, np.float64)", "da / 3.0"),
    kernel("op_sin_double", operators, operands + "da, db = operands(10_000_000, np.float64)", "np.sin(da)"),
    kernel("op_matmul_float", operators, operands + matrices, "ma @ mb"),
]
run("operation", "numpy", rows, width=24)
PY
