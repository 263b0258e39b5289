#!/usr/bin/env bash
# RANDOMU and RANDOMN beside NumPy's legacy generator (the same stream), and GAMMA, ERF and
# BESELJ beside SciPy (bench/lib: each side times itself, the sides alternate, medians and
# peer / ours: above 1, we are faster). TL64=path/to/tl64 uses that interpreter instead of
# building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy scipy

bench_table <<'PY'
from harness import *

nr, ns = 50_000_000, 10_000_000
special_x = "x = dindgen(%d) / 1d6 + 0.1" % ns
peer_x = "import numpy as np\nfrom scipy import special as sp\nx = np.arange(%d) / 1e6 + 0.1" % ns
state = "import numpy as np\nr = np.random.RandomState(42)"
run("operation", "numpy/scipy", [
    statements("randomu float", "s = 42", "y = randomu(s, %d)" % nr, state, "r.random_sample(%d).astype(np.float32)" % nr),
    statements("randomu double", "s = 42", "y = randomu(s, %d, /double)" % nr, state, "r.random_sample(%d)" % nr),
    statements("randomn float", "s = 42", "y = randomn(s, %d)" % nr, state, "r.standard_normal(%d).astype(np.float32)" % nr),
    statements("randomn double", "s = 42", "y = randomn(s, %d, /double)" % nr, state, "r.standard_normal(%d)" % nr),
    statements("gamma double", special_x, "y = gamma(x)", peer_x, "sp.gamma(x)"),
    statements("erf double", special_x, "y = erf(x)", peer_x, "sp.erf(x)"),
    statements("beselj 2.5 double", special_x, "y = beselj(x, 2.5)", peer_x, "sp.jv(2.5, x)"),
], width=24)
PY
