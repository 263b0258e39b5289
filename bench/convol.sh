#!/usr/bin/env bash
# Builds the CONVOL benchmarks in a Release tree (build-bench/, or $TL_BENCH_DIR), runs them,
# runs the same convolutions in NumPy and SciPy on the same float32 data and prints one line per
# case: our time, each peer's time and peer / ours (above 1: we are faster). The reversed kernel
# makes both peers compute our correlation. TL_CONVOL_N sets the 1-D data length (default 1e8),
# TL_CONVOL_SIDE the 2-D image side (default 8000), TL_CONVOL_CUBE the 3-D cube side (default
# 256); arguments choose cases by name (default: all).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3

# GCC 12 at -O3 reports -Wrestrict false positives inside std::string; they stay warnings here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build "$build" --target bench_convol >/dev/null

if ! "$python" -c 'import numpy, scipy.ndimage' 2>/dev/null; then
    echo "NumPy or SciPy is missing: apt-get install python3-numpy python3-scipy" >&2
    exit 1
fi

# Each case runs here and in the peers one right after the other, best of five on every side,
# so that a shared machine's load changes them alike.
"$python" - "$build/bin/bench_convol" "$@" <<'PY'
import json, os, subprocess, sys, tempfile, timeit
import numpy as np
from scipy.ndimage import convolve1d

driver, chosen = sys.argv[1], sys.argv[2:]
n = int(float(os.environ.get("TL_CONVOL_N", "1e8")))
side = int(os.environ.get("TL_CONVOL_SIDE", "8000"))
cube = int(os.environ.get("TL_CONVOL_CUBE", "256"))

def wanted(prefix):
    return not chosen or any(c.startswith(prefix) for c in chosen)

def ours(name):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([driver, f"--benchmark_filter=^{name}/", "--benchmark_repetitions=5",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, TL_CONVOL_N=str(n)))
        runs = [b for b in json.load(open(out.name))["benchmarks"] if b.get("run_type") != "aggregate"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return min(b["real_time"] for b in runs) * scale

def best(fn, repeat=5):
    return min(timeit.repeat(fn, repeat=repeat, number=1))

# The driver's data: a multiplicative hash of the index, and a tenth of it NaN.
def hashed(i, multiplier):
    return ((i * np.uint64(multiplier)) & np.uint64(0xFFFFFFFF)).astype(np.float64) / 4294967296.0 - 0.5

if wanted("convol_"):
    index = np.arange(n, dtype=np.uint64)
    x = hashed(index, 2654435761).astype(np.float32)
    holes = x.copy()
    holes[((index * np.uint64(2246822519)) & np.uint64(0xFFFFFFFF)) % np.uint64(10) == 0] = np.nan
    del index

def weights(k):
    return hashed(np.arange(1, k + 1, dtype=np.uint64), 2246822519).astype(np.float32)

def nan_normalized(k):
    w = weights(k)[::-1].copy()
    filled = np.nan_to_num(holes)
    valid = np.isfinite(holes).astype("f4")
    return lambda: convolve1d(filled, w, mode="nearest") / convolve1d(valid, np.abs(w), mode="nearest")

def shown(t):
    return f"{t * 1e3:>11.1f} ms"

print(f"n = {n}")
print(f"{'case':<26}{'ours':>14}{'numpy':>14}{'np/ours':>9}{'scipy':>14}{'sp/ours':>9}")
for k in (3, 31, 301) if wanted("convol_") else ():
    w = weights(k)[::-1].copy()
    peers = {
        "convol_truncate_k": (lambda: np.convolve(x, w, "same"), lambda: convolve1d(x, w, mode="nearest")),
        "convol_none_k": (lambda: np.convolve(x, w, "same"), lambda: convolve1d(x, w, mode="constant")),
        "convol_nan_norm_k": (None, nan_normalized(k)),
    }
    for kind, (numpy_fn, scipy_fn) in peers.items():
        if chosen and not any(c.startswith(f"{kind}{k}") for c in chosen):
            continue
        numpy_time = best(numpy_fn) if numpy_fn else None
        scipy_time = best(scipy_fn)
        for suffix in ("", "_1t"):
            name = f"{kind}{k}{suffix}"
            if chosen and name not in chosen:
                continue
            mine = ours(name)
            np_text = f"{shown(numpy_time)}{numpy_time / mine:>8.2f}x" if numpy_time else f"{'-':>14}{'-':>9}"
            print(f"{name:<26}{shown(mine)}{np_text}{shown(scipy_time)}{scipy_time / mine:>8.2f}x", flush=True)

def row(name, mine, scipy_time):
    print(f"{name:<26}{shown(mine)}{'-':>14}{'-':>9}{shown(scipy_time)}{scipy_time / mine:>8.2f}x", flush=True)

# Two and three dimensions beside scipy.ndimage.convolve: our first dimension is NumPy's last
# axis, the flipped kernel gives our correlation, and no edge keyword compares with 'constant'
# (interiors agree; our border is the bias).
from scipy.ndimage import convolve
edges = {"none": ("constant", 0.0), "truncate": ("nearest", 0.0), "mirror": ("reflect", 0.0),
         "wrap": ("wrap", 0.0), "zero": ("constant", 0.0), "constant": ("constant", 2.5)}
if wanted("convol2d"):
    image = hashed(np.arange(side * side, dtype=np.uint64), 2654435761).astype(np.float32).reshape(side, side)
    for k in (3, 15):
        w = weights(k * k).reshape(k, k)[::-1, ::-1].copy()
        for edge, (mode, cval) in edges.items():
            kind = f"convol2d_{edge}_k{k}"
            if not wanted(kind):
                continue
            scipy_time = best(lambda: convolve(image, w, mode=mode, cval=cval))
            for suffix in ("", "_1t"):
                name = kind + suffix
                if chosen and name not in chosen and kind not in chosen:
                    continue
                row(name, ours(name), scipy_time)
    del image
if wanted("convol3d"):
    volume = hashed(np.arange(cube ** 3, dtype=np.uint64), 2654435761).astype(np.float32).reshape(cube, cube, cube)
    w = weights(27).reshape(3, 3, 3)[::-1, ::-1, ::-1].copy()
    scipy_time = best(lambda: convolve(volume, w, mode="wrap"))
    for name in ("convol3d_wrap_k3", "convol3d_wrap_k3_1t"):
        if not chosen or name in chosen or "convol3d_wrap_k3" in chosen:
            row(name, ours(name), scipy_time)
PY
