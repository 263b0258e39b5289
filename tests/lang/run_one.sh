#!/usr/bin/env bash
# Runs one language test: tl64 SCRIPT.pro with no input, in a scratch home; its output, less
# the start-up banner, must equal SCRIPT.out (the test's folder reads <dir>). With "piped" as the
# third argument the script is tl64's standard input instead, read as the prompt reads lines.
set -uo pipefail
tl64=$1
script=$2
mode=${3:-file}
expected=${script%.pro}.out
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
banner=$("$tl64" -h 2>&1 >/dev/null)
if [[ $mode == piped ]]; then
  actual=$(cd "$(dirname "$script")" && "$tl64" <"$(basename "$script")" 2>&1)
else
  actual=$(cd "$(dirname "$script")" && "$tl64" "$(basename "$script")" </dev/null 2>&1)
fi
if [[ -n $banner && $actual == "$banner"* ]]; then
  actual=${actual#"$banner"}
  actual=${actual#$'\n\n'}
fi
# Paths of the test's own folder are machine-specific: they read <dir> in the expected output.
dir=$(cd "$(dirname "$script")" && pwd -P)
actual=${actual//"$dir"/<dir>}
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "FAILED: $script"
  exit 1
fi
