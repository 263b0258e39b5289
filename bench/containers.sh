#!/usr/bin/env bash
# LIST and HASH programs (bench/lang/NAME.pro) beside CPython (and NumPy for TOARRAY) doing the
# same work (bench/lib: each side times its program's work inside itself, the sides alternate,
# medians and cpython / ours: above 1, we are faster); CPython's work sits inside a function, as
# real programs keep it. list_random_read has no goal.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
bench_need numpy

bench_table <<'PY'
from harness import *

filled = "l = []\nfor i in range(1000000): l.append(i)"
peers = {
    "list_add": ("", filled + "\nprint(len(l))"),
    "list_insert_middle": ("", filled + "\nfor i in range(10000): l.insert(len(l) // 2, i)\nprint(len(l))"),
    "list_index_walk": ("", filled + "\ns = 0\nfor i in range(1000000): s += l[i]\nprint(s)"),
    "list_foreach": ("", filled + "\ns = 0\nfor v in l: s += v\nprint(s)"),
    "list_toarray": ("import numpy as np", filled + "\nfor k in range(10): a = np.array(l)\nprint(a.size)"),
    "list_random_read": ("", filled + "\ns = 0\nfor i in range(100000): s += l[(i * 7919) % 1000000]\nprint(s)"),
    "hash_long": ("", "h = {}\nfor i in range(1000000): h[i] = i\ns = 0\nfor i in range(1000000): s += h[i]\nprint(s)"),
    "hash_string": ("", 'k = ["%12d" % i for i in range(1000000)]\nh = {}\nfor i in range(1000000): h[k[i]] = i\n'
                        "s = 0\nfor i in range(1000000): s += h[k[i]]\nprint(s)"),
}
run("program", "cpython", [statements(name, "", lang_program(name), setup, work) for name, (setup, work) in peers.items()],
    width=19)
PY
