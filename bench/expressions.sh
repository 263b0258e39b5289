#!/usr/bin/env bash
# Whole statements through tl64 beside NumPy, single-threaded (its element-wise operators and
# reductions use one core), on 5e7-element FLOAT and DOUBLE arrays (bench/lib: each side times
# its steady statements inside its own program, the sides alternate, medians and numpy / ours:
# above 1, we are faster). Beside each row of the first table: the minor page faults of our
# first statement and of each one after it, and NumPy's per statement (a temporary that is
# faulted in again every statement shows here). A row whose routine is not there yet says so.
# The second table holds the statements of the speed goals, with one worker and with all; the
# third those of the slot functions, a conversion and integer arrays.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

bench_table <<'PY'
import os, subprocess
from harness import *

def faults(argv, text, suffix):
    """The minor page faults of one run of a program."""
    path = os.path.join(WORK, "tl_bench_faults" + suffix)
    with open(path, "w") as f:
        f.write(text)
    p = subprocess.Popen(argv + [path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, cwd=WORK)
    return os.wait4(p.pid, 0)[2].ru_minflt

def with_faults(case, setup, work, peer_setup, peer, later=4):
    """Notes the faults, counted once: ours first from the statement's run less the setup's,
    each later one (and NumPy's) from timings `later` steps apart."""
    timing = case.ours
    def ours():
        if not case.note:
            base = faults([TL64], setup + "\nexit\n", ".pro")
            first = faults([TL64], setup + "\n" + work + "\nexit\n", ".pro") - base
            step = [faults([TL64], tl_timing(setup, work, reps=r), ".pro") for r in (1, 1 + later)]
            theirs = [faults([PYTHON], py_timing(peer_setup, peer, reps=r), ".py") for r in (1, 1 + later)]
            case.note = "faults %d first, %.0f next, numpy %.0f" % (
                first, max(0, step[1] - step[0]) / later, max(0, theirs[1] - theirs[0]) / later)
        return ours_seconds(Case(case.name, timing, None))
    case.ours = ours
    return case

n = 50_000_000
makers = {"FLOAT": ("a = findgen(%d) / %d.0" % (n, n), "np.float32"),
          "DOUBLE": ("a = dindgen(%d) / %d.0d" % (n, n), "np.float64")}
forms = [("b = a*2.0 + 1.0", "b = a * two + one"),
         ("b = (a*a + a*a) / 2.0", "b = (a * a + a * a) / two"),
         ("b = (a gt 0.5) * a", "b = (a > half) * a"),
         ("b = a + a", "b = a + a"),
         ("b = sin(a)", "b = np.sin(a)")]
rows = []
for tname, (maker, dtype) in makers.items():
    # The scalars are of the array's type, as ours are in the statements above.
    data = ("import numpy as np\na = (np.arange(%d, dtype=np.float64) / %d).astype(%s)\n"
            "two, one, half = %s(2.0), %s(1.0), %s(0.5)" % (n, n, dtype, dtype, dtype, dtype))
    for text, peer in forms:
        rows.append(with_faults(statements("%-7s %s" % (tname, text), maker, text, data, peer),
                                maker, text, data, peer))
run("statement, 5e7 elements", "numpy 1 thread", rows, width=32)
print()

def ramp(name, n, scale=""):
    return "%s = (np.arange(%d, dtype=np.float64) / %d).astype(np.float32)%s" % (name, n, n, scale)

mixed = ("b = sqrt(a^2 + c^2)*0.5 + sin(a)", "b = np.sqrt(a ** 2 + c ** 2) * np.float32(0.5) + np.sin(a)")
def mixed_row(name, n, literal, workers):
    return statements(name, "a = findgen(%dL) / %s & c = a * 0.5" % (n, literal), mixed[0],
                      "import numpy as np\n%s\n%s" % (ramp("a", n), ramp("c", n, " * np.float32(0.5)")),
                      mixed[1], workers=workers)

small = ("a = dindgen(32768) & c = a + 1d", "import numpy as np\na = np.arange(32768, dtype=np.float64)\n"
         "c = np.arange(32768, dtype=np.float64) + 1")
run("statement (FLOAT unless said)", "numpy 1 thread", [
    statements("b = a*2.0 + 1.0, 5e7", "a = findgen(50000000L) / 5e7", "b = a*2.0 + 1.0",
               "import numpy as np\n" + ramp("a", 50_000_000), "b = a * np.float32(2.0) + np.float32(1.0)"),
    mixed_row("sqrt(a^2 + c^2)*0.5 + sin(a), 5e7", 50_000_000, "5e7", 0),
    mixed_row("the same, 1e7, one worker", 10_000_000, "1e7", 1),
    mixed_row("the same, 1e7, all workers", 10_000_000, "1e7", 0),
    statements("b = sin(a), 1e7, one worker", "a = findgen(10000000L) / 1e6", "b = sin(a)",
               "import numpy as np\n" + ramp("a", 10_000_000, " * np.float32(10)"), "b = np.sin(a)", workers=1),
    statements("b = cos(a), 1e7, one worker", "a = findgen(10000000L) / 1e6", "b = cos(a)",
               "import numpy as np\n" + ramp("a", 10_000_000, " * np.float32(10)"), "b = np.cos(a)", workers=1),
    statements("b = a + c, DOUBLE 32768, x10000, all workers", small[0], "b = a + c", small[1], "b = a + c",
               repeat=10000),
    statements("b = a + c, DOUBLE 32768, x10000, one worker", small[0], "b = a + c", small[1], "b = a + c",
               repeat=10000, workers=1),
], width=48)
print()

# Statements of the element function slots, a conversion and integer arrays, 1e7 elements.
m = 10_000_000
slots = ("a = findgen(%dL) / 1e7 & c = a * 0.5" % m,
         "import numpy as np\n%s\n%s" % (ramp("a", m), ramp("c", m, " * np.float32(0.5)")))
longs = ("i = lindgen(%dL) - 5000000L & j = reverse(i)" % m,
         "import numpy as np\ni = np.arange(%d, dtype=np.int32) - 5000000\nj = i[::-1].copy()" % m)
families = [("b = tanh(a)*0.5 + acos(c)", slots, "b = np.tanh(a) * np.float32(0.5) + np.arccos(c)"),
            ("b = float(i)*0.5 + 1", longs, "b = i.astype(np.float32) * np.float32(0.5) + np.float32(1)"),
            ("b = i*3 + j", longs, "b = i * np.int32(3) + j")]
rows = []
for text, (setup, peer_setup), peer in families:
    for label, workers in (("one worker", 1), ("all workers", 0)):
        rows.append(statements("%s, 1e7, %s" % (text, label), setup, text, peer_setup, peer, workers=workers))
run("statement (LONG i, j; FLOAT a, c)", "numpy 1 thread", rows, width=48)
PY
