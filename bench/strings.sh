#!/usr/bin/env bash
# String benchmarks beside Python/NumPy doing the same work (bench/lib: each side times itself,
# the sides alternate, medians and peer / ours: above 1, we are faster).
#   10^6 texts 'key<i>=val': STRPOS, STRMID, STRSPLIT with EXTRACT, STREGEX with SUBEXPR and
#   EXTRACT, STREGEX with BOOLEAN (list comprehensions, str.split and a compiled re pattern)
#   STRING of 10^7 FLOAT (ndarray.astype(str)), STRING with FORMAT='(F12.4)' (np.char.mod) and
#   STRING(/PRINT) of 10^5 FLOAT (np.array2string with no summarising)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

bench_table <<'PY'
from harness import *

texts = "s = 'key' + strtrim(lindgen(1000000L), 2) + '=val'"
py_texts = "import re\ns = ['key%d=val' % i for i in range(1000000)]"
floats = "a = findgen(%dL) * 0.25"
py_floats = "import numpy as np\na = np.arange(%d, dtype=np.float32) * np.float32(0.25)"
run("strings", "python", [
    statements("strpos", texts, "r = strpos(s, '=')", py_texts, "r = [x.find('=') for x in s]", repeat=10),
    statements("strmid", texts, "r = strmid(s, 3, 4)", py_texts, "r = [x[3:7] for x in s]", repeat=10),
    statements("strsplit", texts, "r = strsplit(s, '=', /extract)", py_texts, "r = [x.split('=') for x in s]"),
    statements("stregex_subexpr", texts, "r = stregex(s, '(.*)=(.*)', /subexpr, /extract)",
               py_texts + "\npair = re.compile(r'(.*)=(.*)')", "r = [pair.match(x).groups() for x in s]", repeat=2),
    statements("stregex_boolean", texts, "r = stregex(s, '=v', /boolean)",
               py_texts + "\neqv = re.compile(r'=v')", "r = [eqv.search(x) is not None for x in s]", repeat=4),
    statements("string_default", floats % 10000000, "r = string(a)", py_floats % 10000000, "r = a.astype(str)"),
    statements("string_format", floats % 10000000, "r = string(a, format='(F12.4)')", py_floats % 10000000,
               "r = np.char.mod('%12.4f', a)"),
    statements("string_print", floats % 100000, "r = string(a, /print)", py_floats % 100000,
               "r = np.array2string(a, threshold=a.size)", repeat=3),
])
PY
