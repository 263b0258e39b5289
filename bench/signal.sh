#!/usr/bin/env bash
# Signal and image benchmarks (FFT, SOBEL, POLY_2D) beside NumPy and SciPy doing the same work
# (bench/lib: each side times itself, the sides alternate, medians and peer / ours: above 1, we
# are faster). The peer runs with OMP_NUM_THREADS=1. Our first dimension is NumPy's last axis.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy scipy

bench_table <<'PY'
from harness import *

pattern = "float(((lindgen(%s) mod 1009) * 7919L) mod 1000) / 1000"
# A rotation by 30 degrees about the image centre, as a first-degree warp (column = P0 + P1 y +
# P2 x, row = Q0 + Q1 y + Q2 x).
rotation = ("n = 4096 & c = cos(!dpi / 6) & s = sin(!dpi / 6) & h = (n - 1) / 2d & "
            "p = [h - c * h - s * h, s, c, 0] & q = [h + s * h - c * h, c, -s, 0]")
image = "a = reform(%s, 4096, 4096)" % (pattern % "4096L * 4096")
cube = "x = dcomplex(reform(%s, 4096, 4096), 0)" % (pattern % "4096L * 4096")
py = """import os
os.environ["OMP_NUM_THREADS"] = "1"
import numpy as np
import scipy.fft
from scipy import ndimage
def pattern(n):
    return (((np.arange(n) % 1009) * 7919) % 1000 / 1000).astype(np.float32)
"""
py_cube = py + "x = pattern(4096 * 4096).reshape(4096, 4096).astype(np.complex128)"
py_warp = py + """n = 4096
a = pattern(n * n).reshape(n, n)
c, s, h = np.cos(np.pi / 6), np.sin(np.pi / 6), (n - 1) / 2
y, x = np.meshgrid(np.arange(n, dtype=np.float64), np.arange(n, dtype=np.float64), indexing="ij")
coords = np.array([h + s * h - c * h + c * y - s * x, h - c * h - s * h + s * y + c * x])"""
run("signal", "peer", [
    statements("fft_complex_1d", "x = complex(%s, 0)" % (pattern % "2L^24"), "r = fft(x)",
               py + "x = pattern(2**24).astype(np.complex64)", "scipy.fft.fft(x, norm='forward')"),
    statements("fft_dcomplex_1d", "x = dcomplex(%s, 0)" % (pattern % "2L^24"), "r = fft(x)",
               py + "x = pattern(2**24).astype(np.complex128)", "np.fft.fft(x, norm='forward')"),
    # NumPy's 2-D FFT runs on one thread, and so does ours in that case (one worker).
    statements("fft_dcomplex_2d_numpy", cube, "r = fft(x)", py_cube, "np.fft.fft2(x, norm='forward')", workers=1),
    statements("fft_dcomplex_2d_scipy", cube, "r = fft(x)", py_cube,
               "scipy.fft.fft2(x, norm='forward', workers=os.cpu_count())"),
    statements("sobel_float", "a = reform(%s, 8000, 8000)" % (pattern % "8000L * 8000"), "r = sobel(a)",
               py + "a = pattern(8000 * 8000).reshape(8000, 8000)",
               "np.abs(ndimage.sobel(a, 0)) + np.abs(ndimage.sobel(a, 1))"),
    statements("poly_2d_bilinear", image + " & " + rotation, "r = poly_2d(a, p, q, 1)", py_warp,
               "ndimage.map_coordinates(a, coords, order=1)"),
    statements("poly_2d_cubic", image + " & " + rotation, "r = poly_2d(a, p, q, 2)", py_warp,
               "ndimage.map_coordinates(a, coords, order=3)"),
], width=22)
PY
