#!/usr/bin/env bash
# Plot benchmarks on the Z device beside matplotlib's Agg canvas: PLOT of 1e6 points, OPLOT of
# 1e5 diamonds, 1e4 XYOUTS strings (bench/lib: each side times itself, the sides alternate,
# medians and matplotlib / ours: above 1, we are faster).
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 tl_fonts
bench_need numpy matplotlib
unset DISPLAY

bench_table <<'PY'
from harness import *

ours = """set_plot, 'z' & device, set_resolution = [640, 512]
x = findgen(1000000) / 1000. & y = sin(x)
x5 = findgen(100000) / 100. & y5 = sin(x5)
plot, [0, 1000], [-1, 1], /nodata"""
peer = """import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
x = np.arange(1000000, dtype=np.float32) / 1000.0
y = np.sin(x)
x5 = np.arange(100000, dtype=np.float32) / 100.0
y5 = np.sin(x5)"""
def figure(body):
    return "fig = plt.figure(figsize=(6.4, 5.12), dpi=100)\n%s\nfig.canvas.draw()\nplt.close(fig)" % body
run("case", "matplotlib", [
    statements("PLOT 1e6", ours, "plot, x, y", peer, figure("plt.plot(x, y)")),
    statements("OPLOT 1e5 PSYM=4", ours, "oplot, x5, y5, psym = 4", peer, figure("plt.plot(x5, y5, 'D')")),
    statements("XYOUTS 1e4", ours, "for i = 0, 9999 do xyouts, 0.1 + (i mod 80) / 100., 0.5, 'label', /normal", peer,
               figure("ax = fig.add_subplot()\nfor i in range(10000):\n    ax.text(0.1 + (i % 80) / 100.0, 0.5, 'label')")),
], width=18)
PY
