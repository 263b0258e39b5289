#!/bin/sh
# Every defined dynamic symbol of the library is tlx:: API, and the library needs libtamrel.so,
# found beside it.
set -eu
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{ print $3 }' | c++filt)
[ -n "$symbols" ] || { echo "FAIL: no symbols"; exit 1; }
others=$(printf '%s\n' "$symbols" | grep -v '^tlx::' || true)
if [ -n "$others" ]; then
    echo "FAIL: symbols outside tlx::"
    printf '%s\n' "$others"
    exit 1
fi
readelf -d "$library" | grep -q 'NEEDED.*\[libtamrel\.so\]' || { echo "FAIL: libtamrel.so not needed"; exit 1; }
readelf -d "$library" | grep -Eq '(RPATH|RUNPATH).*\[\$ORIGIN\]' || { echo "FAIL: no \$ORIGIN search path"; exit 1; }
echo "ok: $(printf '%s\n' "$symbols" | wc -l) tlx:: symbols, libtamrel.so needed"
