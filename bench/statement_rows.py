"""Whole statements timed inside their own programs: tl64 runs a .pro that times each statement
with SYSTIME(1) (best of RUNS, after one warm-up) and prints the seconds; NumPy times the same
work with perf_counter in this process. NumPy runs single-threaded (its element-wise operators
and reductions use one core); our rows say how many workers ran. Ratios are NumPy / ours
(above 1: we are faster).

Usage: statement_rows.py TL64 GROUP  (GROUP: expressions or reductions)."""
import os, subprocess, sys, tempfile, time
import numpy as np

tl64, group = sys.argv[1], sys.argv[2]
runs = int(os.environ.get("RUNS", "5"))

# name, setup (ours), statement (ours), repeat inside one timing, workers (0: all),
#       setup (NumPy, returns the namespace), statement (NumPy)
def float_ramp(n):
    return (np.arange(n, dtype=np.float64) / n).astype(np.float32)

rows = {
    "expressions": [
        ("b = a*2.0 + 1.0, 5e7", "a = findgen(50000000L) / 5e7", "b = a*2.0 + 1.0", 1, 0,
         lambda: {"a": float_ramp(50_000_000)}, lambda v: v["a"] * np.float32(2.0) + np.float32(1.0)),
        ("sqrt(a^2 + c^2)*0.5 + sin(a), 5e7", "a = findgen(50000000L) / 5e7 & c = a * 0.5",
         "b = sqrt(a^2 + c^2)*0.5 + sin(a)", 1, 0,
         lambda: {"a": float_ramp(50_000_000), "c": float_ramp(50_000_000) * np.float32(0.5)},
         lambda v: np.sqrt(v["a"] ** 2 + v["c"] ** 2) * np.float32(0.5) + np.sin(v["a"])),
        ("the same, 1e7, one worker", "a = findgen(10000000L) / 1e7 & c = a * 0.5",
         "b = sqrt(a^2 + c^2)*0.5 + sin(a)", 1, 1,
         lambda: {"a": float_ramp(10_000_000), "c": float_ramp(10_000_000) * np.float32(0.5)},
         lambda v: np.sqrt(v["a"] ** 2 + v["c"] ** 2) * np.float32(0.5) + np.sin(v["a"])),
        ("the same, 1e7, all workers", "a = findgen(10000000L) / 1e7 & c = a * 0.5",
         "b = sqrt(a^2 + c^2)*0.5 + sin(a)", 1, 0,
         lambda: {"a": float_ramp(10_000_000), "c": float_ramp(10_000_000) * np.float32(0.5)},
         lambda v: np.sqrt(v["a"] ** 2 + v["c"] ** 2) * np.float32(0.5) + np.sin(v["a"])),
        ("b = a + c, DOUBLE 32768, x10000, all workers", "a = dindgen(32768) & c = a + 1d", "b = a + c", 10000, 0,
         lambda: {"a": np.arange(32768, dtype=np.float64), "c": np.arange(32768, dtype=np.float64) + 1},
         lambda v: v["a"] + v["c"]),
        ("b = a + c, DOUBLE 32768, x10000, one worker", "a = dindgen(32768) & c = a + 1d", "b = a + c", 10000, 1,
         lambda: {"a": np.arange(32768, dtype=np.float64), "c": np.arange(32768, dtype=np.float64) + 1},
         lambda v: v["a"] + v["c"]),
    ],
    "reductions": [
        ("TOTAL(x, 1), 4000 x 4000, all workers", "x = randomu(1, 4000, 4000)", "y = total(x, 1)", 1, 0,
         lambda: {"x": np.random.default_rng(1).random((4000, 4000), dtype=np.float32)},
         lambda v: v["x"].sum(axis=1, dtype=np.float64).astype(np.float32)),
        ("TOTAL(x, 1), 4000 x 4000, one worker", "x = randomu(1, 4000, 4000)", "y = total(x, 1)", 1, 1,
         lambda: {"x": np.random.default_rng(1).random((4000, 4000), dtype=np.float32)},
         lambda v: v["x"].sum(axis=1, dtype=np.float64).astype(np.float32)),
        ("TOTAL(x, 2), 4000 x 4000, all workers", "x = randomu(1, 4000, 4000)", "y = total(x, 2)", 1, 0,
         lambda: {"x": np.random.default_rng(1).random((4000, 4000), dtype=np.float32)},
         lambda v: v["x"].sum(axis=0, dtype=np.float64).astype(np.float32)),
        ("TOTAL(x, 2), 4000 x 4000, one worker", "x = randomu(1, 4000, 4000)", "y = total(x, 2)", 1, 1,
         lambda: {"x": np.random.default_rng(1).random((4000, 4000), dtype=np.float32)},
         lambda v: v["x"].sum(axis=0, dtype=np.float64).astype(np.float32)),
        ("MEAN(x, DIMENSION=2), 4000 x 4000", "x = randomu(1, 4000, 4000)", "y = mean(x, dimension=2)", 1, 0,
         lambda: {"x": np.random.default_rng(1).random((4000, 4000), dtype=np.float32)},
         lambda v: v["x"].mean(axis=0, dtype=np.float64).astype(np.float32)),
        ("MAX(x, DIMENSION=2), 4000 x 4000", "x = randomu(1, 4000, 4000)", "y = max(x, dimension=2)", 1, 0,
         lambda: {"x": np.random.default_rng(1).random((4000, 4000), dtype=np.float32)},
         lambda v: v["x"].max(axis=0)),
    ],
}[group]

def ours(setup, statement, repeat, workers):
    lines = []
    if workers:
        lines.append("cpu, tpool_nthreads=%d" % workers)
    lines += [setup, statement, "best = 1d30"]
    # A batch file runs line by line: the timing loop is one line.
    inner = "for i = 1L, %d do %s" % (repeat, statement) if repeat > 1 else statement
    lines.append("for r = 1, %d do begin & t0 = systime(1) & %s & best = best < (systime(1) - t0) & endfor"
                 % (runs, inner))
    lines.append("print, format='(e14.6)', best / %d" % repeat)
    with tempfile.NamedTemporaryFile("w", suffix=".pro", delete=False) as f:
        f.write("\n".join(lines) + "\nexit\n")
        path = f.name
    try:
        out = subprocess.run([tl64, path], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=600).stdout
    finally:
        os.unlink(path)
    return float(out.strip().split()[-1])

def theirs(setup, statement, repeat):
    v = setup()
    statement(v)
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        for _ in range(repeat):
            b = statement(v)
        best = min(best, time.perf_counter() - start)
        del b
    return best / repeat

def shown(t):
    return f"{t * 1e3:>11.3f} ms" if t >= 1e-3 else f"{t * 1e6:>11.3f} us"

print(f"{'statement (FLOAT unless said)':<48}{'ours':>14}{'numpy 1 thread':>16}{'numpy/ours':>12}")
for name, setup, statement, repeat, workers, np_setup, np_statement in rows:
    mine = ours(setup, statement, repeat, workers)
    other = theirs(np_setup, np_statement, repeat)
    print(f"{name:<48}{shown(mine)}{shown(other):>16}{other / mine:>11.2f}x")
