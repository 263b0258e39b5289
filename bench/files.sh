#!/usr/bin/env bash
# File and text-table benchmarks beside Python/NumPy doing the same work (bench/lib: each side
# times itself, the sides alternate, medians and peer / ours: above 1, we are faster).
#   search_tree: FILE_SEARCH(root, '*.txt') over 100 directories x 1,000 files, half of them
#                .txt (sorted(glob.glob(root + '/**/*.txt', recursive=True)); os.walk + fnmatch)
#   search_glob: FILE_SEARCH('root/*/*.txt')                   (sorted(glob.glob(...)))
#   read_float:  READ_ASCII of a 100 MB table of 10 numeric columns, FLOAT fields
#                (numpy.loadtxt(f, dtype=numpy.float32); numpy.genfromtxt for reference)
#   read_double: the same with a DOUBLE template                 (numpy.loadtxt(f))
#   file_lines:  FILE_LINES of that file       (counting b'\n' in blocks of 1 MiB)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy
cd "$bench_work"

"$bench_python" - <<'EOF_MAKE'
import os
import numpy as np
for d in range(100):
    path = "root/d%03d" % d
    os.makedirs(path)
    for f in range(1000):
        open("%s/f%04d.%s" % (path, f, "txt" if f % 2 == 0 else "dat"), "w").close()
rng = np.random.default_rng(1)
rows = 950000
with open("table.txt", "w") as out:
    for start in range(0, rows, 50000):
        block = rng.uniform(-1000, 1000, size=(50000, 10))
        out.write("\n".join(" ".join("%.6f" % v for v in row) for row in block))
        out.write("\n")
EOF_MAKE

bench_table <<'PY'
from harness import *

tree = "r = file_search('root', '*.txt', count=n)"
read_float = "s = read_ascii('table.txt', count=n)"
template = ("t = {fieldcount: 10L, datastart: 0L, delimiter: 32b, commentsymbol: '', missingvalue: 0.0, "
            "fieldnames: 'c' + ['0','1','2','3','4','5','6','7','8','9'], fieldtypes: replicate(5, 10), "
            "fieldgroups: replicate(0, 10), fieldlocations: lonarr(10)}")
py = "import fnmatch, glob, os\nimport numpy as np"
lines = """n = 0
with open("table.txt", "rb") as f:
    while True:
        b = f.read(1 << 20)
        if not b:
            break
        n += b.count(b"\\n")"""
run("case", "peer", [
    statements("search_tree", "", tree, py, "r = sorted(glob.glob('root/**/*.txt', recursive=True))"),
    statements("search_tree_walk", "", tree, py,
               "r = sorted(os.path.join(d, f) for d, _, files in os.walk('root') for f in fnmatch.filter(files, '*.txt'))"),
    statements("search_glob", "", "r = file_search('root/*/*.txt', count=n)", py, "r = sorted(glob.glob('root/*/*.txt'))"),
    statements("read_float", "", read_float, py, "r = np.loadtxt('table.txt', dtype=np.float32)"),
    statements("read_float_genfromtxt", "", read_float, py, "r = np.genfromtxt('table.txt', dtype=np.float32)"),
    statements("read_double", template, "s = read_ascii('table.txt', template=t, count=n)", py,
               "r = np.loadtxt('table.txt')"),
    statements("file_lines", "", "n = file_lines('table.txt')", py, lines),
], width=24)
PY
