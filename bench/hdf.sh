#!/usr/bin/env bash
# HDF_SD_ADDDATA and HDF_SD_GETDATA beside pyhdf doing the same work in the same run. One line per
# case: our seconds, the peer's, peer / ours (above 1: we are faster). Each side times its own
# library calls (array making and start-up left out); best of RUNS runs (default 3), the two sides
# taking turns.
#   put, get:      a FLOAT data set of N x N elements (N=16384 by default: 1 GiB; HDF4 files stay
#                  below 2 GiB)                          (sds[:] = a, a = sds[:])
#   stride:        STRIDE=[2,2] of it                    (sds[::2, ::2])
#   deflate_put, deflate_get: a LONG data set of M x M (M=4096 by default), deflate level 5
#                                                        (setcompress(SDC.COMP_DEFLATE, 5))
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
TL64=$(realpath "$TL64")
n=${N:-16384}
m=${M:-4096}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >theirs.py <<'EOF_PY'
import os, sys, time
import numpy as np
from pyhdf.SD import SD, SDC
case, n, m = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
deflate = case.startswith("deflate")
name = "py_deflate.hdf" if deflate else "py.hdf"
if case in ("put", "deflate_put"):
    a = (np.arange(n * n, dtype=np.float32).reshape(n, n) if not deflate
         else np.arange(m * m, dtype=np.int32).reshape(m, m))
    if os.path.exists(name):
        os.remove(name)
    start = time.perf_counter()
    sd = SD(name, SDC.WRITE | SDC.CREATE)
    sds = sd.create("v", SDC.INT32 if deflate else SDC.FLOAT32, list(a.shape))
    if deflate:
        sds.setcompress(SDC.COMP_DEFLATE, 5)
    sds[:] = a
    sds.endaccess()
    sd.end()
else:
    start = time.perf_counter()
    sd = SD(name, SDC.READ)
    sds = sd.select(0)
    a = sds[::2, ::2] if case == "stride" else sds[:]
    sds.endaccess()
    sd.end()
print(time.perf_counter() - start)
EOF_PY

ours_program() {
    local case=$1
    case $case in
    put) echo "file_delete, 'tl.hdf', /allow_nonexistent & a = findgen($n, $n) & t = systime(1)"
         echo "sd = hdf_sd_start('tl.hdf', /create) & s = hdf_sd_create(sd, 'v', [$n, $n], /float)"
         echo "hdf_sd_adddata, s, a & hdf_sd_endaccess, s & hdf_sd_end, sd & print, systime(1) - t, format='(F14.6)'" ;;
    deflate_put) echo "file_delete, 'tl_deflate.hdf', /allow_nonexistent & a = lindgen($m, $m) & t = systime(1)"
         echo "sd = hdf_sd_start('tl_deflate.hdf', /create) & s = hdf_sd_create(sd, 'v', [$m, $m], /long)"
         echo "hdf_sd_setcompress, s, 4, effort=5 & hdf_sd_adddata, s, a & hdf_sd_endaccess, s & hdf_sd_end, sd & print, systime(1) - t, format='(F14.6)'" ;;
    get) echo "t = systime(1) & sd = hdf_sd_start('tl.hdf') & s = hdf_sd_select(sd, 0) & hdf_sd_getdata, s, a & hdf_sd_endaccess, s & hdf_sd_end, sd & print, systime(1) - t, format='(F14.6)'" ;;
    stride) echo "t = systime(1) & sd = hdf_sd_start('tl.hdf') & s = hdf_sd_select(sd, 0) & hdf_sd_getdata, s, a, stride=[2, 2] & hdf_sd_endaccess, s & hdf_sd_end, sd & print, systime(1) - t, format='(F14.6)'" ;;
    deflate_get) echo "t = systime(1) & sd = hdf_sd_start('tl_deflate.hdf') & s = hdf_sd_select(sd, 0) & hdf_sd_getdata, s, a & hdf_sd_endaccess, s & hdf_sd_end, sd & print, systime(1) - t, format='(F14.6)'" ;;
    esac
}
ours_seconds() {
    ours_program "$1" >"$1.pro"
    local t
    t=$("$TL64" "$1.pro" </dev/null 2>&1 | grep -v '^ *$' | tail -n 1 | tr -d ' ')
    # A failed run (its last line an error) counts as never finishing.
    [[ $t =~ ^[0-9.]+$ ]] && echo "$t" || echo 1e9 | awk '{printf "%d", $1}'
}
theirs_seconds() { "$python" theirs.py "$1" "$n" "$m"; }
runs=${RUNS:-3}
line() { printf '%-14s %10.3f %10.3f %8.2f\n' "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)"; }

printf '%-14s %10s %10s %8s\n' case tamrel peer ratio
for case in put get stride deflate_put deflate_get; do
    # The two sides take turns, so the page cache's write-back falls on both alike.
    mine="" peer=""
    for ((i = 0; i < runs; i++)); do
        t=$(ours_seconds "$case")
        if [[ -z $mine ]] || (($(echo "$t < $mine" | bc -l))); then mine=$t; fi
        t=$(theirs_seconds "$case")
        if [[ -z $peer ]] || (($(echo "$t < $peer" | bc -l))); then peer=$t; fi
    done
    line "$case" "$mine" "$peer"
done
