#!/usr/bin/env bash
# The element-wise math routines, FINITE, ARRAY_EQUAL, POLY and two-argument ATAN on 5e7
# elements beside NumPy. One line per operation: name, our seconds, NumPy's seconds, NumPy / ours.
# Our time per call is the difference between a tl64 run making four calls and one making one,
# over three (start-up and making the operands cancel); NumPy's is the call alone. Best of
# TL_BENCH_RUNS runs (default 5). TL_BENCH_DIR picks the build tree (default a Release tree in
# build-bench/).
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

runs=${TL_BENCH_RUNS:-5}
n=50000000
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

float_x="x = findgen($n) * 1e-6 + 0.5"
double_x="x = dindgen($n) * 1d-6 + 0.5d"
# name | operands | our operation | NumPy dtype | NumPy operation (a, b are the operands)
cases=(
    "sqrt float|$float_x|y = sqrt(x)|float32|np.sqrt(a)"
    "sin float|$float_x|y = sin(x)|float32|np.sin(a)"
    "exp float|$float_x|y = exp(x)|float32|np.exp(a)"
    "alog float|$float_x|y = alog(x)|float32|np.log(a)"
    "abs float|$float_x|y = abs(x)|float32|np.abs(a)"
    "floor float|$float_x|y = floor(x)|float32|np.floor(a).astype(np.int32)"
    "sqrt double|$double_x|y = sqrt(x)|float64|np.sqrt(a)"
    "sin double|$double_x|y = sin(x)|float64|np.sin(a)"
    "exp double|$double_x|y = exp(x)|float64|np.exp(a)"
    "alog double|$double_x|y = alog(x)|float64|np.log(a)"
    "abs double|$double_x|y = abs(x)|float64|np.abs(a)"
    "floor double|$double_x|y = floor(x)|float64|np.floor(a).astype(np.int32)"
    "finite double|$double_x|y = finite(x)|float64|np.isfinite(a)"
    "array_equal double|$double_x & z = x|y = array_equal(x, z)|float64|np.array_equal(a, b)"
    "poly5 double|$double_x|y = poly(x, [1d, 2, 3, 4, 5, 6])|float64|P.polyval(a, c)"
    "atan2 double|$double_x & z = x + 1|y = atan(x, z)|float64|np.arctan2(a, b)"
)

printf '%-20s %10s %10s %8s\n' operation ours numpy ratio
for row in "${cases[@]}"; do
    IFS='|' read -r name make op dtype np_op <<<"$row"
    printf '%s\n%s\n' "$make" "$op" >"$work/one.pro"
    printf '%s\n%s\n%s\n%s\n%s\n' "$make" "$op" "$op" "$op" "$op" >"$work/four.pro"
    one=$(best_seconds "$work/one.pro")
    four=$(best_seconds "$work/four.pro")
    ours=$(echo "($four - $one) / 3" | bc -l)
    theirs=$("$python" - "$n" "$dtype" "$np_op" "$runs" <<'PY'
import sys, timeit
import numpy as np
from numpy.polynomial import polynomial as P
n, dtype, op, runs = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
scale, start = (1e-6, 0.5)
a = (np.arange(n, dtype=np.float64 if dtype == "float64" else np.float32) * np.dtype(dtype).type(scale)
     + np.dtype(dtype).type(start))
b = a.copy() if "array_equal" in op else a + 1
c = np.array([1.0, 2, 3, 4, 5, 6])
print(min(timeit.repeat(lambda: eval(op), number=1, repeat=runs)))
PY
)
    printf '%-20s %10.4f %10.4f %8.2f\n' "$name" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
done
