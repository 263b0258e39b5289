#!/usr/bin/env bash
# Tamrel writes an HDF file of every number type, attributes, dimensions and compression: hdp's
# header and data dumps of it must equal the expected texts, pyhdf writing the same content must
# give a file hdiff finds no difference in, and pyhdf must read Tamrel's values.
# hdf_write_check.sh TL64 DATA_DIR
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
diff -u "$data/written_header.txt" <(hdp dumpsds -h written.hdf 2>&1) || status=1
diff -u "$data/written_data.txt" <(hdp dumpsds -d written.hdf 2>&1) || status=1
/usr/bin/python3 "$data/make_python_file.py" python.hdf || status=1
hdiff written.hdf python.hdf || { echo "FAILED: hdiff"; status=1; }
diff -u "$data/written_values.txt" <(/usr/bin/python3 "$data/check_written.py" written.hdf 2>&1) || status=1
exit $status
