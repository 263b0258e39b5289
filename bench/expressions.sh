#!/usr/bin/env bash
# Whole statements through tl64 beside NumPy in the same run, on 5e7-element FLOAT and DOUBLE
# arrays. Per statement: our steady time (statements 2..N), NumPy's, NumPy / ours (above 1: we
# are faster), and the minor page faults of the first statement and of each one after it (a
# temporary that is faulted in again every statement shows here).
# Statements whose routines are not there yet (SIN) are left out.
# TL64=path/to/tl64 uses that interpreter instead of building the release tree; REPEAT=N (default 6)
# statements per measured script; RUNS=N (default 3) best of.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "NumPy is missing: apt-get install python3-numpy" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

TL64=$(realpath "$TL64") WORK=$work REPEAT=${REPEAT:-6} RUNS=${RUNS:-3} "$python" - <<'PY'
import os, resource, subprocess, sys, time
import numpy as np

tl64, work = os.environ["TL64"], os.environ["WORK"]
repeat, runs = int(os.environ["REPEAT"]), int(os.environ["RUNS"])
n = 50_000_000
statements = [
    ("b = a*2.0 + 1.0", lambda a, two, one, half: a * two + one),
    ("b = (a*a + a*a) / 2.0", lambda a, two, one, half: (a * a + a * a) / two),
    ("b = (a gt 0.5) * a", lambda a, two, one, half: (a > half) * a),
    ("b = a + a", lambda a, two, one, half: a + a),
    ("b = sin(a)", lambda a, two, one, half: np.sin(a)),
]
makers = {"FLOAT": ("a = findgen(%d) / %d.0" % (n, n), np.float32),
          "DOUBLE": ("a = dindgen(%d) / %d.0d" % (n, n), np.float64)}

def run(lines):
    """Wall seconds and minor faults of one tl64 run of the script made of `lines`."""
    path = os.path.join(work, "s.pro")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    start = time.perf_counter()
    p = subprocess.Popen([tl64, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, cwd=work)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    return time.perf_counter() - start, usage.ru_minflt, out.decode(errors="replace")

def best(lines):
    results = [run(lines) for _ in range(runs)]
    return min(r[0] for r in results), min(r[1] for r in results), results[0][2]

def theirs(fn, dtype):
    i = np.arange(n, dtype=np.float64) / n
    a = i.astype(dtype)
    two, one, half = dtype(2.0), dtype(1.0), dtype(0.5)
    fn(a, two, one, half)
    times = []
    before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(repeat):
        start = time.perf_counter()
        b = fn(a, two, one, half)
        times.append(time.perf_counter() - start)
        del b
    faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before) / repeat
    return min(times), faults

print("%-7s %-24s %10s %10s %7s %12s %12s %12s" %
      ("type", "statement", "tamrel ms", "numpy ms", "ratio", "faults 1st", "faults next", "numpy faults"))
for tname, (maker, dtype) in makers.items():
    base_t, base_f, _ = best([maker])
    for text, fn in statements:
        _, _, probe = run(["a = %s(4) + 0.5" % ("fltarr" if tname == "FLOAT" else "dblarr"), text])
        if "% Error" in probe:
            print("%-7s %-24s %s" % (tname, text, "not available yet"))
            continue
        t1, f1, _ = best([maker, text])
        tn, fn_, _ = best([maker] + [text] * repeat)
        ours = (tn - t1) / (repeat - 1)
        first = f1 - base_f
        later = max(0.0, (fn_ - f1) / (repeat - 1))
        np_t, np_f = theirs(fn, dtype)
        print("%-7s %-24s %10.1f %10.1f %7.2f %12d %12.0f %12.0f" %
              (tname, text, ours * 1e3, np_t * 1e3, np_t / ours if ours > 0 else float("inf"),
               first, later, np_f))
PY

# The statements of the speed goals, each timed inside its own program (SYSTIME in the script,
# perf_counter beside NumPy), with one worker and with all.
echo
"$python" "$root/bench/statement_rows.py" "$TL64" expressions
