#!/usr/bin/env bash
# Runs tl64_gui on Qt's offscreen platform with the test driver preloaded, then checks what the
# driver saved of the output pane and the history the window left: gui_console_check.sh TL64_GUI
# DRIVER_LIBRARY ARTIFACT_DIR.
set -uo pipefail
tl64_gui=$(realpath "$1")
driver=$(realpath "$2")
artifacts=$(realpath -m "$3")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$artifacts"
rm -f "$artifacts/gui_console.png" "$artifacts/gui_console.txt"

fail() {
  echo "FAILED: $*"
  [[ -f $artifacts/gui_console.txt ]] && { echo "--- pane"; cat "$artifacts/gui_console.txt"; }
  echo "--- output"; cat "$home/log"
  exit 1
}

# The long loop that Ctrl+C stops, as a routine found in the working directory.
cat >"$home/gui_spin.pro" <<'PRO'
pro gui_spin
  for i=0L,2000000000L do begin
    x=i
  endfor
end
PRO
cd "$home" || exit 1

unset WAYLAND_DISPLAY TL_OPTIONS TL_STARTUP VUV_STARTUP
# The offscreen platform draws without a display; the engine only asks that one is named.
HOME=$home DISPLAY=:offscreen QT_QPA_PLATFORM=offscreen TL_GUI_ARTIFACTS=$artifacts LD_PRELOAD=$driver \
  timeout 60 "$tl64_gui" </dev/null >"$home/log" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "tl64_gui ended with status $status"
[[ -s $artifacts/gui_console.png ]] || fail "no screenshot"
grep -qx 'abc' "$artifacts/gui_console.txt" || fail "the pane does not show abc"
grep -q '^% User interrupt in GUI_SPIN' "$artifacts/gui_console.txt" || fail "Ctrl+C did not interrupt the loop"
grep -qx "print, 'abc'" "$home/.tl_history" || fail "the history was not saved on close"
grep -qx 'gui_spin' "$home/.tl_history" || fail "the loop's call is not in the history"
echo "gui console: abc shown, loop interrupted, screenshot in $artifacts/gui_console.png"
