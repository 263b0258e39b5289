#!/usr/bin/env bash
# Z-device benchmarks on a 4000 x 4000 image (bench_graphics, a Release tree in build-bench/)
# beside NumPy doing the same work: ERASE beside np.full, TVRD() beside rgb.max(axis=2) and
# TVRD(/TRUE) beside rgb.copy() (the copy floor) of a 4000 x 4000 x 3 uint8 array (bench/lib:
# each side times itself, the sides alternate, medians and numpy / ours: above 1, we are faster).
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_graphics
bench_need numpy
unset DISPLAY

DRIVER="$(dirname "$TL64")/bench_graphics" bench_table <<'PY'
import os
from harness import *

driver = os.environ["DRIVER"]
rgb = "import numpy as np\nrgb = np.full((4000, 4000, 3), 7, np.uint8)"
run("case", "numpy", [
    kernel("ERASE", driver, rgb, "np.full((4000, 4000, 3), 51, np.uint8)", bench="erase"),
    kernel("TVRD()", driver, rgb, "rgb.max(axis=2)", bench="read_brightest"),
    kernel("TVRD(/TRUE)", driver, rgb, "rgb.copy()", bench="read_true"),
], width=12)
PY
