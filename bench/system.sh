#!/usr/bin/env bash
# System-routine benchmarks beside CPython/NumPy doing the same work (bench/lib: each side times
# itself, the sides alternate, medians and peer / ours: above 1, we are faster).
#   json_parse_file:  JSON_PARSE of a ~50 MB document of records read from its file (json.load)
#   json_parse_text:  the same document given as text (json.loads)
#   json_serialize:   JSON_SERIALIZE of the parsed document (json.dumps)
#   sort_double/long: the Sort method on 1e7 DOUBLE / LONG values made by NumPy (np.sort)
#   uniq_double/long: the Uniq method on the same values (np.unique)
#   spawn_true:       SPAWN, 'true' 1000 times (subprocess.run('true', shell=True))
#   spawn_capture:    SPAWN, 'echo a', out 1000 times (subprocess.run with capture_output=True)
#   call_external:    CALL_EXTERNAL of int32_t add(int32_t, int32_t) by value 1e6 times in a FOR
#                     loop (ctypes with argtypes and restype set)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree; CASES="..." runs
# only the cases named.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy
cd "$bench_work"

# The data: records with mixed values and nested lists, and 1e7 numbers in raw binary.
"$bench_python" - <<'EOF_MAKE'
import json, random
import numpy as np
random.seed(1)
records = []
size = 0
while size < 50_000_000:
    r = {"id": len(records), "name": "item%d" % len(records), "price": random.random() * 100,
         "ok": random.random() < 0.5, "none": None, "tags": ["a", "bb", "ccc"][: random.randint(0, 3)],
         "point": [random.randint(-1000, 1000), random.random()], "nested": {"k": len(records) % 7}}
    records.append(r)
    size += len(json.dumps(r)) + 2
with open("records.json", "w") as f:
    json.dump(records, f, separators=(",", ":"))
rng = np.random.default_rng(2)
rng.standard_normal(10_000_000).tofile("doubles.dat")
rng.integers(-1_000_000, 1_000_000, 10_000_000, dtype=np.int32).tofile("longs.dat")
EOF_MAKE
printf '#include <stdint.h>\nint32_t add(int32_t a, int32_t b) { return a + b; }\n' >add.c
cc -O2 -shared -fPIC add.c -o libadd.so

bench_table <<'PY'
from harness import *

text = "openr, 1, 'records.json' & t = '' & readf, 1, t, format='(A)' & close, 1"
doubles = "a = dblarr(10000000) & openr, 1, 'doubles.dat' & readu, 1, a & close, 1"
longs = "a = lonarr(10000000) & openr, 1, 'longs.dat' & readu, 1, a & close, 1"
py_doubles = "import numpy as np\na = np.fromfile('doubles.dat', dtype=np.float64)"
py_longs = "import numpy as np\na = np.fromfile('longs.dat', dtype=np.int32)"
lib = "lib = '%s/libadd.so' & x = CALL_EXTERNAL(lib, 'add', 1L, 2L, /ALL_VALUE, /AUTO_GLUE)" % WORK
py_lib = """import ctypes
add = ctypes.CDLL('./libadd.so').add
add.argtypes = [ctypes.c_int32, ctypes.c_int32]
add.restype = ctypes.c_int32"""
run("system", "python", [
    statements("json_parse_file", "", "h = json_parse('records.json')", "import json",
               "with open('records.json') as f:\n    h = json.load(f)"),
    statements("json_parse_text", text, "h = json_parse(t)", "import json\nt = open('records.json').read()",
               "h = json.loads(t)"),
    statements("json_serialize", "h = json_parse('records.json')", "s = json_serialize(h)",
               "import json\nh = json.load(open('records.json'))", "s = json.dumps(h)"),
    statements("sort_double", doubles, "s = a.Sort()", py_doubles, "s = np.sort(a)"),
    statements("sort_long", longs, "s = a.Sort()", py_longs, "s = np.sort(a)"),
    statements("uniq_double", doubles, "u = a.Uniq()", py_doubles, "u = np.unique(a)"),
    statements("uniq_long", longs, "u = a.Uniq()", py_longs, "u = np.unique(a)"),
    statements("spawn_true", "", "FOR i = 0, 999 DO SPAWN, 'true'", "import subprocess",
               "for i in range(1000):\n    subprocess.run('true', shell=True)"),
    statements("spawn_capture", "", "FOR i = 0, 999 DO SPAWN, 'echo a', out", "import subprocess",
               "for i in range(1000):\n    out = subprocess.run('echo a', shell=True, capture_output=True).stdout"),
    statements("call_external", lib, "FOR i = 0L, 999999L DO x = CALL_EXTERNAL(lib, 'add', i, 2L, /ALL_VALUE, /AUTO_GLUE)",
               py_lib, "for i in range(1_000_000):\n    x = add(i, 2)"),
], width=16)
PY
