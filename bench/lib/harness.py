"""The benchmark harness: each side times its own work inside its own program, the two sides
run in turn (ours, the peer, ours, the peer, ...) so that a change in the machine's load falls
on both, and each case prints the median of its rounds and the median ratio; the table ends
with the median ratio over its cases. Ratios are peer / ours: above 1, we are faster.

A script keeps only its workload table:

    from harness import *
    run("strings", "python", [
        statements("strpos", ours_setup="s = 'key' + strtrim(lindgen(1000000L), 2)",
                   ours="r = strpos(s, '=')",
                   peer_setup="s = ['key%d' % i for i in range(1000000)]",
                   peer="r = [x.find('=') for x in s]", repeat=10),
    ])

Environment: TL64 (set by bench.sh), RUNS rounds per case (default 3), REPS timed repetitions
inside each program after one warm-up (default 3; the best counts), CASES the names to run
(blank-separated, comma-separated for names with blanks, or |-separated for names with commas;
default all)."""
import os
import statistics
import subprocess
import sys
import tempfile
import textwrap

TL64 = os.environ.get("TL64", "tl64")
PYTHON = sys.executable or "/usr/bin/python3"
ROUNDS = int(os.environ.get("RUNS", "3"))
REPS = int(os.environ.get("REPS", "3"))
_cases = os.environ.get("CASES", "")
_mark = "|" if "|" in _cases else "," if "," in _cases else None
ONLY = [c.strip() for c in _cases.split(_mark) if c.strip()] if _mark else _cases.split()
WORK = os.environ.get("BENCH_WORK") or tempfile.mkdtemp()


class Case:
    """One row: `ours` is the text of a tl64 batch file, or a function giving our seconds (a
    benchmark driver's run); `peer` the text of a Python program, or an argument list to run as
    it is. Each program prints its seconds per step as its last line."""

    def __init__(self, name, ours, peer, note="", needs=""):
        self.name, self.ours, self.peer, self.note, self.needs = name, ours, peer, note, needs


def tl_timing(setup, work, repeat=1, workers=0, reps=None, before=""):
    """A batch file that runs `setup`, `work` once to warm up, then times `work` (repeated
    `repeat` times per timing) `reps` times with SYSTIME and prints the best per step; `before`
    runs ahead of each timing, outside the clock (a fresh copy, a file removed). A batch file
    runs line by line, so the timing loop is one line; `work` may join statements with &."""
    reps = reps or REPS
    lines = ["cpu, tpool_nthreads=%d" % workers] if workers else []
    lines += setup.splitlines() if setup else []
    ahead = before + " & " if before else ""
    lines += [ahead + work, "tl_bench_best = 1d30"]
    inner = "for tl_bench_i = 1L, %d do begin & %s & endfor" % (repeat, work) if repeat > 1 else work
    lines.append("for tl_bench_r = 1, %d do begin & %stl_bench_t0 = systime(1) & %s & "
                 "tl_bench_best = tl_bench_best < (systime(1) - tl_bench_t0) & endfor" % (reps, ahead, inner))
    lines += ["print, format='(e16.8)', tl_bench_best / %d" % repeat, "exit"]
    return "\n".join(lines) + "\n"


def py_timing(setup, work, repeat=1, reps=None, before=""):
    """A Python program that runs `setup`, `work` once to warm up, then times `work` the same
    way with perf_counter and prints the best per step; `before` as in tl_timing."""
    reps = reps or REPS
    return "\n".join([
        "import time",
        setup or "",
        "def tl_bench_before():",
        textwrap.indent(before or "pass", "    "),
        "def tl_bench_work():",
        textwrap.indent(work, "    "),
        "tl_bench_before()",
        "tl_bench_work()",
        "tl_bench_best = float('inf')",
        "for _ in range(%d):" % reps,
        "    tl_bench_before()",
        "    tl_bench_t0 = time.perf_counter()",
        "    for _ in range(%d):" % repeat,
        "        tl_bench_work()",
        "    tl_bench_best = min(tl_bench_best, time.perf_counter() - tl_bench_t0)",
        "print(repr(tl_bench_best / %d))" % repeat,
    ]) + "\n"


def statements(name, ours_setup, ours, peer_setup, peer, repeat=1, workers=0, note="", needs="",
               ours_before="", peer_before=""):
    """The usual row: a statement of ours beside the peer's Python for the same work; `needs`
    names a Python module the peer needs (the row is skipped, with the hint, without it); the
    `before` steps run ahead of each timing, outside the clock."""
    return Case(name, tl_timing(ours_setup, ours, repeat, workers, before=ours_before),
                py_timing(peer_setup, peer, repeat, before=peer_before), note, needs)


