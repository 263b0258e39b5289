#!/usr/bin/env bash
# The statistics benchmarks (bench_statistics, a Release tree in build-bench/) beside NumPy doing
# the same operations (bench/lib: each side times itself, the sides alternate, medians and
# numpy / ours: above 1, we are faster).
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_statistics
bench_need numpy

bench_table <<'PY'
from harness import *

driver = bench_driver("bench_statistics")
np_ = "import numpy as np\n"
scattered = np_ + "scattered = np.fmod(np.arange(10_000_000) * 0.6180339887498949, 1.0)\n"
ramp_i4 = np_ + "ramp_i4 = (np.arange(50_000_000) % 1000).astype(np.int32)\n"
ramp_f4 = np_ + "ramp_f4 = ((np.arange(50_000_000) % 1000).astype(np.float32) * np.float32(0.001)).astype(np.float32)\n"
square_f4 = np_ + "square_f4 = ((np.arange(4000 * 4000) % 1000).astype(np.float32) * np.float32(0.001)).reshape(4000, 4000)\n"
moments = """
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
"""
locate = scattered + "sorted_v = np.arange(100_000, dtype=np.float64)\nvalues = scattered * 100_000.0\n"
run("operation", "numpy", [
    kernel("sort_double", driver, scattered, "np.sort(scattered)", note="numpy.sort"),
    kernel("sort_double argsort", driver, scattered, "np.argsort(scattered)", bench="sort_double", note="numpy.argsort"),
    kernel("median_double", driver, scattered, "np.median(scattered)"),
    kernel("median_float", driver, scattered + "scattered_f4 = scattered.astype(np.float32)", "np.median(scattered_f4)"),
    kernel("histogram_long", driver, ramp_i4, "np.bincount(ramp_i4)", note="numpy.bincount"),
    kernel("histogram_float_binsize", driver, ramp_f4, "np.histogram(ramp_f4, bins=100, range=(0.0, 1.0))"),
    kernel("mean_float", driver, ramp_f4, "np.mean(ramp_f4)"),
    kernel("stddev_float", driver, ramp_f4, "np.std(ramp_f4, ddof=1)"),
    kernel("moment_float", driver, ramp_f4 + moments, "moments(ramp_f4)"),
    kernel("moment_float_dimension", driver, square_f4 + moments, "moments_axis(square_f4)"),
    kernel("value_locate_double", driver, locate, "np.searchsorted(sorted_v, values, side='right') - 1",
           note="searchsorted - 1"),
], width=28)
PY
