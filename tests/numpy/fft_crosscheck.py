#!/usr/bin/python3
"""Cross-checks FFT against numpy.fft: forward transforms scaled by 1/N, inverse unscaled.

Lengths 1, 5, 1024 and the prime 1000003, a 3-D array over all dimensions, one DIMENSION,
/CENTER round trips of odd and even lengths and OVERWRITE on a named FLOAT variable. The largest
error must stay below 1e-5 (COMPLEX) or 1e-12 (DCOMPLEX) of the largest magnitude.
usage: fft_crosscheck.py TL64
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

LIMIT = {np.complex64: 1e-5, np.complex128: 1e-12}


def main():
    tl64 = sys.argv[1]
    rng = np.random.default_rng(20261228)
    # name, input, FFT call text (input a0), expected, result dtype
    cases = []
    for n in (1, 5, 1024, 1000003):
        x = rng.uniform(-1, 1, n).astype(np.float32)
        cases.append((f"float {n}", x, "fft(a0)", np.fft.fft(x.astype(np.float64)) / n, np.complex64))
        z = (rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)).astype(np.complex128)
        cases.append((f"dcomplex {n}", z, "fft(a0)", np.fft.fft(z) / n, np.complex128))
        cases.append((f"dcomplex inverse {n}", z, "fft(a0, /inverse)", np.fft.ifft(z) * n, np.complex128))
    cube = rng.uniform(-1, 1, (6, 5, 4))  # NumPy's last axis is our first dimension
    cases.append(("double 4x5x6", cube, "fft(a0)", np.fft.fftn(cube) / cube.size, np.complex128))
    cases.append(("double 4x5x6 dimension 2", cube, "fft(a0, dimension=2)",
                  np.fft.fft(cube, axis=1) / 5, np.complex128))
    cases.append(("double 4x5x6 inverse dimension 3", cube, "fft(a0, dimension=3, /inverse)",
                  np.fft.ifft(cube, axis=0) * 6, np.complex128))
    for n in (7, 8):
        x = rng.uniform(-1, 1, n)
        cases.append((f"center {n}", x, "fft(a0, /center)", np.fft.fftshift(np.fft.fft(x) / n), np.complex128))
        cases.append((f"center round trip {n}", x, "fft(fft(a0, /center), /inverse, /center)",
                      x.astype(np.complex128), np.complex128))
    plane = rng.uniform(-1, 1, (3, 8)).astype(np.float32)
    cases.append(("overwrite float 8x3", plane, "fft(a0, /overwrite) & r = a0",
                  np.fft.fft2(plane.astype(np.float64)) / plane.size, np.complex64))

    makers = {np.dtype(np.float32): "fltarr", np.dtype(np.float64): "dblarr", np.dtype(np.complex128): "dcomplexarr"}
    with tempfile.TemporaryDirectory() as work:
        lines = []
        for k, (name, a, call, expected, dtype) in enumerate(cases):
            path = os.path.join(work, f"in{k}.bin")
            a.tofile(path)
            extents = ", ".join(str(e) for e in reversed(a.shape))
            lines.append(f"a0 = {makers[a.dtype]}({extents}) & openr, u, '{path}', /get_lun & readu, u, a0 & free_lun, u")
            lines.append(f"r = {call}")
            lines.append(f"openw, u, '{os.path.join(work, f'out{k}.bin')}', /get_lun & writeu, u, r & free_lun, u")
        script = os.path.join(work, "run.pro")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([tl64, script], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if "Error" in run.stdout + run.stderr:
            print(run.stdout, run.stderr)
            return 1

        failed = 0
        for k, (name, a, call, expected, dtype) in enumerate(cases):
            ours = np.fromfile(os.path.join(work, f"out{k}.bin"), dtype=dtype)
            want = expected.reshape(-1)
            if ours.size != want.size:
                print(f"{name}: {ours.size} results, expected {want.size}")
                failed += 1
                continue
            scale = max(float(np.abs(want).max()), 1e-300)
            err = float(np.abs(ours.astype(np.complex128) - want).max()) / scale
            if err > LIMIT[dtype]:
                print(f"{name}: relative error {err:.3g} beyond {LIMIT[dtype]:g}")
                failed += 1
            else:
                print(f"{name}: relative error {err:.3g}")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
