#!/usr/bin/env bash
# Start-up of the whole process: `tl64 -e "x = 1"` beside `python3 -c "x = 1"`, each run RUNS
# times (default 20), the two taking turns; the medians, python3 / ours (above 1: we start
# faster) and the shared libraries the plain session maps. Goal: ratio >= 1.5 and at most 15 ms
# on a quiet machine.
# TL64=path/to/tl64 measures that interpreter instead of the Release tree (build-bench).
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
libraries=$(LD_DEBUG=libs "$TL64" -e "x = 1" 2>&1 >/dev/null | grep -c 'calling init' || true)
RUNS=${RUNS:-20} LIBRARIES=$libraries "$bench_python" - "$TL64" "$bench_python" <<'PY'
import os, statistics, subprocess, sys, time

tl64, python = sys.argv[1], sys.argv[2]
runs = int(os.environ["RUNS"])
programs = {"tl64": [tl64, "-e", "x = 1"], "python3": [python, "-c", "x = 1"]}
times = {name: [] for name in programs}


def once(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


for argv in programs.values():  # warm the page cache
    once(argv)
for _ in range(runs):
    for name, argv in programs.items():
        times[name].append(once(argv))
ours = statistics.median(times["tl64"])
theirs = statistics.median(times["python3"])
print("%-40s %12s %12s %10s" % ("start-up, median of %d" % runs, "ours", "python3", "ratio"))
print("%-40s %9.1f ms %9.1f ms %10.2f" % ('tl64 -e "x = 1"', ours * 1e3, theirs * 1e3, theirs / ours))
print("shared libraries mapped by tl64: %s" % os.environ["LIBRARIES"])
PY
