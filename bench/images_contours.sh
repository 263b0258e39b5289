#!/usr/bin/env bash
# Images, contours, surfaces, triangulation and polygon fill on the Z device beside matplotlib
# (Agg, fig.canvas.draw()) and scipy (bench/lib: each side times itself, the sides alternate,
# medians and theirs / ours: above 1, we are faster).
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 tl_fonts
bench_need numpy matplotlib scipy
unset DISPLAY

bench_table <<'PY'
from harness import *

py = """import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
def dist(n):
    i = np.minimum(np.arange(n), n - np.arange(n)).astype(np.float32)
    return np.sqrt(i[None, :] ** 2 + i[:, None] ** 2)
def drawn(body, **figure):
    fig = plt.figure(**figure)
    body(fig)
    fig.canvas.draw()
    plt.close(fig)
small = dict(figsize=(6.4, 5.12), dpi=100)
"""
z2000 = py + "z2000 = dist(2000)"
# Every cell, as ours draws them (mplot3d would otherwise sample 50 x 50).
z500 = py + "z500 = dist(500)\nX5, Y5 = np.meshgrid(np.arange(500), np.arange(500))"
points = py + """import matplotlib.tri as mtri
from scipy.spatial import ConvexHull
rng = np.random.default_rng(1)
px, py = rng.random(200000), rng.random(200000)"""
circle = py + """from matplotlib.path import Path
t = np.arange(1000) * 2 * np.pi / 1000
circle = Path(np.column_stack([2000 + 1900 * np.cos(t), 2000 + 1900 * np.sin(t)]))
gx, gy = np.meshgrid(np.arange(4000), np.arange(4000))
grid = np.column_stack([gx.ravel(), gy.ravel()])"""
run("case", "theirs", [
    statements("CONTOUR 2000^2 x20", "set_plot, 'z' & z = dist(2000)", "contour, z, nlevels=20", z2000,
               "drawn(lambda fig: fig.add_subplot().contour(z2000, 20), **small)"),
    statements("CONTOUR /FILL", "set_plot, 'z' & z = dist(2000)", "contour, z, nlevels=20, /fill", z2000,
               "drawn(lambda fig: fig.add_subplot().contourf(z2000, 20), **small)"),
    statements("TV 4000^2", "set_plot, 'z' & device, set_resolution=[4000, 4000] & img = byte(dist(4000))", "tv, img",
               py + "img = dist(4000).astype(np.uint8)",
               "drawn(lambda fig: fig.figimage(img, cmap='gray'), figsize=(40, 40), dpi=100)"),
    statements("SURFACE 500^2", "set_plot, 'z' & z = dist(500)", "surface, z", z500,
               "drawn(lambda fig: fig.add_subplot(projection='3d').plot_wireframe(X5, Y5, z500, rcount=500, ccount=500), **small)"),
    statements("SHADE_SURF 500^2", "set_plot, 'z' & z = dist(500)", "shade_surf, z", z500,
               "drawn(lambda fig: fig.add_subplot(projection='3d').plot_surface(X5, Y5, z500, rcount=500, ccount=500), **small)"),
    statements("TRIANGULATE 2e5", "x = randomu(1, 200000) & y = randomu(2, 200000)", "triangulate, x, y, tr, b, connectivity=c",
               points, "tri = mtri.Triangulation(px, py)\ntri.edges, tri.neighbors\nConvexHull(np.column_stack([px, py]))"),
    statements("POLYFILLV 4000^2", "t = findgen(1000) * 2 * !pi / 1000 & px = 2000 + 1900 * cos(t) & py = 2000 + 1900 * sin(t)",
               "v = polyfillv(px, py, 4000, 4000)", circle, "circle.contains_points(grid)"),
], width=20)
PY
