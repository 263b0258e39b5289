#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) and runs each for SECONDS (default 30)
# on its corpus: the seeds kept here, the language tests for the compiler, and whatever earlier
# runs found. A crash, a leak or a sanitizer report fails the run; its input is kept in
# build-fuzz/fuzz/artifacts/ (add it to tests/fuzz/seeds/<target>/ once the fault is mended).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
jobs=$(nproc)
targets=(fuzz_compile fuzz_number_text fuzz_free_read fuzz_format fuzz_cdf fuzz_hdf)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTL_FUZZ=ON -DTL_WERROR=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
out=build-fuzz/fuzz
mkdir -p "$out/artifacts"
for target in "${targets[@]}"; do
  corpus=$out/corpus/$target
  mkdir -p "$corpus"
  seeds=(tests/fuzz/seeds/$target)
  [[ $target == fuzz_compile ]] && seeds+=(tests/lang)
  dict=tests/fuzz/$target.dict
  dict_option=()
  [[ -f $dict ]] && dict_option=(-dict="$dict")
  echo "== $target: $seconds s"
  # grep hides the progress lines and may find nothing to show; the target's own status decides
  # (under pipefail the pipeline's status is the target's when grep's is made 0).
  status=0
  "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" "${dict_option[@]}" \
    "$corpus" "${seeds[@]}" 2>&1 |
    { grep -E '^(stat::number_of_executed_units|==|SUMMARY|#[0-9]+ .*(DONE|crash))|Test unit written' || true; } ||
    status=$?
  ((status == 0)) || { echo "FAILED: $target (status $status)"; exit 1; }
done
