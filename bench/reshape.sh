#!/usr/bin/env bash
# Reshaping and resampling benchmarks beside NumPy and SciPy (bench/lib: each side times itself,
# the sides alternate, medians and peer / ours: above 1, we are faster). Our first dimension is
# NumPy's last axis. TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy scipy

bench_table <<'PY'
from harness import *

head = "import numpy as np\nfrom scipy import ndimage\n"
def ramp(n, dtype="float32"):
    return head + "a = np.arange(%d * %d, dtype=np.%s).reshape(%d, %d)\n" % (n, n, dtype, n, n)
def pattern(n, m):
    return head + "a = (((np.arange(%d * %d) %% 1009) * 7919) %% %d).reshape(%d, %d)\n" % (n, n, m, n, n)
ours_pattern = "reform(((lindgen(%dL * %d) mod 1009) * 7919L) mod %d"
grid = ramp(4000) + "x = np.arange(4000) * 0.99 + 0.25\nc = np.array(np.meshgrid(x, x, indexing='ij'))\n"
run("case", "peer", [
    statements("transpose", "a = findgen(8000, 8000)", "r = transpose(a)", ramp(8000), "r = a.T.copy()"),
    statements("rebin", "a = findgen(4000, 4000)", "r = rebin(a, 8000, 8000)", ramp(4000),
               "r = ndimage.zoom(a, 2, order=1)"),
    statements("rebin_sample", "a = findgen(4000, 4000)", "r = rebin(a, 8000, 8000, /sample)", ramp(4000),
               "r = np.repeat(np.repeat(a, 2, 0), 2, 1)"),
    statements("interpolate_grid", "a = findgen(4000, 4000) & x = findgen(4000) * 0.99 + 0.25 & y = x",
               "r = interpolate(a, x, y, /grid)", grid, "r = ndimage.map_coordinates(a, c, order=1)"),
    statements("congrid_interp", "a = findgen(2048, 2048)", "r = congrid(a, 4096, 4096, /interp)", ramp(2048),
               "r = ndimage.zoom(a, 2, order=1)"),
    statements("congrid_nearest", "a = findgen(2048, 2048)", "r = congrid(a, 4096, 4096)", ramp(2048),
               "r = ndimage.zoom(a, 2, order=0)"),
    statements("shift", "a = findgen(8000, 8000)", "r = shift(a, 100, 50)", ramp(8000),
               "r = np.roll(a, (50, 100), axis=(0, 1))"),
    statements("smooth", "a = reform(float(((lindgen(4096L * 4096) mod 1009) * 7919L) mod 1000) / 1000, 4096, 4096)",
               "r = smooth(a, 21, /edge_truncate)", pattern(4096, 1000) + "a = (a / 1000).astype(np.float32)\n",
               "r = ndimage.uniform_filter(a, 21, mode='nearest')"),
    statements("label_region", "a = " + ours_pattern % (4096, 4096, 1000) + " gt 600, 4096, 4096)",
               "r = label_region(a, /ulong)", pattern(4096, 1000) + "a = a > 600\n", "r = ndimage.label(a)"),
    statements("reverse", "a = findgen(100000000L)", "r = reverse(a)",
               head + "a = np.arange(100000000, dtype=np.float32)\n", "r = np.flip(a).copy()"),
    statements("dilate_gray", "a = reform(byte(((lindgen(2048L * 2048) mod 1009) * 7919L) mod 256), 2048, 2048) & "
               "s = replicate(1b, 3, 3)", "r = dilate(a, s, /gray)", pattern(2048, 256) + "a = a.astype(np.uint8)\n",
               "r = ndimage.grey_dilation(a, size=(3, 3))"),
    statements("uniq", "a = lindgen(10000000L) / 3", "r = uniq(a)",
               head + "a = np.arange(10000000, dtype=np.int32) // 3\n", "r = np.flatnonzero(a[1:] != a[:-1])"),
], width=20)
PY
