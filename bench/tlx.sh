#!/usr/bin/env bash
# The extension library beside CPython's C API: 1e7 DOUBLE set/get pairs, 1e7 additions of two
# DOUBLE scalars and 1e6 function calls of N_ELEMENTS (len of a list on the peer's side). Builds
# libtamrelx beside tl64 (a Release tree in build-bench/ unless TL64 names one) and both small
# programs, each timing its own loops (bench/lib: the sides alternate, medians and cpython / ours:
# above 1, we are faster).
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
if ! command -v python3-config >/dev/null; then
    echo "python3-config is missing: apt-get install python3-dev" >&2
    exit 1
fi
bench_tl64 tamrelx
build=$(cd "$(dirname "$TL64")/.." && pwd)
[[ -f $build/lib/libtamrelx.so ]] || cmake --build "$build" --target tamrelx >/dev/null
g++ -std=c++20 -O2 -ffp-contract=off -I"$bench_root/engine" -I"$bench_root/extension" -I"$build/include" \
    "$bench_root/bench/tlx/ours.cpp" -L"$build/lib" -ltamrelx -ltamrel -Wl,-rpath,"$build/lib" -o "$bench_work/ours"
# shellcheck disable=SC2046
gcc -O2 $(python3-config --includes) "$bench_root/bench/tlx/cpython.c" $(python3-config --ldflags --embed) \
    -o "$bench_work/cpython"
export TL_DIR=$build HOME=$bench_work

bench_table <<'PY'
import os, subprocess
from harness import *

counts = ["10000000", "10000000", "1000000"]
def case(name):
    """Both programs time each loop and print `name seconds` lines; a row takes its own line."""
    pick = "\"$@\" 2>/dev/null | awk -v n=%s '$1 == n {print $2}'" % name
    def ours():
        done = subprocess.run(["sh", "-c", pick, "sh", os.path.join(WORK, "ours")] + counts, capture_output=True,
                              text=True, cwd=WORK)
        return float(done.stdout.split()[-1])
    return Case(name, ours, ["sh", "-c", pick, "sh", os.path.join(WORK, "cpython")] + counts)
run("case", "cpython", [case(name) for name in ("set_get", "op_add", "call")], width=10)
PY
