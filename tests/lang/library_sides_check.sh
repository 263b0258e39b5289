#!/usr/bin/env bash
# The library sides from outside the session: library_sides_check.sh TL64.
# A plain session maps none of them; a copy of the program whose lib/ lacks the netCDF side
# reports a clear error naming that library at each call, and the session goes on; so does a
# copy whose ODE or Qt side is cut short, refused before the loader maps it.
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

# Cut short inside the program headers' reach and past them: the error is caught like any other.
cut_short() {  # LIBRARY BYTES CALL EXPECTED
  cp -a "$build/lib/$1" "$work/lib/$1"
  truncate -s "$2" "$work/lib/$1"
  local call="catch, e & if e ne 0 then begin & print, 'caught' & catch, /cancel & endif & $3"
  out=$(printf '%s\n%s\n%s\n' "$call" "$3" "print, 'alive', 1 + 2" | QT_QPA_PLATFORM=offscreen "$work/bin/tl64" 2>&1)
  local status=$?
  [[ $status -eq 0 ]] || fail "$1 cut to $2 bytes: exit status $status: $out"
  grep -qx 'caught' <<<"$out" || fail "$1 cut to $2 bytes: the error was not caught: $out"
  [[ $(grep -cF "$4" <<<"$out") -eq 2 ]] || fail "$1 cut to $2 bytes: no clear error at each call: $out"
  grep -qx 'alive       3' <<<"$out" || fail "$1 cut to $2 bytes: the session did not go on: $out"
  cp -a "$build/lib/$1" "$work/lib/$1"
}
for bytes in 4096 20000; do
  cut_short libtamrel_ode.so "$bytes" "r = rk4([1.], [0.], 0., 0.1, 'dd')" \
    '% Error: RK4: shared library: libtamrel_ode.so (differential equations) cannot be loaded: the file is cut short or damaged'
  cut_short libtamrel_qt.so "$bytes" "b = widget_base()" \
    'lib/libtamrel_qt.so: the file is cut short or damaged'
done
# Damaged inside its well-formed structure (a needed library's name holds a control byte): the
# loader refuses it, and its message shows that byte escaped, never raw.
cp -a "$build/lib/libtamrel_ode.so" "$work/lib/libtamrel_ode.so"
perl -0pi -e 's/libstdc\+\+\.so\.6/libstdc\x01+.so.6/' "$work/lib/libtamrel_ode.so"
out=$(printf "r = rk4([1.], [0.], 0., 0.1, 'dd')\nprint, 'alive', 1 + 2\n" | "$work/bin/tl64" 2>&1)
message='% Error: RK4: shared library: libtamrel_ode.so (differential equations) cannot be loaded: '
message+='libstdc\x01+.so.6: cannot open shared object file: No such file or directory'
grep -qxF "$message" <<<"$out" || fail "the damaged name is not escaped: $(cat -v <<<"$out")"
[[ $out != *$'\x01'* ]] || fail "a raw byte of the file reached the message"
grep -qx 'alive       3' <<<"$out" || fail "the session did not go on after the damaged side: $out"
cp -a "$build/lib/libtamrel_ode.so" "$work/lib/libtamrel_ode.so"
echo "ok"
