#!/usr/bin/env bash
# File device benchmarks beside matplotlib's vector backends, in one run: PLOT of 1e6 points to
# PDF and to PS, 1e5 points to SVG, each closed into its file. Our time is a tl64 run with the
# drawing less the same run without it (start-up and data made the same way); the best of five of
# each. matplotlib simplifies paths by default: its times are given with its defaults and with
# path.simplify off. One line per case: our milliseconds, matplotlib's, matplotlib / ours (above
# 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tl64=${TL64:-$root/build/bin/tl64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

data="x = findgen(1000000) / 1000. & y = sin(x)
x5 = findgen(100000) / 100. & y5 = sin(x5)"
for device in pdf ps svg; do
    printf "%s\nset_plot, '%s'\n" "$data" "$device" > "base_$device.pro"
done
printf "%s\nset_plot, 'pdf'\nplot, x, y & device, /close_file\n" "$data" > pdf.pro
printf "%s\nset_plot, 'ps'\nplot, x, y & device, /close_file\n" "$data" > ps.pro
printf "%s\nset_plot, 'svg'\nplot, x5, y5 & device, /close_file\n" "$data" > svg.pro

best_ms() {
    local best=""
    for _ in 1 2 3 4 5; do
        local t0 t1
        t0=$(date +%s%N)
        env -u DISPLAY "$tl64" "$1" </dev/null >/dev/null 2>&1
        t1=$(date +%s%N)
        local us=$(((t1 - t0) / 1000))
        if [[ -z $best || $us -lt $best ]]; then best=$us; fi
    done
    echo "$best"
}
ours=""
for case in pdf ps svg; do
    base=$(best_ms "base_$case.pro")
    t=$(best_ms "$case.pro")
    ours+="$case $((t - base))"$'\n'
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
def saved(name, px, py):
    def case():
        fig = plt.figure()
        plt.plot(px, py)
        fig.savefig(name)
        plt.close(fig)
    return case
cases = {"pdf": ("PLOT 1e6 PDF", saved("a.pdf", x, y)), "ps": ("PLOT 1e6 PS", saved("a.ps", x, y)),
         "svg": ("PLOT 1e5 SVG", saved("a.svg", x5, y5))}
for simplify in (True, False):
    matplotlib.rcParams["path.simplify"] = simplify
    for key in ("pdf", "ps", "svg"):
        label, case = cases[key]
        theirs = best(case)
        print("%-13s simplify %-5s ours %9.2f ms  matplotlib %9.2f ms  ratio %6.2f"
              % (label, simplify, ours[key], theirs, theirs / max(ours[key], 1e-3)))
PY
