#!/usr/bin/env bash
# The LAPACK-backed routines beside SciPy and NumPy on one 2000 x 2000 DOUBLE matrix (SPD: A A^T
# plus 2000 on the diagonal), bench/lib: each side times itself, the sides alternate, medians and
# peer / ours: above 1, we are faster. Both sides run the same OpenBLAS with the same thread
# count; our matrix product sets OpenBLAS's threads to the worker pool's count, so the pool gets
# the same. LA_LINEAR_EQUATION also refines its solution. TL_BENCH_N sets the side.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy scipy
export OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-$(nproc)}
export TL_BENCH_N=${TL_BENCH_N:-2000}
openblas=$(ldconfig -p | awk '/libopenblas\.so\.0/ {print $NF; exit}' || true)
echo "OpenBLAS: $(readlink -f "$openblas"), OPENBLAS_NUM_THREADS=$OPENBLAS_NUM_THREADS, n=$TL_BENCH_N"

bench_table <<'PY'
import os
from harness import *

n, threads = int(os.environ["TL_BENCH_N"]), int(os.environ["OPENBLAS_NUM_THREADS"])
ours = ("a = randomu(1, {0}, {0}, /double) & s = a ## transpose(a) & for i = 0, {0} - 1 do s[i,i] += {0} & "
        "b = randomu(2, {0}, /double)").format(n)
peer = """import numpy as np, scipy.linalg as sl
rng = np.random.default_rng(1)
a = rng.random(({0}, {0})); s = a @ a.T + {0} * np.eye({0}); b = rng.random({0})""".format(n)
# LA_LUDC and LA_CHOLDC factor in place: each timing starts from a fresh copy, not timed.
copies = {"lu_solve": "f = a", "cholesky": "f = s"}
cases = [
    ("lu_solve", "la_ludc, f, p & x = la_lusol(f, p, b)", "x = sl.lu_solve(sl.lu_factor(a), b)"),
    ("linear_equation", "x = la_linear_equation(a, b)", "x = np.linalg.solve(a, b)"),
    ("cholesky", "la_choldc, f", "c = sl.cholesky(s, lower=True)"),
    ("eigenql_values", "w = la_eigenql(s, method=2)", "w = np.linalg.eigvalsh(s)"),
    ("eigenql_vectors", "w = la_eigenql(s, method=2, eigenvectors=v)", "w, v = np.linalg.eigh(s)"),
    ("eigenql_expert", "w = la_eigenql(s, eigenvectors=v)", "w, v = sl.eigh(s, driver='evx')"),
    ("svd", "la_svd, a, w, u, v, /double", "u, w, vt = sl.svd(a, full_matrices=False, lapack_driver='gesvd')"),
    ("svd_divide_conquer", "la_svd, a, w, u, v, /double, /divide_conquer",
     "u, w, vt = np.linalg.svd(a, full_matrices=False)"),
    ("invert", "r = la_invert(a)", "r = np.linalg.inv(a)"),
]
run("case", "peer", [statements(name, ours, mine, peer, theirs, workers=threads, ours_before=copies.get(name, ""))
                     for name, mine, theirs in cases], width=20)
PY
