#!/usr/bin/env bash
# A tree registered with XMANAGER, /NO_BLOCK gets its events while tl64 waits for piped input:
# three timers fire during a pause in the input, the handler destroys the tree at the third.
# widgets_piped_check.sh TL64 ROUTINE_DIR
set -uo pipefail
tl64=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime HOME=$runtime
actual=$(cd "$2" && {
  printf '%s\n' "b = widget_base()" "widget_control, b, /realize" "xmanager, 'wt_demo', b, /no_block" \
    "widget_control, b, timer=0.1" "widget_control, b, timer=0.2" "widget_control, b, timer=0.3" \
    "print, 'typed', xregistered('wt_demo')"
  sleep 2
  printf '%s\n' "print, 'later', xregistered('wt_demo')"
} | timeout 20 "$tl64" 2>&1 | grep -E '^(typed|later|event)')
expected=$'typed           1\nevent       1 WIDGET_TIMER\nevent       2 WIDGET_TIMER\nevent       3 WIDGET_TIMER\nlater           0'
if [[ $actual != "$expected" ]]; then
  diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$actual")
  exit 1
fi
