#!/usr/bin/env bash
# The LAPACK-backed routines beside SciPy and NumPy on one 2000 x 2000 DOUBLE matrix (SPD: A A^T
# plus 2000 on the diagonal). Both sides run the same OpenBLAS with the same thread count; each
# line gives the best of TL_BENCH_RUNS timings (default 5) inside one run of each side, ours,
# theirs and theirs / ours (above 1: we are faster). LA_LINEAR_EQUATION also refines its solution.
# TL_BENCH_CASES (a pattern) picks cases by name.
# Our matrix product sets OpenBLAS's threads to the worker pool's count, so the pool gets the same.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build "$build" --target tl64 >/dev/null
tl64="$build/bin/tl64"

runs=${TL_BENCH_RUNS:-5}
threads=${OPENBLAS_NUM_THREADS:-$(nproc)}
export OPENBLAS_NUM_THREADS=$threads
n=${TL_BENCH_N:-2000}
openblas=$(ldconfig -p | awk '/libopenblas\.so\.0/ {print $NF; exit}')
echo "OpenBLAS: $(readlink -f "$openblas"), OPENBLAS_NUM_THREADS=$threads, n=$n, best of $runs"

# name | our statement (a: the matrix, s: SPD, b: right-hand side) | their statement
cases=(
    "lu_solve|la_ludc, f, p & x = la_lusol(f, p, b)|x = sl.lu_solve(sl.lu_factor(a), b)"
    "linear_equation|x = la_linear_equation(a, b)|x = np.linalg.solve(a, b)"
    "cholesky|la_choldc, f|c = sl.cholesky(s, lower=True)"
    "eigenql_values|w = la_eigenql(s, method=2)|w = np.linalg.eigvalsh(s)"
    "eigenql_vectors|w = la_eigenql(s, method=2, eigenvectors=v)|w, v = np.linalg.eigh(s)"
    "eigenql_expert|w = la_eigenql(s, eigenvectors=v)|w, v = sl.eigh(s, driver='evx')"
    "svd|la_svd, a, w, u, v, /double|u, w, vt = sl.svd(a, full_matrices=False, lapack_driver='gesvd')"
    "svd_divide_conquer|la_svd, a, w, u, v, /double, /divide_conquer|u, w, vt = np.linalg.svd(a, full_matrices=False)"
    "invert|r = la_invert(a)|r = np.linalg.inv(a)"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name ours theirs <<<"$row"
    [[ $name =~ ${TL_BENCH_CASES:-.} ]] || continue
    # LA_LUDC and LA_CHOLDC factor in place: each timing starts from a fresh copy, not timed.
    copy=""
    [[ $name == lu_solve ]] && copy="f = a & "
    [[ $name == cholesky ]] && copy="f = s & "
    our_time=$("$tl64" -e "cpu, tpool_nthreads=$threads & a = randomu(1, $n, $n, /double) & s = a ## transpose(a) & for i = 0, $n - 1 do s[i,i] += $n & b = randomu(2, $n, /double) & best = 1d30 & for k = 1, $runs do begin & $copy t0 = systime(/seconds) & $ours & best = best < (systime(/seconds) - t0) & endfor & print, best, format='(f0.6)'" 2>&1 | grep -E '^[0-9.]+$' | tail -1)
    their_time=$("$python" -c "
import time, numpy as np, scipy.linalg as sl
rng = np.random.default_rng(1)
a = rng.random(($n, $n)); s = a @ a.T + $n * np.eye($n); b = rng.random($n)
best = 1e30
for k in range($runs):
    t0 = time.perf_counter(); $theirs; best = min(best, time.perf_counter() - t0)
print('%.6f' % best)")
    ratio=$(echo "$their_time / $our_time" | bc -l)
    printf '%-20s ours %9.4f s  theirs %9.4f s  ratio %6.3f\n' "$name" "$our_time" "$their_time" "$ratio"
done
