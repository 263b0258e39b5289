#!/usr/bin/env bash
# Runs one language test: tl64 SCRIPT.pro with no input, in a scratch home; its output, less
# the start-up banner, must equal SCRIPT.out.
set -uo pipefail
tl64=$1
script=$2
expected=${script%.pro}.out
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
banner=$("$tl64" -h 2>&1 >/dev/null)
actual=$(cd "$(dirname "$script")" && "$tl64" "$(basename "$script")" </dev/null 2>&1)
if [[ -n $banner && $actual == "$banner"* ]]; then
  actual=${actual#"$banner"}
  actual=${actual#$'\n\n'}
fi
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "FAILED: $script"
  exit 1
fi
