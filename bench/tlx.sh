#!/usr/bin/env bash
# The extension library beside CPython's C API, one run: 1e7 DOUBLE set/get pairs, 1e7 additions
# of two DOUBLE scalars and 1e6 function calls of N_ELEMENTS (len of a list on the peer's side).
# Builds libtamrelx in the build tree ($TL_BUILD_DIR, default build/) and both small programs,
# then prints our time, the peer's time and peer / ours (above 1: we are faster).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${TL_BUILD_DIR:-$root/build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v python3-config >/dev/null; then
    echo "python3-config is missing: apt-get install python3-dev" >&2
    exit 1
fi
cmake --build "$build" --target tamrelx >/dev/null
g++ -std=c++20 -O2 -ffp-contract=off -I"$root/engine" -I"$root/extension" "$root/bench/tlx/ours.cpp" \
    -L"$build/lib" -ltamrelx -ltamrel -Wl,-rpath,"$build/lib" -o "$work/ours"
# shellcheck disable=SC2046
gcc -O2 $(python3-config --includes) "$root/bench/tlx/cpython.c" $(python3-config --ldflags --embed) \
    -o "$work/cpython"

counts=(10000000 10000000 1000000)
TL_DIR="$build" HOME="$work" "$work/ours" "${counts[@]}" >"$work/ours.txt" 2>"$work/ours.err"
"$work/cpython" "${counts[@]}" >"$work/cpython.txt" 2>"$work/cpython.err"

printf '%-10s %12s %12s %8s\n' case ours_s cpython_s ratio
paste -d " " "$work/ours.txt" "$work/cpython.txt" | while read -r name ours _ peer; do
    printf '%-10s %12.4f %12.4f %8.2f\n' "$name" "$ours" "$peer" "$(echo "$peer / $ours" | bc -l)"
done
