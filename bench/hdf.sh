#!/usr/bin/env bash
# HDF_SD_ADDDATA and HDF_SD_GETDATA beside pyhdf doing the same work (bench/lib: each side times
# its own library calls, array making and start-up left out; the sides alternate, medians and
# peer / ours: above 1, we are faster).
#   put, get:      a FLOAT data set of N x N elements (N=16384 by default: 1 GiB; HDF4 files stay
#                  below 2 GiB)                          (sds[:] = a, a = sds[:])
#   stride:        STRIDE=[2,2] of it                    (sds[::2, ::2])
#   deflate_put, deflate_get: a LONG data set of M x M (M=4096 by default), deflate level 5
#                                                        (setcompress(SDC.COMP_DEFLATE, 5))
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy pyhdf
export N=${N:-16384} M=${M:-4096}

bench_table <<'PY'
import os
from harness import *

n, m = int(os.environ["N"]), int(os.environ["M"])
py = "import os\nimport numpy as np\nfrom pyhdf.SD import SD, SDC\n"
floats = py + "a = np.arange(%d * %d, dtype=np.float32).reshape(%d, %d)" % (n, n, n, n)
longs = py + "a = np.arange(%d * %d, dtype=np.int32).reshape(%d, %d)" % (m, m, m, m)
# The previous timing's file is removed before the clock starts, on both sides.
def put(name, dims, kind, extra=""):
    return ("sd = hdf_sd_start('%s', /create) & s = hdf_sd_create(sd, 'v', [%d, %d], /%s) & %s"
            "hdf_sd_adddata, s, a & hdf_sd_endaccess, s & hdf_sd_end, sd" % (name, dims, dims, kind, extra))
def py_put(name, kind, extra=""):
    return ("sd = SD(%r, SDC.WRITE | SDC.CREATE)\nsds = sd.create('v', SDC.%s, list(a.shape))\n%s"
            "sds[:] = a\nsds.endaccess()\nsd.end()" % (name, kind, extra))
def get(name, extra=""):
    return ("sd = hdf_sd_start('%s') & s = hdf_sd_select(sd, 0) & hdf_sd_getdata, s, a%s & hdf_sd_endaccess, s & "
            "hdf_sd_end, sd" % (name, extra))
def py_get(name, part=":"):
    return "sd = SD(%r, SDC.READ)\nsds = sd.select(0)\na = sds[%s]\nsds.endaccess()\nsd.end()" % (name, part)
def gone(name):
    return "file_delete, '%s', /allow_nonexistent" % name
def py_gone(name):
    return "if os.path.exists(%r):\n    os.remove(%r)" % (name, name)

float_put = put("tl.hdf", n, "float")
deflate_put = put("tl_deflate.hdf", m, "long", "hdf_sd_setcompress, s, 4, effort=5 & ")
py_float_put = py_put("py.hdf", "FLOAT32")
py_deflate_put = py_put("py_deflate.hdf", "INT32", "sds.setcompress(SDC.COMP_DEFLATE, 5)\n")
ours_floats, ours_longs = "a = findgen(%d, %d)" % (n, n), "a = lindgen(%d, %d)" % (m, m)
run("case", "peer", [
    statements("put", ours_floats, float_put, floats, py_float_put,
               ours_before=gone("tl.hdf"), peer_before=py_gone("py.hdf")),
    statements("get", ours_floats + " & " + float_put, get("tl.hdf"), floats + "\n" + py_float_put, py_get("py.hdf")),
    statements("stride", ours_floats + " & " + float_put, get("tl.hdf", ", stride=[2, 2]"),
               floats + "\n" + py_float_put, py_get("py.hdf", "::2, ::2")),
    statements("deflate_put", ours_longs, deflate_put, longs, py_deflate_put,
               ours_before=gone("tl_deflate.hdf"), peer_before=py_gone("py_deflate.hdf")),
    statements("deflate_get", ours_longs + " & " + deflate_put, get("tl_deflate.hdf"),
               longs + "\n" + py_deflate_put, py_get("py_deflate.hdf")),
], width=14)
PY
