#!/usr/bin/env bash
# Plot benchmarks on the Z device beside matplotlib's Agg canvas, in one run: PLOT of 1e6 points,
# OPLOT of 1e5 diamonds, 1e4 XYOUTS strings. Our time is a tl64 run with the drawing less the
# same run without it (start-up and data made the same way); the best of five of each. One line
# per case: our milliseconds, matplotlib's, matplotlib / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tl64=${TL64:-$root/build/bin/tl64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

setup="set_plot, 'z' & device, set_resolution = [640, 512]
x = findgen(1000000) / 1000. & y = sin(x)
x5 = findgen(100000) / 100. & y5 = sin(x5)
plot, [0, 1000], [-1, 1], /nodata"
printf '%s\n' "$setup" > "$work/base.pro"
printf '%s\nplot, x, y\n' "$setup" > "$work/plot.pro"
printf '%s\noplot, x5, y5, psym = 4\n' "$setup" > "$work/oplot.pro"
printf '%s\nfor i = 0, 9999 do xyouts, 0.1 + (i mod 80) / 100., 0.5, %s, /normal\n' "$setup" "'label'" \
    > "$work/xyouts.pro"

best_ms() {
    local best=""
    for _ in 1 2 3 4 5; do
        local t0 t1
        t0=$(date +%s%N)
        env -u DISPLAY "$tl64" "$1" </dev/null >/dev/null 2>&1
        t1=$(date +%s%N)
        local ms=$(((t1 - t0) / 1000))
        if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
    done
    echo "$best"
}
base=$(best_ms "$work/base.pro")
ours=""
for case in plot oplot xyouts; do
    t=$(best_ms "$work/$case.pro")
    ours+="$case $(((t - base)))"$'\n'
done

/usr/bin/python3 - "$ours" <<'PY'
import sys, timeit
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
ours = dict((name, float(us) / 1000.0) for name, us in (line.split() for line in sys.argv[1].splitlines() if line))
x = np.arange(1000000, dtype=np.float32) / 1000.0
y = np.sin(x)
x5 = np.arange(100000, dtype=np.float32) / 100.0
y5 = np.sin(x5)
def best(f):
    return min(timeit.repeat(f, number=1, repeat=5)) * 1000.0
def plot_case():
    fig = plt.figure(figsize=(6.4, 5.12), dpi=100)
    plt.plot(x, y)
    fig.canvas.draw()
    plt.close(fig)
def oplot_case():
    fig = plt.figure(figsize=(6.4, 5.12), dpi=100)
    plt.plot(x5, y5, "D")
    fig.canvas.draw()
    plt.close(fig)
def text_case():
    fig = plt.figure(figsize=(6.4, 5.12), dpi=100)
    ax = fig.add_subplot()
    for i in range(10000):
        ax.text(0.1 + (i % 80) / 100.0, 0.5, "label")
    fig.canvas.draw()
    plt.close(fig)
theirs = {"plot": best(plot_case), "oplot": best(oplot_case), "xyouts": best(text_case)}
labels = {"plot": "PLOT 1e6", "oplot": "OPLOT 1e5 PSYM=4", "xyouts": "XYOUTS 1e4"}
for key in ("plot", "oplot", "xyouts"):
    print("%-18s ours %9.2f ms  matplotlib %9.2f ms  ratio %6.2f"
          % (labels[key], ours[key], theirs[key], theirs[key] / max(ours[key], 1e-3)))
PY
