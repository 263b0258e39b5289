#!/usr/bin/env bash
# I/O benchmarks: formatted text, raw binary and gzip units, each beside NumPy/Python doing the
# same work (bench/lib: each side times itself, the sides alternate, medians and peer / ours:
# above 1, we are faster). Times are per step; fast steps repeat inside each timing.
#   text: PRINTF of 1e6 FLOAT values, one '(F12.4)' line each, then READF back
#         (np.savetxt / np.loadtxt with '%12.4f')
#   raw:  WRITEU / READU of 1e8 bytes (2.5e7 LONG values; ndarray.tofile / np.fromfile)
#   gzip: WRITEU / READU of 1e7 FLOAT values through a /COMPRESS unit (gzip module, level 6 as
#         zlib's default)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

bench_table <<'PY'
from harness import *

# The arrays are made by doubling (no array makers needed): a holds 0, 1, 2, ... scaled. Each read
# makes the array it fills, as NumPy's reads allocate theirs.
made = {
    "text": "a = [0.0] & n = 1.0\nfor k = 1, 20 do begin & a = [a, a + n] & n = n * 2 & endfor\n"
            "a = a[0:999999] * 0.25 & b = a",
    "raw": "a = [0L] & n = 1L\nfor k = 1, 25 do begin & a = [a, a + n] & n = n * 2L & endfor\n"
           "a = a[0:24999999] & b = a",
    "gzip": "a = [0.0] & n = 1.0\nfor k = 1, 24 do begin & a = [a, a + n] & n = n * 2 & endfor\n"
            "a = a[0:9999999] * 0.25 & b = a",
}
py = "import gzip\nimport numpy as np\n"
py_made = {
    "text": py + "a = np.arange(1000000, dtype=np.float32) * np.float32(0.25)",
    "raw": py + "a = np.arange(25000000, dtype=np.int32)",
    "gzip": py + "a = np.arange(10000000, dtype=np.float32) * np.float32(0.25)",
}
# case: (our write, our read, their write, their read, repeats of the write, of the read)
steps = {
    "text": ("openw, 1, 'tl_text.txt' & printf, 1, a, format='(F12.4)' & close, 1",
             "b = fltarr(1000000) & openr, 1, 'tl_text.txt' & readf, 1, b & close, 1",
             "np.savetxt('py_text.txt', a, fmt='%12.4f')",
             "b = np.loadtxt('py_text.txt', dtype=np.float32)", 1, 3),
    "raw": ("openw, 1, 'tl_raw.dat' & writeu, 1, a & close, 1",
            "b = lonarr(25000000) & openr, 1, 'tl_raw.dat' & readu, 1, b & close, 1",
            "a.tofile('py_raw.dat')", "b = np.fromfile('py_raw.dat', dtype=np.int32)", 5, 10),
    "gzip": ("openw, 1, 'tl_values.gz', /compress & writeu, 1, a & close, 1",
             "b = fltarr(10000000) & openr, 1, 'tl_values.gz', /compress & readu, 1, b & close, 1",
             "with gzip.open('py_values.gz', 'wb', compresslevel=6) as f:\n    f.write(a.tobytes())",
             "with gzip.open('py_values.gz', 'rb') as f:\n    b = np.frombuffer(f.read(), dtype=np.float32)", 1, 5),
}
rows = []
for case, (write, read, py_write, py_read, write_repeat, read_repeat) in steps.items():
    rows.append(statements(case + "_write", made[case], write, py_made[case], py_write, repeat=write_repeat))
    # The read's setup writes the file it reads.
    rows.append(statements(case + "_read", made[case] + "\n" + write, read, py_made[case] + "\n" + py_write,
                           py_read, repeat=read_repeat))
run("case", "numpy", rows, width=12)
PY
