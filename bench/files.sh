#!/usr/bin/env bash
# File and text-table benchmarks, each beside Python/NumPy doing the same work in the same run.
# One line per case: our seconds, the peer's seconds, peer / ours (above 1: we are faster).
# Best of RUNS runs each (default 3); our times have the interpreter's start-up taken off.
#   search_tree: FILE_SEARCH(root, '*.txt') over 100 directories x 1,000 files, half of them
#                .txt (sorted(glob.glob(root + '/**/*.txt', recursive=True)); os.walk + fnmatch)
#   search_glob: FILE_SEARCH('root/*/*.txt')                   (sorted(glob.glob(...)))
#   read_float:  READ_ASCII of a 100 MB table of 10 numeric columns, FLOAT fields
#                (numpy.loadtxt(f, dtype=numpy.float32); numpy.genfromtxt for reference, one run)
#   read_double: the same with a DOUBLE template                 (numpy.loadtxt(f))
#   file_lines:  FILE_LINES of that file       (counting b'\n' in blocks of 1 MiB)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
        -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$python" - <<'EOF_MAKE'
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

cat >theirs.py <<'EOF_PY'
import fnmatch, glob, os, sys, time
import numpy as np
case = sys.argv[1]
start = time.perf_counter()
if case == "search_tree":
    r = sorted(glob.glob("root/**/*.txt", recursive=True))
elif case == "search_tree_walk":
    r = sorted(os.path.join(d, f) for d, _, files in os.walk("root") for f in fnmatch.filter(files, "*.txt"))
elif case == "search_glob":
    r = sorted(glob.glob("root/*/*.txt"))
elif case == "read_float":
    r = np.loadtxt("table.txt", dtype=np.float32)
elif case == "read_float_genfromtxt":
    r = np.genfromtxt("table.txt", dtype=np.float32)
elif case == "read_double":
    r = np.loadtxt("table.txt")
elif case == "file_lines":
    n = 0
    with open("table.txt", "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                break
            n += b.count(b"\n")
print(time.perf_counter() - start)
EOF_PY

declare -A ours=(
    [search_tree]="r = file_search('root', '*.txt', count=n)"
    [search_glob]="r = file_search('root/*/*.txt', count=n)"
    [read_float]="s = read_ascii('table.txt', count=n)"
    [read_double]="t = {fieldcount: 10L, datastart: 0L, delimiter: 32b, commentsymbol: '', missingvalue: 0.0, fieldnames: 'c' + ['0','1','2','3','4','5','6','7','8','9'], fieldtypes: replicate(5, 10), fieldgroups: replicate(0, 10), fieldlocations: lonarr(10)} & s = read_ascii('table.txt', template=t, count=n)"
    [file_lines]="n = file_lines('table.txt')"
)

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" </dev/null >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
runs=${RUNS:-3}
best_of_runs() {
    local best="" t i
    for ((i = 0; i < runs; i++)); do
        t=$("$@")
        if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
    done
    echo "$best"
}
printf 'x = 0\n' >base.pro
base=$(best_of_runs seconds "$TL64" base.pro)
ours_seconds() {
    printf '%s\n' "${ours[$1]}" >"$1.pro"
    echo "$(best_of_runs seconds "$TL64" "$1.pro") - $base" | bc -l
}
theirs_seconds() { "$python" theirs.py "$1"; }
line() { printf '%-24s %10.3f %10.3f %8.2f\n' "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)"; }

printf '%-24s %10s %10s %8s\n' case tamrel peer ratio
for case in search_tree search_glob read_float read_double file_lines; do
    mine=$(ours_seconds "$case")
    line "$case" "$mine" "$(best_of_runs theirs_seconds "$case")"
    if [[ $case == search_tree ]]; then line search_tree_walk "$mine" "$(best_of_runs theirs_seconds search_tree_walk)"; fi
    if [[ $case == read_float ]]; then
        line read_float_genfromtxt "$mine" "$(RUNS=1 runs=1 theirs_seconds read_float_genfromtxt)"
    fi
done
