#!/usr/bin/env bash
# Z-device benchmarks on a 4000 x 4000 image, each beside NumPy doing the same work in the same
# run: ERASE beside np.full, TVRD() beside rgb.max(axis=2) and TVRD(/TRUE) beside rgb.copy()
# (the copy floor) of a 4000 x 4000 x 3 uint8 array. One line per case: our milliseconds,
# NumPy's, NumPy / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build "$build" --target bench_graphics >/dev/null

ours=$(env -u DISPLAY "$build/bin/bench_graphics" --benchmark_format=csv 2>/dev/null |
       awk -F, '/^"(erase|read_brightest|read_true)"/ { gsub(/"/, "", $1); print $1, $3 }')

/usr/bin/python3 - "$ours" <<'PY'
import sys, timeit
import numpy as np
ours = dict((name, float(ms)) for name, ms in (line.split() for line in sys.argv[1].splitlines()))
rgb = np.full((4000, 4000, 3), 7, np.uint8)
def best(f):
    return min(timeit.repeat(f, number=1, repeat=7)) * 1000.0
numpy = {
    "erase": best(lambda: np.full((4000, 4000, 3), 51, np.uint8)),
    "read_brightest": best(lambda: rgb.max(axis=2)),
    "read_true": best(lambda: rgb.copy()),
}
labels = {"erase": "ERASE", "read_brightest": "TVRD()", "read_true": "TVRD(/TRUE)"}
for key in ("erase", "read_brightest", "read_true"):
    print("%-12s ours %8.2f ms  numpy %8.2f ms  ratio %5.2f" % (labels[key], ours[key], numpy[key], numpy[key] / ours[key]))
PY
