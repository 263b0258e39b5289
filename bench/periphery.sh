#!/usr/bin/env bash
# The matrix routines, ARRAY_INDICES and GRIDDATA beside NumPy and SciPy. One line per
# operation: name, our seconds, the peer's seconds, peer / ours (above 1: we are faster). Our
# time per call is the difference between a tl64 run making two calls and one making one (start-up
# and making the operands cancel); the peer's is the call alone. Best of TL_BENCH_RUNS runs
# (default 5). TL_BENCH_DIR picks the build tree (default a Release tree in build-bench/).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3
if [[ -z ${TL_BENCH_DIR:-} ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
        -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
fi
tl64="$build/bin/tl64"
if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "NumPy is missing: apt-get install python3-numpy" >&2
    exit 1
fi
# The GRIDDATA peers come from SciPy; without it those lines are skipped.
have_scipy=1
"$python" -c 'import scipy' 2>/dev/null || have_scipy=0

runs=${TL_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {
    local start end
    start=$(date +%s.%N)
    "$tl64" "$1" </dev/null >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
best_seconds() {
    local best="" t
    for ((k = 0; k < runs; ++k)); do
        t=$(seconds "$1")
        if [[ -z $best ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    echo "$best"
}

# Our layout is column-major: our [ncol, nrow] array is NumPy's (nrow, ncol) array.
square="a = (dindgen(2000, 2000) * 0.618034d) mod 1"
py_square="a = ((np.arange(4e6) * 0.618034) % 1).reshape(2000, 2000)"
points="x = (dindgen(2000) * 0.618034d) mod 1 & y = (dindgen(2000) * 0.414214d) mod 1 & f = sin(6 * x) * cos(6 * y)"
py_points="i = np.arange(2000.0); p = np.column_stack([(i * 0.618034) % 1, (i * 0.414214) % 1]); f = np.sin(6 * p[:, 0]) * np.cos(6 * p[:, 1]); gx, gy = np.meshgrid(np.linspace(0, 1, 200), np.linspace(0, 1, 200)); g = np.column_stack([gx.ravel(), gy.ravel()])"
# name | our setup | our operation | peer setup | peer operation
cases=(
    "matrix_multiply 2000^2|$square & b = a|c = matrix_multiply(a, b)|$py_square; b = a.copy()|np.matmul(a, b)"
    "matrix_power 500^2 37|m = sin(dindgen(500, 500)) / 250|c = matrix_power(m, 37)|m = np.sin(np.arange(250000.0).reshape(500, 500)) / 250|np.linalg.matrix_power(m, 37)"
    "matrix_power 500^2 -3|m = sin(dindgen(500, 500)) + identity(500, /double) * 100|c = matrix_power(m, -3)|m = np.sin(np.arange(250000.0).reshape(500, 500)) + np.eye(500) * 100|np.linalg.matrix_power(m, -3)"
    "correlate 1000x20000|m = sin(dindgen(1000, 20000))|c = correlate(m)|m = np.sin(np.arange(2e7).reshape(20000, 1000))|np.corrcoef(m, rowvar=False)"
    "correlate 1e7 pair|x = sin(dindgen(10000000)) & y = cos(dindgen(10000000))|c = correlate(x, y)|x = np.sin(np.arange(1e7)); y = np.cos(np.arange(1e7))|np.corrcoef(x, y)"
    "norm 1e8|x = dindgen(100000000) * 1d-8|c = norm(x, /double)|x = np.arange(10**8) * 1e-8|np.linalg.norm(x)"
    "norm lnorm=1 2000^2|$square|c = norm(a, lnorm=1)|$py_square|np.linalg.norm(a, 1)"
    "norm lnorm=2 2000^2|$square|c = norm(a, lnorm=2)|$py_square|np.linalg.norm(a, 2)"
    "cond 1000^2|a = (dindgen(1000, 1000) * 0.618034d) mod 1|c = cond(a, lnorm=1)|a = ((np.arange(1e6) * 0.618034) % 1).reshape(1000, 1000)|np.linalg.cond(a, 1)"
    "dist 4096|n = 4096|d = dist(n)|n = 4096; i = np.arange(n); i = np.minimum(i, n - i).astype(np.float32)|np.hypot(i[None, :], i[:, None])"
    "array_indices 1e7|s = [300, 400, 500] & i = long64(dindgen(10000000) * 5.99d)|c = array_indices(s, i, /dimensions)|i = (np.arange(1e7) * 5.99).astype(np.int64)|np.unravel_index(i, (300, 400, 500), order='F')"
    "tl_rref 1000^2|a = (dindgen(1000, 1000) * 0.618034d) mod 1|r = tl_rref(a)|a = ((np.arange(1e6) * 0.618034) % 1).reshape(1000, 1000)|rref(a)"
    "griddata rbf 2000->200^2|$points|g = griddata(x, y, f, /radial_basis_function, function_type=2, smooth=1, dimension=[200, 200])|$py_points; from scipy.interpolate import RBFInterpolator|RBFInterpolator(p, f, kernel='multiquadric', epsilon=1)(g)"
    "griddata nearest 2000->200^2|$points|g = griddata(x, y, f, /nearest_neighbor, dimension=[200, 200])|$py_points; from scipy.interpolate import griddata|griddata(p, f, g, method='nearest')"
)

printf '%-28s %10s %10s %8s\n' operation ours peer ratio
for row in "${cases[@]}"; do
    IFS='|' read -r name make op py_make py_op <<<"$row"
    if [[ $have_scipy == 0 && $py_make == *scipy* ]]; then
        printf '%-28s (SciPy missing: apt-get install python3-scipy)\n' "$name"
        continue
    fi
    printf '%s\n%s\n' "$make" "$op" >"$work/one.pro"
    printf '%s\n%s\n%s\n' "$make" "$op" "$op" >"$work/two.pro"
    one=$(best_seconds "$work/one.pro")
    two=$(best_seconds "$work/two.pro")
    ours=$(echo "$two - $one" | bc -l)
    theirs=$("$python" - "$py_make" "$py_op" "$runs" <<'PY'
import sys, timeit
import numpy as np
make, op, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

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

exec(make)
print(min(timeit.repeat(lambda: eval(op), number=1, repeat=runs)))
PY
)
    printf '%-28s %10.4f %10.4f %8.2f\n' "$name" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
done
