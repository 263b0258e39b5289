#!/usr/bin/env bash
# Builds the reduction benchmarks in a Release tree (build-bench/, or $TL_BENCH_DIR), runs them,
# runs the same operations in NumPy and prints one line per operation: name, our time, NumPy's
# time, NumPy / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3

# GCC 12 at -O3 reports -Wrestrict false positives inside std::string; they stay warnings here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build "$build" -j "${TL_BENCH_JOBS:-8}" --target bench_reductions tl64 >/dev/null

if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "NumPy is missing: apt-get install python3-numpy" >&2
    exit 1
fi

# Each operation runs here and in NumPy one right after the other, best of five on both sides,
# so that a shared machine's load changes the two alike.
"$python" - "$build/bin/bench_reductions" <<'PY'
import json, subprocess, sys, tempfile, timeit
import numpy as np

driver = sys.argv[1]

def ours(name):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([driver, f"--benchmark_filter=^{name}$", "--benchmark_repetitions=5",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs = [b for b in json.load(open(out.name))["benchmarks"] if b.get("run_type") != "aggregate"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return min(b["real_time"] for b in runs) * scale

def best(fn, repeat=5):
    timer = timeit.Timer(fn)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=repeat, number=number)) / number

n = 50_000_000
ramp = np.arange(n) % 1000
f4 = (ramp.astype(np.float32) * np.float32(0.001)).astype(np.float32)
f8 = ramp * 0.001
near_one = 1.0 + ramp * 1e-9
mask = (np.arange(n) % 3 == 0).astype(np.uint8)

def min_and_argmin(x):
    return x.min(), x.argmin()

def max_and_argmax(x):
    return x.max(), x.argmax()

cases = [
    ("total_float", "numpy.sum", lambda: np.sum(f4)),
    ("total_float", "numpy.sum float64", lambda: np.sum(f4, dtype=np.float64)),
    ("total_double", "numpy.sum", lambda: np.sum(f8)),
    ("total_float_nothread", "numpy.sum", lambda: np.sum(f4)),
    ("total_double_nothread", "numpy.sum", lambda: np.sum(f8)),
    ("total_double_cumulative", "numpy.cumsum", lambda: np.cumsum(f8)),
    ("product_double", "numpy.prod", lambda: np.prod(near_one)),
    ("min_float_subscript", "min + argmin", lambda: min_and_argmin(f4)),
    ("max_double_subscript", "max + argmax", lambda: max_and_argmax(f8)),
    ("min_double", "numpy.min", lambda: np.min(f8)),
    ("where_byte", "numpy.nonzero", lambda: np.nonzero(mask)),
    ("fix_float", "astype(int16)", lambda: f4.astype(np.int16)),
    ("long_double", "astype(int32)", lambda: f8.astype(np.int32)),
    ("double_float", "astype(float64)", lambda: f4.astype(np.float64)),
]

def shown(t):
    return f"{t * 1e3:>11.3f} ms" if t >= 1e-3 else f"{t * 1e6:>11.3f} us"

print(f"{'operation':<26}{'numpy form':<20}{'ours':>14}{'numpy':>14}{'numpy/ours':>12}")
mine = {}
for name, form, fn in cases:
    if name not in mine:
        mine[name] = ours(name)
    theirs = best(fn)
    print(f"{name:<26}{form:<20}{shown(mine[name])}{shown(theirs)}{theirs / mine[name]:>11.2f}x")
PY

# Reductions along a dimension as statements, each timed inside its own program, with one worker
# and with all.
echo
"$python" "$root/bench/statement_rows.py" "$build/bin/tl64" reductions
