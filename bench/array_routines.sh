#!/usr/bin/env bash
# MEDIAN, CONGRID's nearest samples and the single-precision 1-D FFT through tl64, beside NumPy
# (single-threaded) and scipy.fft (one worker, its default) doing the same work in the same run.
# Each side times its own statement inside its own program; ratios are peer / ours (above 1: we
# are faster). Rows "1 worker" run ours with CPU, TPOOL_NTHREADS=1; the others with every worker.
#   median:  MEDIAN of 1e7 scattered FLOAT values (numpy.median on a copy of the same values)
#   congrid: CONGRID(a, 1000, 1000) of a 4000 x 4000 FLOAT array, nearest samples; the peer
#            builds the same index vectors (trunc(i * 4)) and gathers with them
#   fft:     FFT of 2^22 COMPLEX values, forward scaling (scipy.fft.fft, norm="forward")
# TL64=path/to/tl64 measures that interpreter; RUNS, REPS and CASES as in bench/lib/harness.py.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy scipy

bench_table <<'PY'
from harness import *

median_ours = "x = float((dindgen(10000000L) * 0.6180339887498949d) mod 1d)"
median_peer = ("import numpy as np\n"
               "x = np.fmod(np.arange(10000000) * 0.6180339887498949, 1.0).astype(np.float32)")
congrid_ours = "a = findgen(4000, 4000)"
congrid_peer = "import numpy as np\na = np.arange(4000 * 4000, dtype=np.float32).reshape(4000, 4000)"
congrid_work = ("rows = np.minimum((np.arange(1000) * 4.0).astype(np.intp), 3999)\n"
                "cols = np.minimum((np.arange(1000) * 4.0).astype(np.intp), 3999)\n"
                "r = a[rows[:, None], cols[None, :]]")
fft_ours = "x = complex(((lindgen(2L^22) mod 1009) * 7919 mod 1000) / 1000.0, 0)"
fft_peer = ("import numpy as np, scipy.fft\n"
            "x = (((np.arange(2**22) % 1009) * 7919) % 1000 / 1000).astype(np.float32).astype(np.complex64)")

rows = []
for workers, label in ((0, ""), (1, ", 1 worker")):
    rows += [
        statements("MEDIAN, FLOAT 1e7" + label, median_ours, "r = median(x)", median_peer,
                   "r = np.median(x)", workers=workers),
        statements("CONGRID nearest 4000^2 -> 1000^2" + label, congrid_ours, "r = congrid(a, 1000, 1000)",
                   congrid_peer, congrid_work, repeat=5, workers=workers),
        statements("FFT 1-D COMPLEX 2^22" + label, fft_ours, "r = fft(x)", fft_peer,
                   "r = scipy.fft.fft(x, norm='forward')", workers=workers),
    ]
run("array routines", "numpy/scipy", rows)
PY
