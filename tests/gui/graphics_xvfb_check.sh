#!/usr/bin/env bash
# The window tests that need a real X server, on a private Xvfb: graphics_xvfb_check.sh
# TL_GRAPHICS_TESTS. Skipped (status 77) where xvfb-run is not installed.
set -uo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed"; exit 77; }
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
unset WAYLAND_DISPLAY
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb TL_GRAPHICS_XCB=1 \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$1" --gtest_filter='Xcb*'