def lang_program(name):
    """A bench/lang program as one statement line (its comments dropped)."""
    path = os.path.join(os.environ.get("BENCH_ROOT", "."), "bench", "lang", name + ".pro")
    lines = [l.strip() for l in open(path)]
    return " & ".join(l for l in lines if l and not l.startswith(";"))


def _missing(module):
    if not module:
        return False
    done = subprocess.run([PYTHON, "-c", "import " + module], capture_output=True)
    return done.returncode != 0


def _seconds(argv, text, suffix):
    path = os.path.join(WORK, "tl_bench_case" + suffix)
    with open(path, "w") as f:
        f.write(text)
    done = subprocess.run(argv + [path], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          cwd=WORK, timeout=3600)
    lines = [l for l in (done.stdout + done.stderr).splitlines() if l.strip()]
    for line in reversed(lines):
        try:
            seconds = float(line.split()[-1])
        except ValueError:
            continue
        if seconds >= 1e29:  # no timing finished: the work stopped on an error
            break
        return seconds
    errors = [l for l in lines if l.startswith("% Error")]
    raise RuntimeError("\n".join(errors[:1] or lines[-5:]) or "no output")


def ours_seconds(case):
    if callable(case.ours):
        return case.ours()
    return _seconds([TL64], case.ours, ".pro")


def bench_driver(name):
    """The path of a benchmark driver built beside tl64 (bench_tl64 NAME builds it)."""
    return os.path.join(os.path.dirname(TL64), name)


def driver_seconds(driver, name):
    """The best real time of one Google Benchmark of a driver in bench/ (its REPS repetitions)."""
    import json
    out = os.path.join(WORK, "tl_bench_driver.json")
    subprocess.run([driver, "--benchmark_filter=^%s(/.*)?$" % name, "--benchmark_repetitions=%d" % REPS,
                    "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
    runs = [b for b in json.load(open(out))["benchmarks"] if b.get("run_type") != "aggregate"]
    if not runs:
        raise RuntimeError("no benchmark " + name)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return min(b["real_time"] for b in runs) * scale


def kernel(name, driver, peer_setup, peer, repeat=1, note="", bench=None):
    """A row whose side of ours is a benchmark of a driver (`bench`, default the row's name)."""
    return Case(name, lambda: driver_seconds(driver, bench or name), py_timing(peer_setup, peer, repeat), note)


def peer_seconds(case):
    if isinstance(case.peer, (list, tuple)):
        done = subprocess.run(list(case.peer), stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, cwd=WORK, timeout=3600)
        return float(done.stdout.split()[-1])
    return _seconds([PYTHON], case.peer, ".py")


def shown(t):
    if t >= 1:
        return "%9.3f s " % t
    if t >= 1e-3:
        return "%9.3f ms" % (t * 1e3)
    return "%9.3f us" % (t * 1e6)


def measure(case):
    """Rounds of ours then the peer; the medians of each side and of the rounds' ratios."""
    mine, theirs, ratios = [], [], []
    for _ in range(ROUNDS):
        m = ours_seconds(case)
        p = peer_seconds(case)
        mine.append(m)
        theirs.append(p)
        ratios.append(p / m if m > 0 else float("inf"))
    return statistics.median(mine), statistics.median(theirs), statistics.median(ratios)


def run(title, peer_name, cases, width=40):
    """Prints the table: one line per case, then the median ratio line."""
    print("%-*s %12s %12s %10s" % (width, title, "ours", peer_name, "ratio"))
    ratios = []
    for case in cases:
        if ONLY and case.name not in ONLY:
            continue
        if _missing(case.needs):
            print("%-*s (%s missing: apt-get install python3-%s)" % (width, case.name, case.needs,
                                                                 case.needs.lower()))
            continue
        try:
            mine, theirs, ratio = measure(case)
        except (RuntimeError, ValueError, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
            print("%-*s failed: %s" % (width, case.name, str(e).splitlines()[-1] if str(e) else "?"))
            continue
        ratios.append(ratio)
        print("%-*s %s %s %9.2fx%s" % (width, case.name, shown(mine), shown(theirs), ratio,
                                       "  " + case.note if case.note else ""))
    if ratios:
        print("%-*s %35.2fx" % (width, "median ratio (%d cases, %d rounds)" % (len(ratios), ROUNDS),
                                statistics.median(ratios)))
    return ratios
