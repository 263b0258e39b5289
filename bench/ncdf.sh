#!/usr/bin/env bash
# NCDF_VARPUT and NCDF_VARGET beside python3-netcdf4 doing the same work in the same run, on a
# FLOAT variable of N x N elements (N=16384 by default: 1 GiB) in a netCDF-4 and in a
# 64-bit-offset file. One line per case: our seconds, the peer's, peer / ours (above 1: we are
# faster). Each side times its own library calls (array making and start-up left out); best of
# RUNS runs (default 3), the two sides taking turns.
#   put, get:   the whole variable                     (v[:] = a, a = v[:])
#   stride:     STRIDE=[2,2]                            (v[::2, ::2])
#   block:      OFFSET=[o,o], COUNT=[1000,1000]         (v[o:o+1000, o:o+1000])
#   short_put:  a SHORT variable written from FLOAT data (conversion on the way)
# nccopy of each file is printed as the library's own floor for moving that many bytes.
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
o=$((n / 3))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >theirs.py <<'EOF_PY'
import os, sys, time
import netCDF4
import numpy as np
case, kind, n, o = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
name = "py_" + kind + ".nc"
fmt = "NETCDF4" if kind == "nc4" else "NETCDF3_64BIT_OFFSET"
if case in ("put", "short_put"):
    a = np.arange(n * n, dtype=np.float32).reshape(n, n)
    target = name if case == "put" else "py_short.nc"
    if os.path.exists(target):
        os.remove(target)
    start = time.perf_counter()
    with netCDF4.Dataset(target, "w", format=fmt) as ds:
        ds.createDimension("y", n)
        ds.createDimension("x", n)
        v = ds.createVariable("v", "f4" if case == "put" else "i2", ("y", "x"), fill_value=False)
        v.set_auto_maskandscale(False)
        v[:] = a
else:
    start = time.perf_counter()
    with netCDF4.Dataset(name) as ds:
        v = ds["v"]
        v.set_auto_maskandscale(False)
        if case == "get":
            a = v[:]
        elif case == "stride":
            a = v[::2, ::2]
        else:
            a = v[o:o + 1000, o:o + 1000]
print(time.perf_counter() - start)
EOF_PY

ours_program() {
    local case=$1 kind=$2 name="tl_$2.nc" mode
    [[ $kind == nc4 ]] && mode="/netcdf4_format" || mode="/netcdf3_64bit"
    case $case in
    put | short_put)
        local type=float file=$name
        [[ $case == short_put ]] && type=short file=tl_short.nc
        # The previous run's file is removed before the clock starts, on both sides.
        echo "file_delete, '$file', /allow_nonexistent & a = findgen($n, $n) & t = systime(1)"
        # No fill, as the peer's fill_value=False: set before the definition, which takes it over.
        echo "id = ncdf_create('$file', /clobber, $mode) & ncdf_control, id, /nofill"
        echo "x = ncdf_dimdef(id, 'x', $n) & y = ncdf_dimdef(id, 'y', $n) & v = ncdf_vardef(id, 'v', [x, y], /$type)"
        echo "ncdf_varput, id, v, a & ncdf_close, id & print, systime(1) - t, format='(F14.6)'" ;;
    get) echo "t = systime(1) & id = ncdf_open('$name') & ncdf_varget, id, 'v', a & ncdf_close, id & print, systime(1) - t, format='(F14.6)'" ;;
    stride) echo "t = systime(1) & id = ncdf_open('$name') & ncdf_varget, id, 'v', a, stride=[2, 2] & ncdf_close, id & print, systime(1) - t, format='(F14.6)'" ;;
    block) echo "t = systime(1) & id = ncdf_open('$name') & ncdf_varget, id, 'v', a, offset=[$o, $o], count=[1000, 1000] & ncdf_close, id & print, systime(1) - t, format='(F14.6)'" ;;
    esac
}
ours_seconds() {
    ours_program "$1" "$2" >"$1_$2.pro"
    local t
    t=$("$TL64" "$1_$2.pro" </dev/null 2>&1 | grep -v '^ *$' | tail -n 1 | tr -d ' ')
    # A failed run (its last line an error) counts as never finishing.
    [[ $t =~ ^[0-9.]+$ ]] && echo "$t" || echo 1e9 | awk '{printf "%d", $1}'
}
theirs_seconds() { "$python" theirs.py "$1" "$2" "$n" "$o"; }
runs=${RUNS:-3}
best_of_runs() {
    local best="" t i
    for ((i = 0; i < runs; i++)); do
        t=$("$@")
        if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
    done
    echo "$best"
}
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
line() { printf '%-20s %10.3f %10.3f %8.2f\n' "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)"; }

printf '%-20s %10s %10s %8s\n' case tamrel peer ratio
for kind in nc4 offset64; do
    for case in put get stride block short_put; do
        # The two sides take turns, so the page cache's write-back falls on both alike.
        mine="" peer=""
        for ((i = 0; i < runs; i++)); do
            t=$(ours_seconds "$case" "$kind")
            if [[ -z $mine ]] || (($(echo "$t < $mine" | bc -l))); then mine=$t; fi
            t=$(theirs_seconds "$case" "$kind")
            if [[ -z $peer ]] || (($(echo "$t < $peer" | bc -l))); then peer=$t; fi
        done
        line "${kind}_$case" "$mine" "$peer"
    done
    printf '%-20s %10.3f\n' "${kind}_nccopy" "$(best_of_runs seconds nccopy "tl_$kind.nc" copy.nc)"
    rm -f copy.nc tl_short.nc py_short.nc
done
