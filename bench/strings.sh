#!/usr/bin/env bash
# String benchmarks beside Python/NumPy doing the same work in the same run. One line per case:
# our seconds, Python's seconds, Python / ours (above 1: we are faster). Best of RUNS runs each
# (default 3).
#   10^6 texts 'key<i>=val': STRPOS, STRMID, STRSPLIT with EXTRACT, STREGEX with SUBEXPR and
#   EXTRACT, STREGEX with BOOLEAN (list comprehensions, str.split and a compiled re pattern)
#   STRING of 10^7 FLOAT (ndarray.astype(str)), STRING with FORMAT='(F12.4)' (np.char.mod) and
#   STRING(/PRINT) of 10^5 FLOAT (np.array2string with no summarising)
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

texts="s = 'key' + strtrim(lindgen(1000000L), 2) + '=val'"
declare -A setup=(
    [strpos]=$texts [strmid]=$texts [strsplit]=$texts [stregex_subexpr]=$texts [stregex_boolean]=$texts
    [string_default]='a = findgen(10000000L) * 0.25'
    [string_format]='a = findgen(10000000L) * 0.25'
    [string_print]='a = findgen(100000L) * 0.25'
)
declare -A ours=(
    [strpos]="r = strpos(s, '=')"
    [strmid]='r = strmid(s, 3, 4)'
    [strsplit]="r = strsplit(s, '=', /extract)"
    [stregex_subexpr]="r = stregex(s, '(.*)=(.*)', /subexpr, /extract)"
    [stregex_boolean]="r = stregex(s, '=v', /boolean)"
    [string_default]='r = string(a)'
    [string_format]="r = string(a, format='(F12.4)')"
    [string_print]='r = string(a, /print)'
)
# Fast steps run several times in one script (and in one Python timing), so that the start-up
# and data making our times subtract do not drown them; times are per step.
declare -A repeat=([strpos]=10 [strmid]=10 [strsplit]=1 [stregex_subexpr]=2 [stregex_boolean]=4
    [string_default]=1 [string_format]=1 [string_print]=3)
cat >theirs.py <<'PY'
import re, sys, time
import numpy as np
case, repeat = sys.argv[1], int(sys.argv[2])
if case.startswith("str") and not case.startswith("string"):
    s = ['key%d=val' % i for i in range(1000000)]
elif case == "string_print":
    a = np.arange(100000, dtype=np.float32) * np.float32(0.25)
else:
    a = np.arange(10000000, dtype=np.float32) * np.float32(0.25)
pair = re.compile(r'(.*)=(.*)')
eqv = re.compile(r'=v')
start = time.perf_counter()
for _ in range(repeat):
    if case == "strpos":
        r = [x.find('=') for x in s]
    elif case == "strmid":
        r = [x[3:7] for x in s]
    elif case == "strsplit":
        r = [x.split('=') for x in s]
    elif case == "stregex_subexpr":
        r = [pair.match(x).groups() for x in s]
    elif case == "stregex_boolean":
        r = [eqv.search(x) is not None for x in s]
    elif case == "string_default":
        r = a.astype(str)
    elif case == "string_format":
        r = np.char.mod('%12.4f', a)
    else:
        r = np.array2string(a, threshold=a.size)
print((time.perf_counter() - start) / repeat)
PY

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
printf '%-16s %10s %10s %8s\n' case tamrel python ratio
for case in strpos strmid strsplit stregex_subexpr stregex_boolean string_default string_format string_print; do
    printf '%s\n' "${setup[$case]}" >"setup_$case.pro"
    r=${repeat[$case]}
    {
        printf '%s\n' "${setup[$case]}"
        for ((i = 0; i < r; i++)); do printf '%s\n' "${ours[$case]}"; done
    } >"$case.pro"
    base=$(best_of_runs seconds "$TL64" "setup_$case.pro")
    mine=$(echo "($(best_of_runs seconds "$TL64" "$case.pro") - $base) / $r" | bc -l)
    theirs=$(best_of_runs "$python" theirs.py "$case" "$r")
    printf '%-16s %10.3f %10.3f %8.2f\n' "$case" "$mine" "$theirs" "$(echo "$theirs / $mine" | bc -l)"
done
