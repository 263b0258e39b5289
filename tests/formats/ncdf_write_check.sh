#!/usr/bin/env bash
# Tamrel writes classic, 64-bit-offset and netCDF-4 files; ncdump of each must equal the expected
# CDL text and python3-netcdf4 must read the same values, types and attributes.
# ncdf_write_check.sh TL64 DATA_DIR
set -uo pipefail
tl64=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
cd "$work" || exit 1
output=$("$tl64" "$data/write_files.pro" </dev/null 2>&1)
if grep -qE '^(% |==[0-9]+==)' <<<"$output"; then
  echo "FAILED: the script reported"; grep -E '^(% |==[0-9]+==)' <<<"$output"; exit 1
fi
status=0
for name in classic offset64; do
  diff -u "$data/written_$name.cdl" <(ncdump "$name.nc") || status=1
done
# -s shows the storage settings; the provenance line names library versions.
diff -u "$data/written_nc4.cdl" <(ncdump -s nc4.nc | grep -v '_NCProperties') || status=1
/usr/bin/python3 "$data/check_written.py" || status=1
exit $status
