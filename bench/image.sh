#!/usr/bin/env bash
# Image-file benchmarks: writing and reading an RGB BYTE image of SIDE x SIDE pixels (default
# 8000) beside Pillow (Image.fromarray(a).save(f), np.asarray(Image.open(f))) on the same pixels:
# PNG (default compression), JPEG (quality 75, baseline), TIFF uncompressed and LZW (bench/lib:
# each side times itself, the sides alternate, medians and Pillow / ours: above 1, we are
# faster). TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy PIL
export SIDE=${SIDE:-8000} HOME=$bench_work

bench_table <<'PY'
import os
from harness import *

side = int(os.environ["SIDE"])
# Both sides: the bytes 0, 1, ..., 255 repeated, pixel interleaved ([3, w, h] here, (h, w, 3) in
# NumPy: the same memory).
ours = "a = bindgen(3, %d, %d)" % (side, side)
peer = ("import numpy as np\nfrom PIL import Image\n"
        "a = np.resize(np.arange(256, dtype=np.uint8), %d * %d * 3).reshape(%d, %d, 3)" % (side, side, side, side))
# case: our write, our read, their file, their options
formats = [
    ("png", "write_png, 'o.png', a", "b = read_png('o.png')", "p.png", ""),
    ("jpeg", "write_jpeg, 'o.jpg', a, true=1, quality=75", "read_jpeg, 'o.jpg', b", "p.jpg", ", quality=75"),
    ("tiff", "write_tiff, 'o.tif', a", "b = read_tiff('o.tif')", "p.tif", ""),
    ("tiff_lzw", "write_tiff, 'o_lzw.tif', a, compression=1", "b = read_tiff('o_lzw.tif')", "p_lzw.tif",
     ", compression='tiff_lzw'"),
]
rows = []
for case, write, read, name, options in formats:
    py_write = "Image.fromarray(a).save(%r%s)" % (name, options)
    rows += [statements(case + " write", ours, write, peer, py_write),
             statements(case + " read", ours + " & " + write, read, peer + "\n" + py_write,
                        "b = np.asarray(Image.open(%r))" % name)]
run("case", "Pillow", rows, width=16)
PY
