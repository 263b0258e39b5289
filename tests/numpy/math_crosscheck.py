#!/usr/bin/python3
"""Cross-checks the element-wise math routines against NumPy on 1e6 values per function.

DOUBLE results must be bit-identical where NumPy calls the C library for float64 (no AVX-512
build paths in use, and not TANH, for which NumPy has a float64 loop of its own), else within
4 ulp; FLOAT results within 4 ulp (NumPy runs its own
single-precision loops); SQRT, ABS, FLOOR and CEIL always identical.
usage: math_crosscheck.py TL64
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from numpy.core._multiarray_umath import __cpu_features__

N = 1_000_000
AVX512 = bool(__cpu_features__.get("AVX512_SKX"))

# NumPy's own float64 loops, used whatever the processor.
OWN_FLOAT64 = {"tanh"}

# name, NumPy function, input range, exact (always identical)
UNARY = [
    ("sin", np.sin, (-100, 100), False),
    ("cos", np.cos, (-100, 100), False),
    ("tan", np.tan, (-100, 100), False),
    ("exp", np.exp, (-80, 80), False),
    ("alog", np.log, (1e-3, 1e6), False),
    ("alog10", np.log10, (1e-3, 1e6), False),
    ("sqrt", np.sqrt, (0, 1e6), True),
    ("acos", np.arccos, (-1, 1), False),
    ("asin", np.arcsin, (-1, 1), False),
    ("atan", np.arctan, (-100, 100), False),
    ("cosh", np.cosh, (-80, 80), False),
    ("sinh", np.sinh, (-80, 80), False),
    ("tanh", np.tanh, (-20, 20), False),
    ("abs", np.abs, (-1e6, 1e6), True),
    ("floor", lambda a: np.floor(a).astype(np.int32), (-1e6, 1e6), True),
    ("ceil", lambda a: np.ceil(a).astype(np.int32), (-1e6, 1e6), True),
]


def ordered(a):
    """Reals mapped onto integers in their order, so that a difference counts ulps."""
    if a.dtype == np.float32:
        i = a.view(np.int32).astype(np.int64)
        return np.where(i < 0, -(i & 0x7FFFFFFF), i)
    i = a.view(np.int64)
    return np.where(i < 0, -(i & 0x7FFFFFFFFFFFFFFF), i)


def ulps(ours, theirs):
    if ours.dtype.kind == "i":
        return np.abs(ours.astype(np.int64) - theirs.astype(np.int64))
    d = np.abs(ordered(ours) - ordered(theirs))
    same = (ours == theirs) | (np.isnan(ours) & np.isnan(theirs))
    return np.where(same, 0, d)


def main():
    tl64 = sys.argv[1]
    rng = np.random.default_rng(20261227)
    cases = []  # (name, dtype, inputs, expected, exact)
    for name, fn, (lo, hi), exact in UNARY:
        for dtype in (np.float32, np.float64):
            x = rng.uniform(lo, hi, N).astype(dtype)
            with np.errstate(all="ignore"):
                cases.append((name, dtype, (x,), fn(x), exact))
    for dtype in (np.float32, np.float64):
        y = rng.uniform(-100, 100, N).astype(dtype)
        x = rng.uniform(-100, 100, N).astype(dtype)
        cases.append(("atan", dtype, (y, x), np.arctan2(y, x), False))

    with tempfile.TemporaryDirectory() as work:
        lines = []
        for k, (name, dtype, inputs, expected, exact) in enumerate(cases):
            maker = "fltarr" if dtype == np.float32 else "dblarr"
            names = []
            for j, a in enumerate(inputs):
                path = os.path.join(work, f"in{k}_{j}.bin")
                a.tofile(path)
                names.append(f"a{j}")
                lines.append(f"a{j} = {maker}({N}) & openr, u, '{path}', /get_lun & readu, u, a{j} & free_lun, u")
            lines.append(f"r = {name}({', '.join(names)})")
            lines.append(f"openw, u, '{os.path.join(work, f'out{k}.bin')}', /get_lun & writeu, u, r & free_lun, u")
        script = os.path.join(work, "run.pro")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([tl64, script], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if "Error" in run.stdout + run.stderr:
            print(run.stdout, run.stderr)
            return 1

        failed = 0
        for k, (name, dtype, inputs, expected, exact) in enumerate(cases):
            ours = np.fromfile(os.path.join(work, f"out{k}.bin"), dtype=expected.dtype)
            if ours.size != N:
                print(f"{name} {np.dtype(dtype).name}: {ours.size} results")
                failed += 1
                continue
            d = ulps(ours, expected)
            identical = exact or (dtype == np.float64 and not AVX512 and name not in OWN_FLOAT64)
            limit = 0 if identical else 4
            label = f"{name}{'2' if len(inputs) == 2 else ''} {np.dtype(dtype).name}"
            worst = int(d.max())
            if worst > limit:
                i = int(np.argmax(d))
                print(f"{label}: {int((d > limit).sum())} results beyond {limit} ulp, worst {worst} "
                      f"at {inputs[0][i]!r}: ours {ours[i]!r}, NumPy {expected[i]!r}")
                failed += 1
            else:
                print(f"{label}: within {limit} ulp (worst {worst})")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
