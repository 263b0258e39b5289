#!/usr/bin/env bash
# Built-in calls given literal arguments, beside CPython doing the same work (bench/lib: each side
# times itself, the sides alternate, medians and peer / ours: above 1, we are faster):
#   k = strpos(s, 'b,c')                  s.find('b,c')
#   k = strtrim(' ab ', 2)                ' ab '.strip()
#   k = sqrt(2.0)                         math.sqrt(2.0)
#   k = string(x, format='(F8.3)')        '%8.3f' % x
# Before the timings, the callgrind instructions of one call with its statement in the loop:
# (instructions of 2N calls - instructions of N calls) / N. TL64_BEFORE=path/to/other/tl64 prints
# that interpreter's counts beside (a build of an earlier commit, say) and the change.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64

bench_table <<'PY'
import os
import subprocess
from harness import *

# Name, setup and loop body of ours, setup and body of CPython's.
LOOPS = [
    ("strpos", "s = 'a,b,c,d'", "k = strpos(s, 'b,c')", "s = 'a,b,c,d'", "k = s.find('b,c')"),
    ("strtrim", "", "k = strtrim(' ab ', 2)", "", "k = ' ab '.strip()"),
    ("sqrt", "", "k = sqrt(2.0)", "import math", "k = math.sqrt(2.0)"),
    ("string_format", "x = 3.14159", "k = string(x, format='(F8.3)')", "x = 3.14159", "k = '%8.3f' % x"),
]
CALLS = 20000


def instructions(tl64, setup, body, n):
    """Callgrind's instruction count of a run that makes the call n times."""
    path = os.path.join(WORK, "tl_literal_%d.pro" % n)
    with open(path, "w") as f:
        f.write("\n".join(l for l in [setup, "for tl_i = 1L, %d do %s" % (n, body), "exit"] if l) + "\n")
    out = os.path.join(WORK, "callgrind.out")
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, tl64, path],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, cwd=WORK, timeout=3600)
    for line in open(out):
        if line.startswith("summary:") or line.startswith("totals:"):
            return int(line.split()[1])
    raise RuntimeError(done.stderr[-500:])


def per_call(tl64, setup, body):
    return (instructions(tl64, setup, body, 2 * CALLS) - instructions(tl64, setup, body, CALLS)) / CALLS


before = os.environ.get("TL64_BEFORE", "")
if subprocess.run(["which", "valgrind"], capture_output=True).returncode != 0:
    print("callgrind counts skipped: valgrind is missing (apt-get install valgrind)")
else:
    if before:
        print("%-40s %12s %12s %10s" % ("instructions per call", "before", "ours", "change"))
    else:
        print("%-40s %12s" % ("instructions per call", "ours"))
    for name, setup, body, _, _ in LOOPS:
        if ONLY and name not in ONLY:
            continue
        ours = per_call(TL64, setup, body)
        if before:
            then = per_call(before, setup, body)
            print("%-40s %12.0f %12.0f %+9.1f%%" % (body, then, ours, 100.0 * (ours - then) / then), flush=True)
        else:
            print("%-40s %12.0f" % (body, ours), flush=True)
    print()

run("built-in calls given literals (one call)", "python", [
    statements(name, setup, body, peer_setup, peer, repeat=200000)
    for name, setup, body, peer_setup, peer in LOOPS
])
PY
