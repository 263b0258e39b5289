#!/usr/bin/env bash
# CDF benchmarks, each beside Python/NumPy doing the same work in the same run.
# One line per case: our seconds, the peer's seconds, peer / ours (above 1: we are faster).
# Best of RUNS runs each (default 3). SIDE sets the FLOAT variable's side (default 16384: 1 GiB).
#   put:      CDF_VARPUT of a SIDE x SIDE FLOAT zVariable and CDF_CLOSE   (numpy tofile)
#   get:      CDF_OPEN and CDF_VARGET of it                               (numpy fromfile)
#   interval: CDF_VARGET with INTERVAL=[2, 2]              (fromfile, then a[::2, ::2].copy())
#   gzip_put: the same variable, a quarter of it, compressed at level 6   (zlib.compress(data, 6))
#   gzip_get: reading it back                                             (zlib.decompress)
#   huff_put, huff_get, ahuff_put, ahuff_get: the same with Huffman (2) and adaptive Huffman (3)
#             compression; their peer is our own gzip_put / gzip_get (goal: ratio above 0.33)
#   epoch:    CDF_EPOCH /COMPUTE_EPOCH of 1e6 dates      (numpy datetime64 from the fields)
#   encode:   CDF_ENCODE_EPOCH of 1e6 values             (numpy.datetime_as_string)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
runs=${RUNS:-3}
side=${SIDE:-16384}
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
        -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >ours.pro <<EOF_PRO
side = $side
a = findgen(side, side)
q = a[*, 0:side / 4 - 1]
t = systime(1) & id = cdf_create('b', /clobber) & v = cdf_varcreate(id, 'a', [1, 1], dimensions=[side, side], /cdf_float) & cdf_varput, id, 'a', a & cdf_close, id & print, 'put', systime(1) - t
t = systime(1) & id = cdf_open('b') & cdf_varget, id, 'a', x & cdf_close, id & print, 'get', systime(1) - t
t = systime(1) & id = cdf_open('b') & cdf_varget, id, 'a', x, interval=[2, 2] & cdf_close, id & print, 'interval', systime(1) - t
x = 0
t = systime(1) & id = cdf_create('z', /clobber) & v = cdf_varcreate(id, 'q', [1, 1], dimensions=[side, side / 4], /cdf_float) & cdf_compression, id, variable='q', set_var_compression=5, set_var_gzip_level=6 & cdf_varput, id, 'q', q & cdf_close, id & print, 'gzip_put', systime(1) - t
t = systime(1) & id = cdf_open('z') & cdf_varget, id, 'q', x & cdf_close, id & print, 'gzip_get', systime(1) - t
x = 0
foreach k, [2, 3] do begin & name = (['', '', 'huff', 'ahuff'])[k] & t = systime(1) & id = cdf_create(name, /clobber) & v = cdf_varcreate(id, 'q', [1, 1], dimensions=[side, side / 4], /cdf_float) & cdf_compression, id, variable='q', set_var_compression=k & cdf_varput, id, 'q', q & cdf_close, id & print, name + '_put', systime(1) - t & t = systime(1) & id = cdf_open(name) & cdf_varget, id, 'q', x & cdf_close, id & print, name + '_get', systime(1) - t & x = 0 & endforeach
n = 1000000L & y = 1990 + lindgen(n) mod 30 & mo = 1 + lindgen(n) mod 12 & d = 1 + lindgen(n) mod 28
t = systime(1) & cdf_epoch, e, y, mo, d, /compute_epoch & print, 'epoch', systime(1) - t
t = systime(1) & s = cdf_encode_epoch(e) & print, 'encode', systime(1) - t
EOF_PRO

cat >theirs.py <<EOF_PY
import time, zlib
import numpy as np
side = $side
a = np.arange(side * side, dtype=np.float32).reshape(side, side)
def clock(name, f):
    t = time.perf_counter(); f(); print(name, time.perf_counter() - t)
clock("put", lambda: a.tofile("b.raw"))
clock("get", lambda: np.fromfile("b.raw", dtype=np.float32))
clock("interval", lambda: np.fromfile("b.raw", dtype=np.float32).reshape(side, side)[::2, ::2].copy())
q = a[: side // 4].tobytes()
packed = []
clock("gzip_put", lambda: packed.append(zlib.compress(q, 6)))
clock("gzip_get", lambda: zlib.decompress(packed[0]))
n = 1000000
i = np.arange(n)
y, mo, d = 1990 + i % 30, 1 + i % 12, 1 + i % 28
def compute():
    return (np.array([f"{a:04d}-{b:02d}-{c:02d}" for a, b, c in zip(y, mo, d)], dtype="datetime64[ms]"))
ms = compute()
clock("epoch", compute)
clock("encode", lambda: np.datetime_as_string(ms, unit="ms"))
EOF_PY

declare -A ours theirs
for ((r = 0; r < runs; r++)); do
    while read -r name secs; do
        [[ -z ${ours[$name]:-} ]] || (( $(echo "$secs < ${ours[$name]}" | bc -l) )) || continue
        ours[$name]=$secs
    done < <(HOME=$work "$TL64" ours.pro 2>/dev/null | grep -E '^(put|get|interval|gzip_put|gzip_get|huff_put|huff_get|ahuff_put|ahuff_get|epoch|encode) ')
    while read -r name secs; do
        [[ -z ${theirs[$name]:-} ]] || (( $(echo "$secs < ${theirs[$name]}" | bc -l) )) || continue
        theirs[$name]=$secs
    done < <("$python" theirs.py)
done
printf '%-10s %10s %10s %8s\n' case ours peer ratio
for name in put get interval gzip_put gzip_get huff_put huff_get ahuff_put ahuff_get epoch encode; do
    o=${ours[$name]:-nan} p=${theirs[$name]:-nan}
    # The Huffman rows are measured against our own gzip path.
    [[ $name == *huff_* ]] && p=${ours[gzip_${name#*_}]:-nan}
    printf '%-10s %10.4f %10.4f %8.2f\n' "$name" "$o" "$p" "$(echo "$p / $o" | bc -l)"
done
