#!/usr/bin/env bash
# RANDOMU and RANDOMN beside NumPy's legacy generator (the same stream), and GAMMA, ERF and
# BESELJ beside SciPy. One line per operation: name, our seconds, the peer's seconds, peer / ours.
# Our time per call is the difference between a tl64 run making four calls and one making one,
# over three (start-up and making the operands cancel); the peer's is the call alone. Best of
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
if ! "$python" -c 'import numpy, scipy' 2>/dev/null; then
    echo "NumPy or SciPy is missing: apt-get install python3-numpy python3-scipy" >&2
    exit 1
fi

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

nr=50000000
ns=10000000
special_x="x = dindgen($ns) / 1d6 + 0.1"
# name | operands | our operation | peer set-up | peer operation
cases=(
    "randomu float|s = 42|y = randomu(s, $nr)|r = np.random.RandomState(42)|r.random_sample($nr).astype(np.float32)"
    "randomu double|s = 42|y = randomu(s, $nr, /double)|r = np.random.RandomState(42)|r.random_sample($nr)"
    "randomn float|s = 42|y = randomn(s, $nr)|r = np.random.RandomState(42)|r.standard_normal($nr).astype(np.float32)"
    "randomn double|s = 42|y = randomn(s, $nr, /double)|r = np.random.RandomState(42)|r.standard_normal($nr)"
    "gamma double|$special_x|y = gamma(x)|x = np.arange($ns) / 1e6 + 0.1|sp.gamma(x)"
    "erf double|$special_x|y = erf(x)|x = np.arange($ns) / 1e6 + 0.1|sp.erf(x)"
    "beselj 2.5 double|$special_x|y = beselj(x, 2.5)|x = np.arange($ns) / 1e6 + 0.1|sp.jv(2.5, x)"
)

printf '%-20s %10s %10s %8s\n' operation ours peer ratio
for row in "${cases[@]}"; do
    IFS='|' read -r name make op setup peer_op <<<"$row"
    printf '%s\n%s\n' "$make" "$op" >"$work/one.pro"
    printf '%s\n%s\n%s\n%s\n%s\n' "$make" "$op" "$op" "$op" "$op" >"$work/four.pro"
    one=$(best_seconds "$work/one.pro")
    four=$(best_seconds "$work/four.pro")
    ours=$(echo "($four - $one) / 3" | bc -l)
    theirs=$("$python" - "$setup" "$peer_op" "$runs" <<'PY'
import sys, timeit
import numpy as np
from scipy import special as sp
setup, op, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = {"np": np, "sp": sp}
exec(setup, env)
print(min(timeit.repeat(lambda: eval(op, env), number=1, repeat=runs)))
PY
)
    printf '%-20s %10.4f %10.4f %8.2f\n' "$name" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
done
