#!/usr/bin/env bash
# A small element-wise statement on a busy machine: b = a + c on 32768 DOUBLEs, 1e4 times, beside
# NumPy, while BUSY programs per processor (default 2) spin at normal priority for the whole run.
# Each round runs ours, then NumPy (bench/lib: each side times itself, best of REPS); every
# round's ratio is printed (numpy / ours: above 1, we are faster), then their range. RUNS rounds
# (default 6). The busy programs stop when the script ends.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

busy=()
stop_busy() {
    if ((${#busy[@]})); then kill "${busy[@]}" 2>/dev/null || true; fi
    rm -rf "$bench_work"
}
trap stop_busy EXIT
for ((i = 0; i < ${BUSY:-2} * $(nproc); ++i)); do
    sh -c 'while :; do :; done' &
    busy+=($!)
done
export RUNS=${RUNS:-6}

bench_table <<'PY'
from harness import *

case = statements("b = a + c, DOUBLE 32768, x10000", "a = dindgen(32768) & c = a + 1d", "b = a + c",
                  "import numpy as np\na = np.arange(32768, dtype=np.float64)\n"
                  "c = np.arange(32768, dtype=np.float64) + 1", "b = a + c", repeat=10000)
ratios = []
print("%-8s %12s %12s %10s" % ("round", "ours", "numpy", "ratio"))
for k in range(ROUNDS):
    mine, theirs = ours_seconds(case), peer_seconds(case)
    ratios.append(theirs / mine)
    print("%-8d %s %s %9.2fx" % (k + 1, shown(mine), shown(theirs), ratios[-1]))
print("ratios from %.2fx to %.2fx over %d rounds" % (min(ratios), max(ratios), len(ratios)))
PY
