#!/usr/bin/env bash
# File device benchmarks beside matplotlib's vector backends: PLOT of 1e6 points to PDF and to
# PS, 1e5 points to SVG, each closed into its file (bench/lib: each side times itself, the sides
# alternate, medians and matplotlib / ours: above 1, we are faster). matplotlib simplifies paths
# by default: its times are given with its defaults and with path.simplify off.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 tl_fonts
bench_need numpy matplotlib
unset DISPLAY

bench_table <<'PY'
from harness import *

data = "x = findgen(1000000) / 1000. & y = sin(x)\nx5 = findgen(100000) / 100. & y5 = sin(x5)\n"
peer = """import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
matplotlib.rcParams["path.simplify"] = %s
x = np.arange(1000000, dtype=np.float32) / 1000.0
y = np.sin(x)
x5 = np.arange(100000, dtype=np.float32) / 100.0
y5 = np.sin(x5)"""
cases = [("PLOT 1e6 PDF", "pdf", "x, y", "a.pdf"), ("PLOT 1e6 PS", "ps", "x, y", "a.ps"),
         ("PLOT 1e5 SVG", "svg", "x5, y5", "a.svg")]
rows = []
for simplify in (True, False):
    for label, device, points, name in cases:
        rows.append(statements("%s simplify %s" % (label, simplify), data + "set_plot, '%s'" % device,
                               "plot, %s & device, /close_file" % points, peer % simplify,
                               "fig = plt.figure()\nplt.plot(%s)\nfig.savefig(%r)\nplt.close(fig)" % (points, name)))
run("case", "matplotlib", rows, width=26)
PY
