#!/usr/bin/env bash
# NCDF_VARPUT and NCDF_VARGET beside python3-netcdf4 doing the same work, on a FLOAT variable of
# N x N elements (N=16384 by default: 1 GiB) in a netCDF-4 and in a 64-bit-offset file (bench/lib:
# each side times its own library calls, array making and start-up left out; the sides
# alternate, so the page cache's write-back falls on both alike; medians and peer / ours: above
# 1, we are faster).
#   put, get:   the whole variable                     (v[:] = a, a = v[:])
#   stride:     STRIDE=[2,2]                            (v[::2, ::2])
#   block:      OFFSET=[o,o], COUNT=[1000,1000]         (v[o:o+1000, o:o+1000])
#   short_put:  a SHORT variable written from FLOAT data (conversion on the way)
# nccopy of each file is printed as the library's own floor for moving that many bytes.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy netCDF4
export N=${N:-16384}

bench_table <<'PY'
import os, subprocess, time
from harness import *

n = int(os.environ["N"])
o = n // 3
ours_data = "a = findgen(%d, %d)" % (n, n)
py_data = "import os\nimport netCDF4\nimport numpy as np\na = np.arange(%d * %d, dtype=np.float32).reshape(%d, %d)" % (n, n, n, n)

def put(name, mode, kind):
    # No fill, as the peer's fill_value=False: set before the definition, which takes it over.
    return ("id = ncdf_create('%s', /clobber, %s) & ncdf_control, id, /nofill & x = ncdf_dimdef(id, 'x', %d) & "
            "y = ncdf_dimdef(id, 'y', %d) & v = ncdf_vardef(id, 'v', [x, y], /%s) & ncdf_varput, id, v, a & "
            "ncdf_close, id" % (name, mode, n, n, kind))
def py_put(name, fmt, kind):
    return ("with netCDF4.Dataset(%r, 'w', format=%r) as ds:\n    ds.createDimension('y', %d)\n"
            "    ds.createDimension('x', %d)\n    v = ds.createVariable('v', %r, ('y', 'x'), fill_value=False)\n"
            "    v.set_auto_maskandscale(False)\n    v[:] = a" % (name, fmt, n, n, kind))
def get(name, extra=""):
    return "id = ncdf_open('%s') & ncdf_varget, id, 'v', a%s & ncdf_close, id" % (name, extra)
def py_get(name, part):
    return ("with netCDF4.Dataset(%r) as ds:\n    v = ds['v']\n    v.set_auto_maskandscale(False)\n"
            "    a = v[%s]" % (name, part))
def gone(name):
    return "file_delete, '%s', /allow_nonexistent" % name
def py_gone(name):
    return "if os.path.exists(%r):\n    os.remove(%r)" % (name, name)

rows = []
for kind, mode, fmt in (("nc4", "/netcdf4_format", "NETCDF4"), ("offset64", "/netcdf3_64bit", "NETCDF3_64BIT_OFFSET")):
    ours_file, py_file = "tl_%s.nc" % kind, "py_%s.nc" % kind
    written, py_written = ours_data + " & " + put(ours_file, mode, "float"), py_data + "\n" + py_put(py_file, fmt, "f4")
    rows += [
        # The previous timing's file is removed before the clock starts, on both sides.
        statements(kind + "_put", ours_data, put(ours_file, mode, "float"), py_data, py_put(py_file, fmt, "f4"),
                   ours_before=gone(ours_file), peer_before=py_gone(py_file)),
        statements(kind + "_get", written, get(ours_file), py_written, py_get(py_file, ":")),
        statements(kind + "_stride", written, get(ours_file, ", stride=[2, 2]"), py_written, py_get(py_file, "::2, ::2")),
        statements(kind + "_block", written, get(ours_file, ", offset=[%d, %d], count=[1000, 1000]" % (o, o)),
                   py_written, py_get(py_file, "%d:%d, %d:%d" % (o, o + 1000, o, o + 1000))),
        statements(kind + "_short_put", ours_data, put("tl_short.nc", mode, "short"), py_data,
                   py_put("py_short.nc", fmt, "i2"), ours_before=gone("tl_short.nc"), peer_before=py_gone("py_short.nc")),
    ]
run("case", "peer", rows, width=20)

for kind in ("nc4", "offset64"):
    if os.path.exists("tl_%s.nc" % kind):
        start = time.perf_counter()
        subprocess.run(["nccopy", "tl_%s.nc" % kind, "copy.nc"], check=True)
        print("%-20s %s" % (kind + "_nccopy", shown(time.perf_counter() - start)))
        os.remove("copy.nc")
PY
