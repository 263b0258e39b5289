#!/usr/bin/env bash
# I/O benchmarks: formatted text, raw binary and gzip units, each beside NumPy/Python doing the
# same work in the same run. One line per case and direction: our seconds, Python's seconds,
# Python / ours (above 1: we are faster). Best of RUNS runs each (default 5); file-system
# write-back makes single runs noisy.
#   text: PRINTF of 1e6 FLOAT values, one '(F12.4)' line each, then READF back
#         (np.savetxt / np.loadtxt with '%12.4f')
#   raw:  WRITEU / READU of 1e8 bytes (2.5e7 LONG values; ndarray.tofile / np.fromfile)
#   gzip: WRITEU / READU of 1e7 FLOAT values through a /COMPRESS unit (gzip module, level 6 as
#         zlib's default)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The arrays are made by doubling (no array makers needed): a holds 0, 1, 2, ... scaled. Each read
# makes the array it fills, as NumPy's reads allocate theirs.
declare -A setup=(
    [text]='a = [0.0] & n = 1.0
for k = 1, 20 do begin & a = [a, a + n] & n = n * 2 & endfor
a = a[0:999999] * 0.25 & b = a'
    [raw]='a = [0L] & n = 1L
for k = 1, 25 do begin & a = [a, a + n] & n = n * 2L & endfor
a = a[0:24999999] & b = a'
    [gzip]='a = [0.0] & n = 1.0
for k = 1, 24 do begin & a = [a, a + n] & n = n * 2 & endfor
a = a[0:9999999] * 0.25 & b = a'
)
declare -A ours=(
    [text_write]="openw, 1, 'tl_text.txt' & printf, 1, a, format='(F12.4)' & close, 1"
    [text_read]="b = fltarr(1000000) & openr, 1, 'tl_text.txt' & readf, 1, b & close, 1"
    [raw_write]="openw, 1, 'tl_raw.dat' & writeu, 1, a & close, 1"
    [raw_read]="b = lonarr(25000000) & openr, 1, 'tl_raw.dat' & readu, 1, b & close, 1"
    [gzip_write]="openw, 1, 'tl_values.gz', /compress & writeu, 1, a & close, 1"
    [gzip_read]="b = fltarr(10000000) & openr, 1, 'tl_values.gz', /compress & readu, 1, b & close, 1"
)
# Fast steps run several times in one script (and in one Python timing), so the start-up and
# data making that our times subtract do not drown them; times are per step.
declare -A repeat=([text_write]=1 [text_read]=3 [raw_write]=5 [raw_read]=10 [gzip_write]=1 [gzip_read]=5)
cat >theirs.py <<'EOF'
import gzip, sys, time
import numpy as np
case, phase, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
if case == "text":
    a = np.arange(1000000, dtype=np.float32) * np.float32(0.25)
elif case == "raw":
    a = np.arange(25000000, dtype=np.int32)
else:
    a = np.arange(10000000, dtype=np.float32) * np.float32(0.25)
start = time.perf_counter()
for _ in range(repeat):
    if case == "text" and phase == "write":
        np.savetxt("py_text.txt", a, fmt="%12.4f")
    elif case == "text":
        b = np.loadtxt("py_text.txt", dtype=np.float32)
    elif case == "raw" and phase == "write":
        a.tofile("py_raw.dat")
    elif case == "raw":
        b = np.fromfile("py_raw.dat", dtype=np.int32)
    elif phase == "write":
        with gzip.open("py_values.gz", "wb", compresslevel=6) as f:
            f.write(a.tobytes())
    else:
        with gzip.open("py_values.gz", "rb") as f:
            b = np.frombuffer(f.read(), dtype=np.float32)
print((time.perf_counter() - start) / repeat)
EOF

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" </dev/null >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
runs=${RUNS:-5}
best_of_runs() {
    local best="" t i
    for ((i = 0; i < runs; i++)); do
        t=$("$@")
        if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
    done
    echo "$best"
}
# Our time of one step: the script with the step less the script that only makes the data.
setup_seconds() {
    printf '%s\n' "${setup[$1]}" >"setup_$1.pro"
    best_of_runs seconds "$TL64" "setup_$1.pro"
}
ours_seconds() {
    local case=$1 step=$2 base=$3 r=${repeat[${case}_$step]} i
    {
        printf '%s\n' "${setup[$case]}"
        for ((i = 0; i < r; i++)); do printf '%s\n' "${ours[${case}_$step]}"; done
    } >"${case}_$step.pro"
    echo "($(best_of_runs seconds "$TL64" "${case}_$step.pro") - $base) / $r" | bc -l
}
theirs_seconds() { "$python" theirs.py "$1" "$2" "${repeat[${1}_$2]}"; }

printf '%-12s %10s %10s %8s\n' case tamrel numpy ratio
for case in text raw gzip; do
    base=$(setup_seconds "$case")
    for step in write read; do
        mine=$(ours_seconds "$case" "$step" "$base")
        theirs=$(best_of_runs theirs_seconds "$case" "$step")
        printf '%-12s %10.3f %10.3f %8.2f\n' "${case}_$step" "$mine" "$theirs" "$(echo "$theirs / $mine" | bc -l)"
    done
done
