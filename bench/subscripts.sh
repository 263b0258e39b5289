#!/usr/bin/env bash
# Builds the subscript benchmarks in a Release tree (build-bench/, or $TL_BENCH_DIR), runs them,
# runs the same subscripts in NumPy and prints one line per operation: name, our time, NumPy's
# time, NumPy / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
cmake --build "$build" --target bench_subscripts >/dev/null

if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "NumPy is missing: apt-get install python3-numpy" >&2
    exit 1
fi

# Each operation runs here and in NumPy one right after the other, best of five on both sides,
# so that a shared machine's load changes the two alike.
"$python" - "$build/bin/bench_subscripts" <<'PY'
import json, subprocess, sys, tempfile, timeit
import numpy as np

driver = sys.argv[1]

def ours(name):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([driver, f"--benchmark_filter=^{name}/", "--benchmark_repetitions=5",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs = [b for b in json.load(open(out.name))["benchmarks"] if b.get("run_type") != "aggregate"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return min(b["real_time"] for b in runs) * scale

def best(fn, repeat=5):
    timer = timeit.Timer(fn)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=repeat, number=number)) / number

def ramp(n):
    return ((np.arange(n) % 1000) * 0.001).astype(np.float32)

n = 10_000_000
source, values = ramp(n), ramp(n)
perm = np.random.default_rng(12345).permutation(n)  # int64, as our LONG64 index
perm32 = perm.astype(np.int32)                       # as our LONG index
target = np.zeros(n, dtype=np.float32)
# Ours is column-major: our m[i, *] (a column, elements 4000 apart) is NumPy's m[:, i], our
# m[*, j] (a row, contiguous) NumPy's m[j, :]. NumPy slices are views, so they are copied, as
# our reads make a new array.
side = 4000
m = ramp(side * side).reshape(side, side)
fill = np.zeros(100_000_000, dtype=np.float32)

def scatter(p):
    target[p] = values

def fill_stride2():
    fill[::2] = 1.5

cases = [
    ("sub_gather_perm", lambda: source[perm]),
    ("sub_gather_perm_long", lambda: source[perm32]),
    ("sub_scatter_perm", lambda: scatter(perm)),
    ("sub_scatter_perm_long", lambda: scatter(perm32)),
    ("sub_column_float", lambda: m[:, side // 3].copy()),
    ("sub_row_float", lambda: m[side // 3, :].copy()),
    ("sub_fill_stride2", fill_stride2),
    ("sub_gather_perm_list", lambda: source[perm]),
    ("sub_scatter_perm_list", lambda: scatter(perm)),
    ("sub_fill_stride2_list", fill_stride2),
]

def shown(t):
    return f"{t * 1e3:>11.3f} ms" if t >= 1e-3 else f"{t * 1e6:>11.3f} us"

print(f"{'operation':<24}{'ours':>14}{'numpy':>14}{'numpy/ours':>12}")
for name, fn in cases:
    mine = ours(name)
    theirs = best(fn)
    print(f"{name:<24}{shown(mine)}{shown(theirs)}{theirs / mine:>11.2f}x")
PY
