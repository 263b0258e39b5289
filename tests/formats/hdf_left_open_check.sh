#!/usr/bin/env bash
# An SD file created, written and never ended is ended when the session ends, by EXIT or at the
# end of the input: hdiff then finds it equal to the same content written by pyhdf.
# hdf_left_open_check.sh TL64 DATA_DIR
set -uo pipefail
tl64=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
cd "$work" || exit 1
/usr/bin/python3 - <<'PY' || exit 1
import numpy as np
from pyhdf.SD import SD, SDC
sd = SD('expected.hdf', SDC.WRITE | SDC.CREATE | SDC.TRUNC)
sd.attr('title').set(SDC.CHAR8, 'left open')
sds = sd.create('x', SDC.INT32, [3, 4])
sds[:] = np.arange(12, dtype=np.int32).reshape(3, 4)
sds.attr('units').set(SDC.CHAR8, 'm')
sds.endaccess()
sd.end()
PY
{ cat "$data/left_open.pro"; echo "exit"; } >with_exit.pro
status=0
for script in "$data/left_open.pro" with_exit.pro; do
  rm -f open.hdf
  output=$("$tl64" "$script" </dev/null 2>&1)
  if grep -qE '^(% |==[0-9]+==)' <<<"$output"; then
    echo "FAILED ($script): the script reported"; grep -E '^(% |==[0-9]+==)' <<<"$output"; status=1
  fi
  hdiff open.hdf expected.hdf || { echo "FAILED: $script"; status=1; }
done
exit $status
