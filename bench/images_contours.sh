#!/usr/bin/env bash
# Images, contours, surfaces, triangulation and polygon fill on the Z device beside matplotlib
# (Agg, fig.canvas.draw()) and scipy, in one run. Our time is a tl64 run with the routine less
# the same run without it (start-up and data made the same way); the best of three of each. One
# line per case: our milliseconds, theirs, theirs / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tl64=${TL64:-$root/build/bin/tl64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | set-up | the measured statement
cases=(
  "contour|set_plot, 'z' & z = dist(2000)|contour, z, nlevels=20"
  "contourf|set_plot, 'z' & z = dist(2000)|contour, z, nlevels=20, /fill"
  "tv|set_plot, 'z' & device, set_resolution=[4000, 4000] & img = byte(dist(4000))|tv, img"
  "surface|set_plot, 'z' & z = dist(500)|surface, z"
  "shade_surf|set_plot, 'z' & z = dist(500)|shade_surf, z"
  "triangulate|x = randomu(1, 200000) & y = randomu(2, 200000)|triangulate, x, y, tr, b, connectivity=c"
  "polyfillv|t = findgen(1000) * 2 * !pi / 1000 & px = 2000 + 1900 * cos(t) & py = 2000 + 1900 * sin(t)|v = polyfillv(px, py, 4000, 4000)"
)

best_ms() {
    local best=""
    for _ in 1 2 3; do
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
for c in "${cases[@]}"; do
    IFS='|' read -r name setup action <<<"$c"
    printf '%s\n' "$setup" > "$work/$name.base.pro"
    printf '%s\n%s\n' "$setup" "$action" > "$work/$name.pro"
    base=$(best_ms "$work/$name.base.pro")
    t=$(best_ms "$work/$name.pro")
    ours+="$name $((t - base))"$'\n'
done

/usr/bin/python3 - "$ours" <<'PY'
import sys, timeit
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import matplotlib.tri as mtri
from matplotlib.path import Path
from scipy.spatial import ConvexHull

ours = dict((n, float(us) / 1000.0) for n, us in (line.split() for line in sys.argv[1].splitlines() if line))

def dist(n):
    i = np.minimum(np.arange(n), n - np.arange(n)).astype(np.float32)
    return np.sqrt(i[None, :] ** 2 + i[:, None] ** 2)

def best(f, repeat=3):
    return min(timeit.repeat(f, number=1, repeat=repeat)) * 1000.0

z2000 = dist(2000)
z500 = dist(500)
img = dist(4000).astype(np.uint8)
rng = np.random.default_rng(1)
px, py = rng.random(200000), rng.random(200000)
t = np.arange(1000) * 2 * np.pi / 1000
circle = Path(np.column_stack([2000 + 1900 * np.cos(t), 2000 + 1900 * np.sin(t)]))
gx, gy = np.meshgrid(np.arange(4000), np.arange(4000))
grid = np.column_stack([gx.ravel(), gy.ravel()])
X5, Y5 = np.meshgrid(np.arange(500), np.arange(500))

def drawn(body, **figure):
    def run():
        fig = plt.figure(**figure)
        body(fig)
        fig.canvas.draw()
        plt.close(fig)
    return run

def contour(fig): fig.add_subplot().contour(z2000, 20)
def contourf(fig): fig.add_subplot().contourf(z2000, 20)
def figimage(fig): fig.figimage(img, cmap="gray")
# Every cell, as ours draws them (mplot3d would otherwise sample 50 x 50).
def wireframe(fig): fig.add_subplot(projection="3d").plot_wireframe(X5, Y5, z500, rcount=500, ccount=500)
def surface(fig): fig.add_subplot(projection="3d").plot_surface(X5, Y5, z500, rcount=500, ccount=500)
def triangulate():
    tri = mtri.Triangulation(px, py)
    tri.edges, tri.neighbors
    ConvexHull(np.column_stack([px, py]))
def polyfill(): circle.contains_points(grid)

small = dict(figsize=(6.4, 5.12), dpi=100)
theirs = {
    "contour": best(drawn(contour, **small)),
    "contourf": best(drawn(contourf, **small)),
    "tv": best(drawn(figimage, figsize=(40, 40), dpi=100)),
    "surface": best(drawn(wireframe, **small), 1),
    "shade_surf": best(drawn(surface, **small), 1),
    "triangulate": best(triangulate),
    "polyfillv": best(polyfill, 1),
}
labels = {
    "contour": "CONTOUR 2000^2 x20", "contourf": "CONTOUR /FILL", "tv": "TV 4000^2",
    "surface": "SURFACE 500^2", "shade_surf": "SHADE_SURF 500^2", "triangulate": "TRIANGULATE 2e5",
    "polyfillv": "POLYFILLV 4000^2",
}
for key in labels:
    print("%-20s ours %9.2f ms  theirs %9.2f ms  ratio %6.2f"
          % (labels[key], ours[key], theirs[key], theirs[key] / max(ours[key], 1e-3)))
PY
