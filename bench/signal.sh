#!/usr/bin/env bash
# Signal and image benchmarks (FFT, SOBEL, POLY_2D) beside NumPy and SciPy doing the same work in
# the same run. One line per case: our seconds, the peer's seconds, peer / ours (above 1: we are
# faster). Both sides time the operation alone, best of RUNS runs (default 5), inside one process
# each. Our first dimension is NumPy's last axis.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
        -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
if ! "$python" -c 'import scipy.ndimage, scipy.fft' 2>/dev/null; then
    echo "SciPy is missing: apt-get install python3-scipy" >&2
    exit 1
fi
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A rotation by 30 degrees about the image centre, as a first-degree warp (column = P0 + P1 y +
# P2 x, row = Q0 + Q1 y + Q2 x).
rotation='n = 4096 & c = cos(!dpi / 6) & s = sin(!dpi / 6) & h = (n - 1) / 2d & p = [h - c * h - s * h, s, c, 0] & q = [h + s * h - c * h, c, -s, 0]'
pattern='float(((lindgen(NX * NY) mod 1009) * 7919L) mod 1000) / 1000'
declare -A setup=(
    [fft_complex_1d]="x = complex(${pattern//NX \* NY/2L^24}, 0)"
    [fft_dcomplex_1d]="x = dcomplex(${pattern//NX \* NY/2L^24}, 0)"
    [fft_dcomplex_2d_numpy]="x = dcomplex(reform(${pattern//NX \* NY/4096L * 4096}, 4096, 4096), 0)"
    [fft_dcomplex_2d_scipy]="x = dcomplex(reform(${pattern//NX \* NY/4096L * 4096}, 4096, 4096), 0)"
    [sobel_float]="a = reform(${pattern//NX \* NY/8000L * 8000}, 8000, 8000)"
    [poly_2d_bilinear]="a = reform(${pattern//NX \* NY/4096L * 4096}, 4096, 4096) & $rotation"
    [poly_2d_cubic]="a = reform(${pattern//NX \* NY/4096L * 4096}, 4096, 4096) & $rotation"
)
declare -A ours=(
    [fft_complex_1d]='r = fft(x)'
    [fft_dcomplex_1d]='r = fft(x)'
    [fft_dcomplex_2d_numpy]='cpu, tpool_nthreads=1 & r = fft(x)'
    [fft_dcomplex_2d_scipy]='r = fft(x)'
    [sobel_float]='r = sobel(a)'
    [poly_2d_bilinear]='r = poly_2d(a, p, q, 1)'
    [poly_2d_cubic]='r = poly_2d(a, p, q, 2)'
)
cat >theirs.py <<'PY'
import os, sys, time
import numpy as np
import scipy.fft
from scipy import ndimage
case, runs = sys.argv[1], int(sys.argv[2])
def pattern(n):
    return (((np.arange(n) % 1009) * 7919) % 1000 / 1000).astype(np.float32)
if case.startswith("fft_complex_1d"):
    x = pattern(2**24).astype(np.complex64)
    op = lambda: scipy.fft.fft(x, norm="forward")
elif case == "fft_dcomplex_1d":
    x = pattern(2**24).astype(np.complex128)
    op = lambda: np.fft.fft(x, norm="forward")
elif case.startswith("fft_dcomplex_2d"):
    x = pattern(4096 * 4096).reshape(4096, 4096).astype(np.complex128)
    if case.endswith("numpy"):
        op = lambda: np.fft.fft2(x, norm="forward")
    else:
        op = lambda: scipy.fft.fft2(x, norm="forward", workers=os.cpu_count())
elif case == "sobel_float":
    a = pattern(8000 * 8000).reshape(8000, 8000)
    op = lambda: np.abs(ndimage.sobel(a, 0)) + np.abs(ndimage.sobel(a, 1))
else:
    n = 4096
    a = pattern(n * n).reshape(n, n)
    c, s, h = np.cos(np.pi / 6), np.sin(np.pi / 6), (n - 1) / 2
    y, x = np.meshgrid(np.arange(n, dtype=np.float64), np.arange(n, dtype=np.float64), indexing="ij")
    coords = np.array([h + s * h - c * h + c * y - s * x, h - c * h - s * h + s * y + c * x])
    order = 1 if case.endswith("bilinear") else 3
    op = lambda: ndimage.map_coordinates(a, coords, order=order)
best = float("inf")
for _ in range(runs):
    start = time.perf_counter()
    op()
    best = min(best, time.perf_counter() - start)
print(best)
PY

cases=${CASES:-"fft_complex_1d fft_dcomplex_1d fft_dcomplex_2d_numpy fft_dcomplex_2d_scipy sobel_float poly_2d_bilinear poly_2d_cubic"}
printf '%-22s %10s %10s %8s\n' case tamrel peer ratio
for case in $cases; do
    # NumPy's 2-D FFT runs on one thread, and so does ours in that case (one worker).
    printf '%s\nbest = 1d30\nfor i = 1, %d do begin & t = systime(/seconds) & %s & best = best < (systime(/seconds) - t) & endfor\nprint, best, format = "(f0.6)"\n' \
        "${setup[$case]}" "$runs" "${ours[$case]}" >"$case.pro"
    mine=$("$TL64" "$case.pro" </dev/null 2>&1 | grep -E "^[0-9.]+$" | tail -1)
    theirs=$(OMP_NUM_THREADS=1 "$python" theirs.py "$case" "$runs")
    printf '%-22s %10.3f %10.3f %8.2f\n' "$case" "$mine" "$theirs" "$(echo "$theirs / $mine" | bc -l)"
done
