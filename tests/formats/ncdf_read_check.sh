#!/usr/bin/env bash
# ncgen builds classic, 64-bit-offset and netCDF-4 files from CDL and python3-netcdf4 writes one
# more; Tamrel reads them and its output must equal the expected text.
# ncdf_read_check.sh TL64 DATA_DIR
set -uo pipefail
tl64=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
cd "$work" || exit 1
ncgen -k nc3 -o classic3.nc "$data/read_classic.cdl" || exit 1
ncgen -k nc6 -o classic6.nc "$data/read_classic.cdl" || exit 1
ncgen -k nc4 -o nc4.nc "$data/read_nc4.cdl" || exit 1
/usr/bin/python3 "$data/make_python_file.py" || exit 1
cp "$data/show_file.pro" "$data/show_var.pro" .
banner=$("$tl64" -h 2>&1 >/dev/null)
actual=$("$tl64" "$data/read_files.pro" </dev/null 2>&1)
actual=${actual#"$banner"}
actual=${actual#$'\n\n'}
diff -u "$data/read_files.out" <(printf '%s\n' "$actual")
