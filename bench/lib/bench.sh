# The shell side of the benchmark harness, sourced by each bench/*.sh: the tl64 to measure (a
# Release tree of its own unless TL64 names one), a scratch directory, the peer's modules, and
# the Python side (bench/lib/harness.py) that runs the workload table.
#   source "$(dirname "$0")/lib/bench.sh"
#   bench_tl64 [TARGET...]          builds tl64 (and the targets named) in build-bench, sets TL64
#   bench_need MODULE...            stops with the install hint when a Python module is missing
#   bench_table <<'PY' ... PY       runs the workload table (Python, `from harness import *`)

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench_python=/usr/bin/python3
bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT

bench_tl64() {
    if [[ -n ${TL64:-} ]]; then
        TL64=$(realpath "$TL64")
        export TL64
        return
    fi
    local build="$bench_root/build-bench"
    cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON >/dev/null
    cmake --build "$build" --target tl64 "$@" >/dev/null
    export TL64="$build/bin/tl64"
}

bench_need() {
    local module
    declare -A package=([numpy]=python3-numpy [PIL]=python3-pil [scipy]=python3-scipy
        [matplotlib]=python3-matplotlib [netCDF4]=python3-netcdf4 [lxml]=python3-lxml)
    for module in "$@"; do
        if ! "$bench_python" -c "import $module" 2>/dev/null; then
            echo "$module is missing: apt-get install ${package[$module]:-python3-$module}" >&2
            exit 1
        fi
    done
}

bench_table() {
    (cd "$bench_work" && PYTHONPATH="$bench_root/bench/lib${PYTHONPATH:+:$PYTHONPATH}" \
        BENCH_WORK="$bench_work" BENCH_ROOT="$bench_root" "$bench_python" - "$@")
}
