#!/usr/bin/env bash
# pyhdf writes an HDF file; what Tamrel reads of it (values, /NOREVERSE order, strings,
# attributes, dimensions) must equal the expected text.
# hdf_read_check.sh TL64 DATA_DIR
set -uo pipefail
tl64=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
cd "$work" || exit 1
/usr/bin/python3 "$data/make_python_file.py" python.hdf || exit 1
banner=$("$tl64" -h 2>&1 >/dev/null)
actual=$("$tl64" "$data/read_files.pro" </dev/null 2>&1)
if [[ -n $banner && $actual == "$banner"* ]]; then
  actual=${actual#"$banner"}
  actual=${actual#$'\n\n'}
fi
diff -u "$data/read_files.out" <(printf '%s\n' "$actual") || { echo "FAILED: read_files"; exit 1; }
