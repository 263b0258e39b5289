#!/usr/bin/env bash
# Builds the benchmarks in a Release tree (build-bench/), runs them, runs the same operations in
# NumPy and prints one line per operation: name, our time, NumPy's time, NumPy / ours.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
cmake --build "$build" --target bench_kernels bench_operators >/dev/null

if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "NumPy is missing: apt-get install python3-numpy" >&2
    exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bin/bench_kernels" --benchmark_format=json --benchmark_out="$out/kernels.json" \
    --benchmark_out_format=json >/dev/null
"$build/bin/bench_operators" --benchmark_format=json --benchmark_out="$out/operators.json" \
    --benchmark_out_format=json >/dev/null

"$python" - "$out/kernels.json" "$out/operators.json" <<'PY'
import json, sys, timeit
import numpy as np

ours = {}
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        ours[b["name"].split("/")[0]] = b["real_time"] * scale

def operands(n, dtype):
    i = np.arange(n)
    a = (1 + (i % 1000) * 0.001).astype(dtype)
    b = (2 + (i % 777) * 0.002).astype(dtype)
    return a, b

def best(fn, repeat=5):
    fn()
    return min(timeit.repeat(fn, number=1, repeat=repeat))

cases = []
for dtype, tag in ((np.float32, "float"), (np.float64, "double")):
    a, b = operands(10_000_000, dtype)
    r = np.empty_like(a)
    t = np.empty(a.shape, dtype=np.bool_)
    # The kernels write into existing buffers, so NumPy does too.
    cases += [
        (f"kernel_add_{tag}", lambda a=a, b=b, r=r: np.add(a, b, out=r)),
        (f"kernel_mul_{tag}", lambda a=a, b=b, r=r: np.multiply(a, b, out=r)),
        (f"kernel_div_{tag}", lambda a=a, b=b, r=r: np.divide(a, b, out=r)),
        (f"kernel_gt_{tag}", lambda a=a, b=b, t=t: np.greater(a, b, out=t)),
        (f"kernel_sin_{tag}", lambda a=a, r=r: np.sin(a, out=r)),
    ]

fa, _ = operands(50_000_000, np.float32)
da, db = operands(10_000_000, np.float64)
sa, sb = operands(32_768, np.float64)
ma = ((np.arange(4_000_000) % 97) * 0.01).astype(np.float32).reshape(2000, 2000)
mb = ((np.arange(4_000_000) % 89) * 0.02).astype(np.float32).reshape(2000, 2000)
cases += [
    ("op_scale_offset_float", lambda: fa * 2.0 + 1.0),
    ("op_add_double", lambda: da + db),
    ("op_add_double_small", lambda: sa + sb),
    ("op_div_scalar_double", lambda: da / 3.0),
    ("op_sin_double", lambda: np.sin(da)),
    ("op_matmul_float", lambda: ma @ mb),
]

print(f"{'operation':<24}{'ours':>14}{'numpy':>14}{'numpy/ours':>12}")
for name, fn in cases:
    theirs = best(fn)
    mine = ours.get(name)
    if mine is None:
        print(f"{name:<24}{'-':>14}{theirs * 1e3:>11.3f} ms{'-':>12}")
        continue
    print(f"{name:<24}{mine * 1e3:>11.3f} ms{theirs * 1e3:>11.3f} ms{theirs / mine:>11.2f}x")
PY
