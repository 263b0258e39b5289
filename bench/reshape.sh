#!/usr/bin/env bash
# Reshaping and resampling benchmarks beside NumPy and SciPy doing the same work in the same run.
# One line per case: our seconds, the peer's seconds, peer / ours (above 1: we are faster). Best
# of RUNS runs each (default 5). Our first dimension is NumPy's last axis.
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
if ! "$python" -c 'import scipy.ndimage' 2>/dev/null; then
    echo "SciPy is missing: apt-get install python3-scipy" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

declare -A setup=(
    [transpose]='a = findgen(8000, 8000)'
    [rebin]='a = findgen(4000, 4000)'
    [rebin_sample]='a = findgen(4000, 4000)'
    [interpolate_grid]='a = findgen(4000, 4000) & x = findgen(4000) * 0.99 + 0.25 & y = x'
    [congrid_interp]='a = findgen(2048, 2048)'
    [congrid_nearest]='a = findgen(2048, 2048)'
    [shift]='a = findgen(8000, 8000)'
    [smooth]='a = reform(float(((lindgen(4096L * 4096) mod 1009) * 7919L) mod 1000) / 1000, 4096, 4096)'
    [label_region]='a = reform(((lindgen(4096L * 4096) mod 1009) * 7919L) mod 1000 gt 600, 4096, 4096)'
    [reverse]='a = findgen(100000000L)'
    [dilate_gray]='a = reform(byte(((lindgen(2048L * 2048) mod 1009) * 7919L) mod 256), 2048, 2048) & s = replicate(1b, 3, 3)'
    [uniq]='a = lindgen(10000000L) / 3'
)
declare -A ours=(
    [transpose]='r = transpose(a)'
    [rebin]='r = rebin(a, 8000, 8000)'
    [rebin_sample]='r = rebin(a, 8000, 8000, /sample)'
    [interpolate_grid]='r = interpolate(a, x, y, /grid)'
    [congrid_interp]='r = congrid(a, 4096, 4096, /interp)'
    [congrid_nearest]='r = congrid(a, 4096, 4096)'
    [shift]='r = shift(a, 100, 50)'
    [smooth]='r = smooth(a, 21, /edge_truncate)'
    [label_region]='r = label_region(a, /ulong)'
    [reverse]='r = reverse(a)'
    [dilate_gray]='r = dilate(a, s, /gray)'
    [uniq]='r = uniq(a)'
)
cat >theirs.py <<'PY'
import sys, time
import numpy as np
from scipy import ndimage
case = sys.argv[1]
def pattern(n, _, m):
    return (((np.arange(n * n) % 1009) * 7919) % m).reshape(n, n)
if case in ("transpose", "shift"):
    a = np.arange(8000 * 8000, dtype=np.float32).reshape(8000, 8000)
elif case in ("rebin", "rebin_sample", "interpolate_grid"):
    a = np.arange(4000 * 4000, dtype=np.float32).reshape(4000, 4000)
elif case.startswith("congrid"):
    a = np.arange(2048 * 2048, dtype=np.float32).reshape(2048, 2048)
elif case == "smooth":
    a = (pattern(4096, 4096, 1000) / 1000).astype(np.float32)
elif case == "label_region":
    a = pattern(4096, 4096, 1000) > 600
elif case == "reverse":
    a = np.arange(100000000, dtype=np.float32)
elif case == "dilate_gray":
    a = pattern(2048, 2048, 256).astype(np.uint8)
else:
    a = np.arange(10000000, dtype=np.int32) // 3
if case == "interpolate_grid":
    x = np.arange(4000) * 0.99 + 0.25
    c = np.array(np.meshgrid(x, x, indexing="ij"))
start = time.perf_counter()
if case == "transpose":
    r = a.T.copy()
elif case == "rebin":
    r = ndimage.zoom(a, 2, order=1)
elif case == "rebin_sample":
    r = np.repeat(np.repeat(a, 2, 0), 2, 1)
elif case == "interpolate_grid":
    r = ndimage.map_coordinates(a, c, order=1)
elif case == "congrid_interp":
    r = ndimage.zoom(a, 2, order=1)
elif case == "congrid_nearest":
    r = ndimage.zoom(a, 2, order=0)
elif case == "shift":
    r = np.roll(a, (50, 100), axis=(0, 1))
elif case == "smooth":
    r = ndimage.uniform_filter(a, 21, mode="nearest")
elif case == "label_region":
    r = ndimage.label(a)
elif case == "reverse":
    r = np.flip(a).copy()
elif case == "dilate_gray":
    r = ndimage.grey_dilation(a, size=(3, 3))
else:
    r = np.flatnonzero(a[1:] != a[:-1])
print(time.perf_counter() - start)
PY

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" </dev/null >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
runs=${RUNS:-5}
best_of_runs() {
    local best="" t i
    for ((i = 0; i < runs; i++)); do
        t=$("$@")
        if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
    done
    echo "$best"
}
cases=${CASES:-"transpose rebin rebin_sample interpolate_grid congrid_interp congrid_nearest shift smooth label_region reverse dilate_gray uniq"}
printf '%-18s %10s %10s %8s\n' case tamrel peer ratio
for case in $cases; do
    printf '%s\n' "${setup[$case]}" >"setup_$case.pro"
    printf '%s\n%s\n' "${setup[$case]}" "${ours[$case]}" >"$case.pro"
    base=$(best_of_runs seconds "$TL64" "setup_$case.pro")
    mine=$(echo "$(best_of_runs seconds "$TL64" "$case.pro") - $base" | bc -l)
    theirs=$(best_of_runs "$python" theirs.py "$case")
    printf '%-18s %10.3f %10.3f %8.2f\n' "$case" "$mine" "$theirs" "$(echo "$theirs / $mine" | bc -l)"
done
