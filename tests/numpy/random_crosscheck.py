#!/usr/bin/python3
"""Cross-checks RANDOMU and RANDOMN bit for bit against NumPy's legacy RandomState, which runs the
same generator: 1e5 draws per kind, written by tl64 with WRITEU.
usage: random_crosscheck.py TL64
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

N = 100_000  # even, so no normal spare is left between streams


def float_uniform(words):
    """Words x 2^-32 rounded to float32; words that round to 1.0 are skipped."""
    kept = words[words < 0xFFFFFF80]
    return (kept.astype(np.float64) * 2.0**-32).astype(np.float32)


def ulong_words(rs, n):
    return rs.randint(0, 2**32, size=n, dtype=np.uint32)


# label, tl64 call, expected (from a function of nothing), result dtype
CASES = [
    ("double uniform", f"randomu(42, {N}, /double)", lambda: np.random.RandomState(42).random_sample(N), np.float64),
    ("double normal", f"randomn(42, {N}, /double)", lambda: np.random.RandomState(42).standard_normal(N), np.float64),
    ("ulong", f"randomu(7, {N}, /ulong)", lambda: ulong_words(np.random.RandomState(7), N), np.uint32),
    ("long", f"randomn(7, {N}, /long)", lambda: (ulong_words(np.random.RandomState(7), N) >> 1).astype(np.int32),
     np.int32),
    ("float uniform", f"randomu(3, {N})",
     lambda: float_uniform(ulong_words(np.random.RandomState(3), N + 1000))[:N], np.float32),
    ("poisson below 10", f"randomu(11, {N}, poisson=4.5, /double)",
     lambda: np.random.RandomState(11).poisson(4.5, N).astype(np.float64), np.float64),
    ("seed array", f"randomu([1, 2, 3], {N}, /double)",
     lambda: np.random.RandomState([1, 2, 3]).random_sample(N), np.float64),
    ("one-element seed array", f"randomu([5], {N}, /double)",
     lambda: np.random.RandomState(5).random_sample(N), np.float64),
    ("628-word seed array", f"randomu(lindgen(628) * 7919, {N}, /double)",
     lambda: np.random.RandomState((np.arange(628) * 7919).astype(np.uint32)).random_sample(N), np.float64),
    ("large seed", f"randomu(4000000000ul, {N}, /double)",
     lambda: np.random.RandomState(4000000000).random_sample(N), np.float64),
]


def main():
    tl64 = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        lines = []
        for k, (_, call, _, _) in enumerate(CASES):
            lines.append(f"r = {call}")
            lines.append(f"openw, u, '{os.path.join(work, f'out{k}.bin')}', /get_lun & writeu, u, r & free_lun, u")
        # The state record after 1001 words (an odd count: the index is not a multiple of two).
        lines.append("s = 99 & r = randomu(s, 1001, /ulong)")
        lines.append(f"openw, u, '{os.path.join(work, 'state.bin')}', /get_lun & writeu, u, s & free_lun, u")
        script = os.path.join(work, "run.pro")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([tl64, script], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if "Error" in run.stdout + run.stderr:
            print(run.stdout, run.stderr)
            return 1

        failed = 0
        for k, (label, _, expect, dtype) in enumerate(CASES):
            ours = np.fromfile(os.path.join(work, f"out{k}.bin"), dtype=dtype)
            theirs = np.asarray(expect(), dtype=dtype)
            if ours.size != N or not np.array_equal(ours.view(np.uint8), theirs.view(np.uint8)):
                bad = np.flatnonzero(ours != theirs) if ours.size == N else [0]
                i = int(bad[0]) if len(bad) else 0
                print(f"{label}: differs from element {i}: ours {ours[i]!r}, NumPy {theirs[i]!r}")
                failed += 1
            else:
                print(f"{label}: identical")

        state = np.fromfile(os.path.join(work, "state.bin"), dtype=np.uint32)
        rs = np.random.RandomState(99)
        ulong_words(rs, 1001)
        _, key, pos, _, _ = rs.get_state()
        if state.size != 628 or state[0] != 99 or state[1] != pos or not np.array_equal(state[2:626], key) \
                or state[626] != 0 or state[627] != 0:
            print("state record differs")
            failed += 1
        else:
            print("state record: identical")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
