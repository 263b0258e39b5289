#!/usr/bin/env bash
# Runs one language test: tl64 SCRIPT.pro with no input; its output must equal SCRIPT.out.
set -uo pipefail
tl64=$1
script=$2
expected=${script%.pro}.out
actual=$(cd "$(dirname "$script")" && "$tl64" "$(basename "$script")" </dev/null 2>&1)
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "FAILED: $script"
  exit 1
fi
