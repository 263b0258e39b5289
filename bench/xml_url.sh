#!/usr/bin/env bash
# SAX parsing and URL transfers, each beside its peer (bench/lib: each side times itself, the
# sides alternate, medians and peer / ours: above 1, we are faster).
#   sax_count: a SAX subclass counting STARTELEMENT calls over a SAX_MB document (default 100)
#              of elements with attributes and text   (xml.sax, a ContentHandler counting)
#   get_file:  GET of a GET_MB file (default 500) from a loopback HTTP server to a file
#   get_buffer: the same with /BUFFER                 (both beside curl -s -o FILE URL, its own
#              time_total)
# TL64=path/to/tl64 uses that interpreter instead of building the release tree.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64
cd "$bench_work"
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY

"$bench_python" - "${SAX_MB:-100}" "${GET_MB:-500}" <<'EOF_MAKE'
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

"$bench_python" -m http.server --bind 127.0.0.1 0 >server.log 2>&1 &
server_pid=$!
trap 'kill $server_pid; rm -rf "$bench_work"' EXIT
for _ in $(seq 100); do grep -q "port" server.log && break; sleep 0.1; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' server.log | head -1)

URL="http://127.0.0.1:$port/big.bin" bench_table <<'PY'
import os
from harness import *

url = os.environ["URL"]
sax = """import xml.sax
class H(xml.sax.ContentHandler):
    n = 0
    def startElement(self, name, attrs):
        self.n += 1"""
curl = ["curl", "-s", "-o", "got.bin", "-w", "%{time_total}\\n", url]
run("case", "peer", [
    statements("sax_count", "o = OBJ_NEW('count')", "o.ParseFile, 'doc.xml'", sax, "xml.sax.parse('doc.xml', H())"),
    Case("get_file", tl_timing("u = OBJ_NEW('ZIZEZURIV')", "x = u.Get(URL='%s', FILENAME='ours.bin')" % url), curl),
    Case("get_buffer", tl_timing("u = OBJ_NEW('ZIZEZURIV')", "x = u.Get(URL='%s', /BUFFER)" % url), curl),
], width=11)
PY
