#!/usr/bin/env bash
# System-routine benchmarks, each beside CPython/NumPy doing the same work in the same run. One
# line per case: our seconds, Python's seconds, Python / ours (above 1: we are faster). Best of
# RUNS runs each (default 3).
#   json_parse_file:  JSON_PARSE of a ~50 MB document of records read from its file (json.load)
#   json_parse_text:  the same document given as text (json.loads)
#   json_serialize:   JSON_SERIALIZE of the parsed document (json.dumps)
#   sort_double/long: the Sort method on 1e7 DOUBLE / LONG values made by NumPy (np.sort)
#   uniq_double/long: the Uniq method on the same values (np.unique)
#   spawn_true:       SPAWN, 'true' 1000 times (subprocess.run('true', shell=True))
#   spawn_capture:    SPAWN, 'echo a', out 1000 times (subprocess.run with capture_output=True)
#   call_external:    CALL_EXTERNAL of int32_t add(int32_t, int32_t) by value 1e6 times in a FOR
#                     loop (ctypes with argtypes and restype set)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree; CASES="..." runs
# only the cases named.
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

# The data: records with mixed values and nested lists, and 1e7 numbers in raw binary.
"$python" - <<'EOF'
import json, random
import numpy as np
random.seed(1)
records = []
size = 0
while size < 50_000_000:
    r = {"id": len(records), "name": "item%d" % len(records), "price": random.random() * 100,
         "ok": random.random() < 0.5, "none": None, "tags": ["a", "bb", "ccc"][: random.randint(0, 3)],
         "point": [random.randint(-1000, 1000), random.random()], "nested": {"k": len(records) % 7}}
    records.append(r)
    size += len(json.dumps(r)) + 2
with open("records.json", "w") as f:
    json.dump(records, f, separators=(",", ":"))
rng = np.random.default_rng(2)
rng.standard_normal(10_000_000).tofile("doubles.dat")
rng.integers(-1_000_000, 1_000_000, 10_000_000, dtype=np.int32).tofile("longs.dat")
EOF
printf '#include <stdint.h>\nint32_t add(int32_t a, int32_t b) { return a + b; }\n' >add.c
cc -O2 -shared -fPIC add.c -o libadd.so

declare -A setup=(
    [json_parse_file]="x = 0"
    [json_parse_text]="openr, 1, 'records.json' & t = '' & readf, 1, t, format='(A)' & close, 1"
    [json_serialize]="h = json_parse('records.json')"
    [sort_double]="a = dblarr(10000000) & openr, 1, 'doubles.dat' & readu, 1, a & close, 1"
    [sort_long]="a = lonarr(10000000) & openr, 1, 'longs.dat' & readu, 1, a & close, 1"
    [spawn_true]="x = 0"
    [spawn_capture]="x = 0"
    [call_external]="lib = '$work/libadd.so' & x = CALL_EXTERNAL(lib, 'add', 1L, 2L, /ALL_VALUE, /AUTO_GLUE)"
)
setup[uniq_double]=${setup[sort_double]}
setup[uniq_long]=${setup[sort_long]}
declare -A ours=(
    [json_parse_file]="h = json_parse('records.json')"
    [json_parse_text]="h = json_parse(t)"
    [json_serialize]="s = json_serialize(h)"
    [sort_double]="s = a.Sort()"
    [sort_long]="s = a.Sort()"
    [uniq_double]="u = a.Uniq()"
    [uniq_long]="u = a.Uniq()"
    [spawn_true]="FOR i = 0, 999 DO SPAWN, 'true'"
    [spawn_capture]="FOR i = 0, 999 DO SPAWN, 'echo a', out"
    [call_external]="FOR i = 0L, 999999L DO x = CALL_EXTERNAL(lib, 'add', i, 2L, /ALL_VALUE, /AUTO_GLUE)"
)
cat >theirs.py <<'EOF'
import ctypes, json, subprocess, sys, time
import numpy as np
case = sys.argv[1]
if case == "call_external":
    add = ctypes.CDLL("./libadd.so").add
    add.argtypes = [ctypes.c_int32, ctypes.c_int32]
    add.restype = ctypes.c_int32
if case == "json_parse_text":
    t = open("records.json").read()
elif case == "json_serialize":
    h = json.load(open("records.json"))
elif case.endswith("double"):
    a = np.fromfile("doubles.dat", dtype=np.float64)
elif case.endswith("long"):
    a = np.fromfile("longs.dat", dtype=np.int32)
start = time.perf_counter()
if case == "spawn_true":
    for i in range(1000):
        subprocess.run("true", shell=True)
elif case == "spawn_capture":
    for i in range(1000):
        out = subprocess.run("echo a", shell=True, capture_output=True).stdout
elif case == "call_external":
    for i in range(1_000_000):
        x = add(i, 2)
elif case == "json_parse_file":
    with open("records.json") as f:
        h = json.load(f)
elif case == "json_parse_text":
    h = json.loads(t)
elif case == "json_serialize":
    s = json.dumps(h)
elif case.startswith("sort"):
    s = np.sort(a)
else:
    u = np.unique(a)
print(time.perf_counter() - start)
EOF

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
# Our time of a step: the script with the step less the script that only makes its input.
ours_seconds() {
    printf '%s\n' "${setup[$1]}" >"setup_$1.pro"
    printf '%s\n%s\n' "${setup[$1]}" "${ours[$1]}" >"step_$1.pro"
    local base mine
    base=$(best_of_runs seconds "$TL64" "setup_$1.pro")
    mine=$(best_of_runs seconds "$TL64" "step_$1.pro")
    echo "$mine - $base" | bc -l
}
theirs_seconds() { "$python" theirs.py "$1"; }

printf '%-16s %10s %10s %8s\n' case tamrel python ratio
for case in ${CASES:-json_parse_file json_parse_text json_serialize sort_double sort_long uniq_double uniq_long spawn_true spawn_capture call_external}; do
    mine=$(ours_seconds "$case")
    theirs=$(best_of_runs theirs_seconds "$case")
    printf '%-16s %10.3f %10.3f %8.2f\n' "$case" "$mine" "$theirs" "$(echo "$theirs / $mine" | bc -l)"
done
