#!/usr/bin/env bash
# The library sides from outside the session: library_sides_check.sh TL64.
# A plain session maps none of them; a copy of the program whose lib/ lacks the netCDF side
# reports a clear error naming that library at each call, and the session goes on.
set -uo pipefail
tl64=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
fail() {
  echo "FAILED (library sides): $*"
  exit 1
}

mapped=$(LD_DEBUG=libs "$tl64" -e "x = 1" 2>&1 | grep -o 'libtamrel_[a-z]*\.so' | sort -u | tr '\n' ' ')
[[ -z $mapped ]] || fail "a plain session maps $mapped"

build=$(cd "$(dirname "$tl64")/.." && pwd)
cp -a "$build/bin" "$build/lib" "$work/"
rm "$work/lib/libtamrel_ncdf.so"
out=$(printf "x = ncdf_exists()\nx = ncdf_exists()\nprint, 'alive', 1 + 2\nprint, query_png('none.png')\n" |
  "$work/bin/tl64" 2>&1)
message='% Error: NCDF_EXISTS: shared library: libtamrel_ncdf.so (netCDF files) cannot be loaded: '
message+='cannot open shared object file: No such file or directory'
[[ $(grep -cxF "$message" <<<"$out") -eq 2 ]] || fail "no clear error at each call: $out"
grep -qx 'alive       3' <<<"$out" || fail "the session did not go on: $out"
grep -qx '           0' <<<"$out" || fail "another side did not load: $out"
echo "ok"
