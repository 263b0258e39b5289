#!/usr/bin/env bash
# CDF benchmarks beside Python/NumPy doing the same work (bench/lib: each side times itself, the
# sides alternate, medians and peer / ours: above 1, we are faster). SIDE sets the FLOAT
# variable's side (default 16384: 1 GiB).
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
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy
export SIDE=${SIDE:-16384} HOME=$bench_work

bench_table <<'PY'
import os
from harness import *

side = int(os.environ["SIDE"])
data = "side = %d & a = findgen(side, side) & q = a[*, 0:side / 4 - 1]" % side
put = ("id = cdf_create('b', /clobber) & v = cdf_varcreate(id, 'a', [1, 1], dimensions=[side, side], /cdf_float) & "
       "cdf_varput, id, 'a', a & cdf_close, id")
def packed_put(name, k, level=""):
    return ("id = cdf_create('%s', /clobber) & v = cdf_varcreate(id, 'q', [1, 1], dimensions=[side, side / 4], "
            "/cdf_float) & cdf_compression, id, variable='q', set_var_compression=%d%s & cdf_varput, id, 'q', q & "
            "cdf_close, id" % (name, k, level))
def packed_get(name):
    return "id = cdf_open('%s') & cdf_varget, id, 'q', x & cdf_close, id" % name
gzip_put = packed_put("z", 5, ", set_var_gzip_level=6")
py = "import zlib\nimport numpy as np\nside = %d\na = np.arange(side * side, dtype=np.float32).reshape(side, side)\n" % side
py_q = py + "q = a[: side // 4].tobytes()\n"
dates = "n = 1000000L & y = 1990 + lindgen(n) mod 30 & mo = 1 + lindgen(n) mod 12 & d = 1 + lindgen(n) mod 28"
py_dates = """import numpy as np
n = 1000000
i = np.arange(n)
y, mo, d = 1990 + i % 30, 1 + i % 12, 1 + i % 28
def compute():
    return (np.array([f"{a:04d}-{b:02d}-{c:02d}" for a, b, c in zip(y, mo, d)], dtype="datetime64[ms]"))
"""

def ours_as_peer(name, setup, work):
    """The Huffman rows are measured against our own gzip path: that program is their peer."""
    path = os.path.join(WORK, name + ".pro")
    open(path, "w").write(tl_timing(setup, work))
    return [TL64, path]

rows = [
    statements("put", data, put, py, "a.tofile('b.raw')"),
    statements("get", data + " & " + put, "id = cdf_open('b') & cdf_varget, id, 'a', x & cdf_close, id",
               py + "a.tofile('b.raw')", "np.fromfile('b.raw', dtype=np.float32)"),
    statements("interval", data + " & " + put, "id = cdf_open('b') & cdf_varget, id, 'a', x, interval=[2, 2] & cdf_close, id",
               py + "a.tofile('b.raw')", "np.fromfile('b.raw', dtype=np.float32).reshape(side, side)[::2, ::2].copy()"),
    statements("gzip_put", data, gzip_put, py_q, "zlib.compress(q, 6)"),
    statements("gzip_get", data + " & " + gzip_put, packed_get("z"), py_q + "packed = zlib.compress(q, 6)",
               "zlib.decompress(packed)"),
]
for k, name in ((2, "huff"), (3, "ahuff")):
    rows += [
        Case(name + "_put", tl_timing(data, packed_put(name, k)), ours_as_peer("peer_gzip_put", data, gzip_put)),
        Case(name + "_get", tl_timing(data + " & " + packed_put(name, k), packed_get(name)),
             ours_as_peer("peer_gzip_get", data + " & " + gzip_put, packed_get("z"))),
    ]
rows += [
    statements("epoch", dates, "cdf_epoch, e, y, mo, d, /compute_epoch", py_dates, "compute()"),
    statements("encode", dates + " & cdf_epoch, e, y, mo, d, /compute_epoch", "s = cdf_encode_epoch(e)",
               py_dates + "ms = compute()", "np.datetime_as_string(ms, unit='ms')"),
]
run("case", "peer", rows, width=10)
PY
