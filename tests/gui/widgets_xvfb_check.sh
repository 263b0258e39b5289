#!/usr/bin/env bash
# The widget tests that need a real X server, on a private Xvfb: widgets_xvfb_check.sh
# TL_WIDGET_TESTS TL64_GUI. The windowed console must serve a tree registered without blocking
# while it waits for a line: the handler writes the event's name and ends the program. Skipped
# (status 77) where xvfb-run is not installed.
set -uo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed"; exit 77; }
tests=$(realpath "$1")
tl64_gui=$(realpath "$2")
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
unset WAYLAND_DISPLAY
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb TL_WIDGETS_XCB=1 \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$tests" --gtest_filter='Widgets.Xcb*:WidgetKinds.Xcb*' || exit 1

cd "$runtime" || exit 1
cat > served_event.pro <<'PRO'
pro served_event, ev
  openw, u, 'served.txt', /get_lun & printf, u, tag_names(ev, /structure_name) & free_lun, u
  exit
end
PRO
printf '%s\n' "b = widget_base()" "widget_control, b, /realize" "xmanager, 'served', b, /no_block" \
  "widget_control, b, timer=0.2" > start.pro
HOME=$runtime XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb timeout 30 \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$tl64_gui" start.pro >/dev/null 2>&1
if [[ "$(cat served.txt 2>/dev/null)" != WIDGET_TIMER ]]; then
  echo "FAILED: the windowed console did not serve the widget tree"
  exit 1
fi
