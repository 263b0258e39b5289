#!/usr/bin/env bash
# Runs whole VUV programs with the interpreter beside CPython doing the same work and prints
# one line per program: name, our seconds, CPython's seconds, CPython / ours, then the same for
# the work alone (each side's start-up taken off). Best of TL_BENCH_RUNS runs (default 5).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BENCH_DIR:-$root/build-bench}"
python=/usr/bin/python3
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
cmake --build "$build" --target tl64 >/dev/null
tl64="$build/bin/tl64"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

# Best of $runs runs (the machine is shared: the best run is the least disturbed one).
runs=${TL_BENCH_RUNS:-5}
best_seconds() {
    local best="" t
    for ((k = 0; k < runs; ++k)); do
        t=$(seconds "$@")
        if [[ -z $best ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    echo "$best"
}

# Each CPython program keeps its work inside a function, as real programs do (module-level
# names are dictionary look-ups and would make CPython slower than it is).
declare -A py=(
    [loop_sum]='def main():
    s = 0.0
    for i in range(20000000): s = s + i
    print(s)
main()'
    [loop_sum64]='def main():
    s = 0.0
    for i in range(20000000): s = s + i
    print(s)
main()'
    [loop_if]='def main():
    s = 0.0
    for i in range(10000000):
        if i % 3 == 0: s = s + i * 0.5
    print(s)
main()'
    [fib]='def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)
def main():
    print(fib(27))
main()'
    [keywords]='def kw(a=None, b=None, c=None):
    x = a
def main():
    for i in range(1000000): kw(a=i, b=2, c=3)
    print("done")
main()'
    [elem_loop]='def main():
    a = [0.0] * 2000000
    for i in range(2000000): a[i] = i * 0.5
    s = 0.0
    for i in range(2000000): s = s + a[i]
    print(s)
main()'
    # Our concatenation grows its block geometrically, so the like of x = [x, i] is an append.
    [concat_append]='def main():
    x = [0]
    for i in range(1, 100001): x.append(i)
    print(len(x))
main()'
    [foreach_sum]='def main():
    a = list(range(1000000))
    s = 0.0
    for v in a: s = s + v
    print(s)
main()'
    [method_call]='class Counter:
    def __init__(self): self.total = 0
    def bump(self, d):
        self.total = self.total + d
        return self.total
def main():
    o = Counter()
    for i in range(1000000): x = o.bump(1)
    print(x)
main()'
    [member_path]='class Record: pass
def main():
    s = Record(); s.a = 0; s.b = [1, 2, 3]; s.c = Record(); s.c.d = 0
    t = 0
    for i in range(1000000): t = t + s.b[1] + s.c.d
    print(t)
main()'
)

# The goal for each program's work ratio, where it has one.
declare -A goal=([loop_sum]=3 [loop_sum64]=3 [loop_if]=2 [fib]=1.5 [keywords]=2 [method_call]=2 [member_path]=1.5)

# Whole runs, process start included, and the work alone: each interpreter's own start-up
# (an empty program) taken off its time.
our_start=$(best_seconds "$tl64" -daemon -e "x=1")
their_start=$(best_seconds "$python" -c "pass")
printf '%-14s %10s %10s %8s %10s %10s %8s %6s\n' program tamrel cpython ratio "work:ours" cpython ratio goal
cd "$root/bench/lang"
for name in loop_sum loop_sum64 loop_if fib keywords elem_loop concat_append foreach_sum method_call member_path; do
    ours=$(best_seconds "$tl64" -e "@$name")
    theirs=$(best_seconds "$python" -c "${py[$name]}")
    our_work=$(echo "$ours - $our_start" | bc -l)
    their_work=$(echo "$theirs - $their_start" | bc -l)
    printf '%-14s %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f %6s\n' "$name" "$ours" "$theirs" \
        "$(echo "$theirs / $ours" | bc -l)" "$our_work" "$their_work" "$(echo "$their_work / $our_work" | bc -l)" \
        "${goal[$name]:--}"
done

# Start-up: the whole process for one statement, median of 20 runs each (goal: CPython / ours
# 1.5 or more, and 15 ms or less on a quiet machine).
median_seconds() {
    local k times=()
    for ((k = 0; k < 20; ++k)); do times+=("$(seconds "$@")"); done
    printf '%s\n' "${times[@]}" | sort -g | sed -n 10p
}
ours=$(median_seconds "$tl64" -e "x = 1")
theirs=$(median_seconds "$python" -c "x = 1")
printf '%-14s %10.3f %10.3f %8.2f %10s %10s %8s %6s\n' startup "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)" - - - 1.5
