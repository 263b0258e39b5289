#!/usr/bin/env bash
# The windowed console ends on SIGTERM once its window is open, saving its history as closing the
# window does: gui_termination_check.sh TL64_GUI.
set -uo pipefail
tl64_gui=$(realpath "$1")
home=$(mktemp -d)
trap 'rm -rf "$home"; [[ -n ${pid:-} ]] && kill -9 "$pid" 2>/dev/null' EXIT
cd "$home" || exit 1
unset WAYLAND_DISPLAY TL_OPTIONS TL_STARTUP VUV_STARTUP
HOME=$home DISPLAY=:offscreen QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$home "$tl64_gui" </dev/null >"$home/log" 2>&1 &
pid=$!
# The window is open once the console catches SIGINT and SIGTERM (bits 2 and 15 of the caught-
# signal mask; SIGTERM's handler comes a moment after SIGINT's). Until the shell's child has become
# tl64_gui, the mask is the shell's own.
caught() {
  [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$tl64_gui" ]] || return 0
  awk '/^SigCgt/ {print $2}' "/proc/$pid/status" 2>/dev/null
}
handlers_set() { [[ -n ${mask:-} ]] && (( ((16#$mask >> 1) & 1) && ((16#$mask >> 14) & 1) )); }
for ((i = 0; i < 600; i++)); do
  mask=$(caught)
  handlers_set && break
  kill -0 "$pid" 2>/dev/null || { echo "FAILED: tl64_gui ended before its window opened"; cat "$home/log"; exit 1; }
  sleep 0.1
done
handlers_set || { echo "FAILED: the window never opened"; exit 1; }
kill -TERM "$pid"
for ((i = 0; i < 300; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAILED: tl64_gui is still running after SIGTERM"
  exit 1
fi
wait "$pid"
status=$?
pid=
[[ $status -eq 143 ]] || { echo "FAILED: status $status, not 128 + SIGTERM"; cat "$home/log"; exit 1; }
[[ -f $home/.tl_history ]] || { echo "FAILED: the history was not saved"; exit 1; }
echo ok
