#!/usr/bin/env bash
# LIST and HASH programs beside CPython (and NumPy for TOARRAY) doing the same work: one line per
# program with our seconds, theirs and theirs / ours, the whole run and the work alone (each
# side's start-up taken off); CPython's work sits inside a function, as real programs keep it.
# Best of TL_BENCH_RUNS runs (default 3). list_random_read has no goal.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build "$build" --target tl64 >/dev/null
tl64="$build/bin/tl64"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

runs=${TL_BENCH_RUNS:-3}
best_seconds() {
    local best="" t
    for ((k = 0; k < runs; ++k)); do
        t=$(seconds "$@")
        if [[ -z $best ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    echo "$best"
}

declare -A py=(
    [list_add]='def main():
    l = []
    for i in range(1000000): l.append(i)
    print(len(l))
main()'
    [list_insert_middle]='def main():
    l = []
    for i in range(1000000): l.append(i)
    for i in range(10000): l.insert(len(l) // 2, i)
    print(len(l))
main()'
    [list_index_walk]='def main():
    l = []
    for i in range(1000000): l.append(i)
    s = 0
    for i in range(1000000): s += l[i]
    print(s)
main()'
    [list_foreach]='def main():
    l = []
    for i in range(1000000): l.append(i)
    s = 0
    for v in l: s += v
    print(s)
main()'
    [list_toarray]='import numpy as np
def main():
    l = []
    for i in range(1000000): l.append(i)
    for k in range(10): a = np.array(l)
    print(a.size)
main()'
    [list_random_read]='def main():
    l = []
    for i in range(1000000): l.append(i)
    s = 0
    for i in range(100000): s += l[(i * 7919) % 1000000]
    print(s)
main()'
    [hash_long]='def main():
    h = {}
    for i in range(1000000): h[i] = i
    s = 0
    for i in range(1000000): s += h[i]
    print(s)
main()'
    [hash_string]='def main():
    k = ["%12d" % i for i in range(1000000)]
    h = {}
    for i in range(1000000): h[k[i]] = i
    s = 0
    for i in range(1000000): s += h[k[i]]
    print(s)
main()'
)

our_start=$(best_seconds "$tl64" -daemon -e "x=1")
their_start=$(best_seconds "$python" -c "pass")
printf '%-19s %10s %10s %8s %10s %10s %8s\n' program tamrel cpython ratio "work:ours" cpython ratio
cd "$root/bench/lang"
for name in list_add list_insert_middle list_index_walk list_foreach list_toarray list_random_read hash_long hash_string; do
    ours=$(best_seconds "$tl64" -e "@$name")
    theirs=$(best_seconds "$python" -c "${py[$name]}")
    our_work=$(echo "$ours - $our_start" | bc -l)
    their_work=$(echo "$theirs - $their_start" | bc -l)
    printf '%-19s %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f\n' "$name" "$ours" "$theirs" \
        "$(echo "$theirs / $ours" | bc -l)" "$our_work" "$their_work" "$(echo "$their_work / $our_work" | bc -l)"
done
