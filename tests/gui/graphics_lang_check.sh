#!/usr/bin/env bash
# Runs one window-device script like a language test, on Qt's offscreen platform (one 800 x 800
# screen) with no display named: graphics_lang_check.sh TL64 SCRIPT.pro.
set -uo pipefail
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
unset DISPLAY WAYLAND_DISPLAY TL_DISABLE_HIDPI_TV_SCALING
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime
exec "$(dirname "$0")/../lang/run_one.sh" "$1" "$2"
