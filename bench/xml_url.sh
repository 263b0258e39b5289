#!/usr/bin/env bash
# SAX parsing and URL transfers, each beside its peer in the same run.
# One line per case: our seconds, the peer's seconds, peer / ours (above 1: we are faster).
#   sax_count: a SAX subclass counting STARTELEMENT calls over a SAX_MB document (default 100)
#              of elements with attributes and text   (xml.sax, a ContentHandler counting)
#   get_file:  GET of a GET_MB file (default 500) from a loopback HTTP server to a file
#   get_buffer: the same with /BUFFER                 (both beside curl -s -o FILE URL)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
sax_mb=${SAX_MB:-100}
get_mb=${GET_MB:-500}
if [[ -z ${TL64:-} ]]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
        -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
    cmake --build "$build" --target tl64 >/dev/null
    TL64="$build/bin/tl64"
fi
work=$(mktemp -d)
server_pid=
trap '[[ -n $server_pid ]] && kill $server_pid; rm -rf "$work"' EXIT
cd "$work"
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY

"$python" - "$sax_mb" "$get_mb" <<'EOF_MAKE'
import os, sys
sax_mb, get_mb = int(sys.argv[1]), int(sys.argv[2])
with open("doc.xml", "w") as out:
    out.write("<root>\n")
    row = '<item id="%d" kind="k%d">text of item %d</item>\n'
    n = 0
    while out.tell() < sax_mb * 1000000:
        out.write("".join(row % (i, i % 7, i) for i in range(n, n + 10000)))
        n += 10000
    out.write("</root>\n")
with open("big.bin", "wb") as out:
    block = os.urandom(1 << 20)
    for _ in range(get_mb):
        out.write(block)
EOF_MAKE

cat >count__define.pro <<'EOF_PRO'
PRO count::StartElement, uri, local, qname, names, values
  self.n++
END
PRO count__define
  s = {count, INHERITS ZUDAVEZORAR, n: 0L}
END
EOF_PRO

best() {  # best of three runs of a command printing its own seconds
    local b=
    for _ in 1 2 3; do
        local t
        t=$("$@")
        if [[ -z $b ]] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
    done
    echo "$b"
}

ours() {  # seconds of the second statement, timed inside the interpreter
    printf '%s\n' "$1" 't0 = SYSTIME(1)' "$2" 'PRINT, FORMAT="(F0.3)", SYSTIME(1) - t0' >ours.pro
    "$TL64" ours.pro </dev/null 2>/dev/null | grep -E "^[0-9]+\.[0-9]+$" | tail -1
}

theirs_sax() {
    "$python" - <<'EOF_PY'
import time, xml.sax
class H(xml.sax.ContentHandler):
    n = 0
    def startElement(self, name, attrs):
        self.n += 1
t = time.perf_counter()
h = H()
xml.sax.parse("doc.xml", h)
print("%.3f" % (time.perf_counter() - t))
EOF_PY
}

report() { awk -v c="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%-11s %8.3f %8.3f %6.2f\n", c, a, b, b / a }'; }

a=$(best ours "o = OBJ_NEW('count')" "o.ParseFile, 'doc.xml'")
b=$(best theirs_sax)
report sax_count "$a" "$b"

"$python" -m http.server --bind 127.0.0.1 0 >server.log 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q "port" server.log && break; sleep 0.1; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' server.log | head -1)
url="http://127.0.0.1:$port/big.bin"
theirs_curl() {
    local t0 t1
    t0=$(date +%s.%N)
    curl -s -o got.bin "$url"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
c=$(best theirs_curl)
a=$(best ours "u = OBJ_NEW('ZIZEZURIV')" "x = u.Get(URL='$url', FILENAME='ours.bin')")
report get_file "$a" "$c"
a=$(best ours "u = OBJ_NEW('ZIZEZURIV')" "x = u.Get(URL='$url', /BUFFER)")
report get_buffer "$a" "$c"
