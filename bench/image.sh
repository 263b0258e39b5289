#!/usr/bin/env bash
# Image-file benchmarks: writing and reading an RGB BYTE image of SIDE x SIDE pixels (default
# 8000) beside Pillow (Image.fromarray(a).save(f), np.asarray(Image.open(f))) on the same pixels,
# in one run: PNG (default compression), JPEG (quality 75, baseline), TIFF uncompressed and LZW.
# One line per case: our seconds, Pillow's seconds, Pillow / ours (above 1: we are faster).
# Best of RUNS runs each (default 5); CASES picks some of "png jpeg tiff tiff_lzw".
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
side=${SIDE:-8000}
runs=${RUNS:-5}
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
if ! "$python" -c 'import numpy, PIL' 2>/dev/null; then
    echo "Pillow or NumPy is missing: apt-get install python3-pil python3-numpy" >&2
    exit 1
fi
TL64=$(realpath "$TL64")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Both sides: the bytes 0, 1, ..., 255 repeated, pixel interleaved ([3, w, h] here, (h, w, 3) in
# NumPy: the same memory).
read -r -a cases <<<"${CASES:-png jpeg tiff tiff_lzw}"
declare -A write_ours=(
    [png]="write_png, 'o.png', a"
    [jpeg]="write_jpeg, 'o.jpg', a, true=1, quality=75"
    [tiff]="write_tiff, 'o.tif', a"
    [tiff_lzw]="write_tiff, 'o_lzw.tif', a, compression=1"
)
declare -A read_ours=(
    [png]="b = read_png('o.png')"
    [jpeg]="read_jpeg, 'o.jpg', b"
    [tiff]="b = read_tiff('o.tif')"
    [tiff_lzw]="b = read_tiff('o_lzw.tif')"
)
for c in "${cases[@]}"; do
    cat >"ours_$c.pro" <<PRO
a = bindgen(3, $side, $side)
w = 1e30 & r = 1e30
for k = 1, $runs do begin & t = systime(1) & ${write_ours[$c]} & w = w < (systime(1) - t) & endfor
for k = 1, $runs do begin & t = systime(1) & ${read_ours[$c]} & r = r < (systime(1) - t) & endfor
print, w, r, format='(2f12.4)'
PRO
done
cat >theirs.py <<'PY'
import sys, time
import numpy as np
from PIL import Image
case, side, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
a = np.resize(np.arange(256, dtype=np.uint8), side * side * 3).reshape(side, side, 3)
name = {"png": "p.png", "jpeg": "p.jpg", "tiff": "p.tif", "tiff_lzw": "p_lzw.tif"}[case]
options = {"jpeg": {"quality": 75}, "tiff_lzw": {"compression": "tiff_lzw"}}.get(case, {})
w = r = float("inf")
for _ in range(runs):
    t = time.perf_counter(); Image.fromarray(a).save(name, **options); w = min(w, time.perf_counter() - t)
for _ in range(runs):
    t = time.perf_counter(); b = np.asarray(Image.open(name)); r = min(r, time.perf_counter() - t)
print(f"{w:.4f} {r:.4f}")
PY

printf '%-10s %-6s %10s %10s %8s\n' case step ours Pillow ratio
for c in "${cases[@]}"; do
    read -r ow or < <(HOME="$work" "$TL64" "ours_$c.pro" </dev/null 2>/dev/null | grep . | tail -1)
    read -r pw pr < <("$python" theirs.py "$c" "$side" "$runs")
    printf '%-10s %-6s %10.4f %10.4f %8.2f\n' "$c" write "$ow" "$pw" "$(echo "$pw / $ow" | bc -l)"
    printf '%-10s %-6s %10.4f %10.4f %8.2f\n' "$c" read "$or" "$pr" "$(echo "$pr / $or" | bc -l)"
done
