#!/usr/bin/env bash
# Files left open are closed when the session ends, by EXIT or at the end of the input: ncdump
# then shows every record and attribute.
# ncdf_left_open_check.sh TL64 DATA_DIR
set -uo pipefail
tl64=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
cd "$work" || exit 1
{ cat "$data/left_open.pro"; echo "exit"; } >with_exit.pro
status=0
for script in "$data/left_open.pro" with_exit.pro; do
  rm -f records.nc meta.nc
  output=$("$tl64" "$script" </dev/null 2>&1)
  if grep -qE '^(% |==[0-9]+==)' <<<"$output"; then
    echo "FAILED ($script): the script reported"; grep -E '^(% |==[0-9]+==)' <<<"$output"; status=1
  fi
  diff -u "$data/left_open_records.cdl" <(ncdump records.nc 2>&1) || { echo "FAILED: $script"; status=1; }
  diff -u "$data/left_open_meta.cdl" <(ncdump meta.nc 2>&1) || { echo "FAILED: $script"; status=1; }
done
exit $status
