#!/usr/bin/env bash
# Builds the statistics benchmarks in a Release tree (build-bench/, or $TL_BENCH_DIR), runs them,
# runs the same operations in NumPy and prints one line per operation: name, our time, NumPy's
# time, NumPy / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3

# GCC 12 at -O3 reports -Wrestrict false positives inside std::string; they stay warnings here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build "$build" -j "${TL_BENCH_JOBS:-8}" --target bench_statistics >/dev/null

if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "NumPy is missing: apt-get install python3-numpy" >&2
    exit 1
fi

# Each operation runs here and in NumPy one right after the other, best of five on both sides,
# so that a shared machine's load changes the two alike.
"$python" - "$build/bin/bench_statistics" <<'PY'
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

big = 50_000_000
medium = 10_000_000
scattered = np.fmod(np.arange(medium) * 0.6180339887498949, 1.0)
scattered_f4 = scattered.astype(np.float32)
ramp_i4 = (np.arange(big) % 1000).astype(np.int32)
ramp_f4 = ((np.arange(big) % 1000).astype(np.float32) * np.float32(0.001)).astype(np.float32)
square_f4 = ((np.arange(4000 * 4000) % 1000).astype(np.float32) * np.float32(0.001)).reshape(4000, 4000)
sorted_v = np.arange(100_000, dtype=np.float64)
values = scattered * 100_000.0

def moments(x):
    m = x.mean(dtype=np.float64)
    d = x - m
    v = (d * d).sum(dtype=np.float64) / (x.size - 1)
    w = d / np.sqrt(v)
    return m, v, (w ** 3).mean(), (w ** 4).mean() - 3

def moments_axis(x):
    m = x.mean(axis=1, dtype=np.float64)
    d = x - m[:, None]
    v = (d * d).sum(axis=1) / (x.shape[1] - 1)
    w = d / np.sqrt(v)[:, None]
    return m, v, (w ** 3).mean(axis=1), (w ** 4).mean(axis=1) - 3

cases = [
    ("sort_double", "numpy.sort", lambda: np.sort(scattered)),
    ("sort_double", "numpy.argsort", lambda: np.argsort(scattered)),
    ("median_double", "numpy.median", lambda: np.median(scattered)),
    ("median_float", "numpy.median", lambda: np.median(scattered_f4)),
    ("histogram_long", "numpy.bincount", lambda: np.bincount(ramp_i4)),
    ("histogram_float_binsize", "numpy.histogram", lambda: np.histogram(ramp_f4, bins=100, range=(0.0, 1.0))),
    ("mean_float", "numpy.mean", lambda: np.mean(ramp_f4)),
    ("stddev_float", "numpy.std ddof=1", lambda: np.std(ramp_f4, ddof=1)),
    ("moment_float", "four moments", lambda: moments(ramp_f4)),
    ("moment_float_dimension", "axis=1", lambda: moments_axis(square_f4)),
    ("value_locate_double", "searchsorted - 1", lambda: np.searchsorted(sorted_v, values, side="right") - 1),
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
