#!/usr/bin/env bash
# Whole VUV programs (bench/lang/NAME.pro) beside CPython doing the same work (bench/lib: each
# side times its program's work inside itself, so neither start-up counts; the sides alternate,
# medians and cpython / ours: above 1, we are faster), the goal for the ratio beside the rows
# that have one; then the start-up of the whole process (bench/startup.sh).
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64

bench_table <<'PY'
import os
from harness import *

# The routines the programs call (BENCH_FIB, BENCH_KW, BENCH_COUNTER) are found in bench/lang.
path = "!path = '%s:' + !path" % os.path.join(os.environ["BENCH_ROOT"], "bench", "lang")
# Each CPython program's work runs inside a function, as real programs keep it (module-level
# names are dictionary look-ups and would make CPython slower than it is).
peers = {
    "loop_sum": ("", "s = 0.0\nfor i in range(20000000): s = s + i\nprint(s)", 3),
    "loop_sum64": ("", "s = 0.0\nfor i in range(20000000): s = s + i\nprint(s)", 3),
    "loop_if": ("", "s = 0.0\nfor i in range(10000000):\n    if i % 3 == 0: s = s + i * 0.5\nprint(s)", 2),
    "fib": ("def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)", "print(fib(27))", 1.5),
    "keywords": ("def kw(a=None, b=None, c=None):\n    x = a",
                 'for i in range(1000000): kw(a=i, b=2, c=3)\nprint("done")', 2),
    "elem_loop": ("", "a = [0.0] * 2000000\nfor i in range(2000000): a[i] = i * 0.5\n"
                      "s = 0.0\nfor i in range(2000000): s = s + a[i]\nprint(s)", None),
    # Our concatenation grows its block geometrically, so the like of x = [x, i] is an append.
    "concat_append": ("", "x = [0]\nfor i in range(1, 100001): x.append(i)\nprint(len(x))", None),
    "foreach_sum": ("", "a = list(range(1000000))\ns = 0.0\nfor v in a: s = s + v\nprint(s)", None),
    "method_call": ("class Counter:\n    def __init__(self): self.total = 0\n    def bump(self, d):\n"
                    "        self.total = self.total + d\n        return self.total",
                    "o = Counter()\nfor i in range(1000000): x = o.bump(1)\nprint(x)", 2),
    "member_path": ("class Record: pass",
                    "s = Record(); s.a = 0; s.b = [1, 2, 3]; s.c = Record(); s.c.d = 0\nt = 0\n"
                    "for i in range(1000000): t = t + s.b[1] + s.c.d\nprint(t)", 1.5),
}
run("program", "cpython", [statements(name, path, lang_program(name), setup, work,
                                      note="goal %g" % goal if goal else "")
                           for name, (setup, work, goal) in peers.items()], width=14)
PY

echo
RUNS=20 "$bench_root/bench/startup.sh"
