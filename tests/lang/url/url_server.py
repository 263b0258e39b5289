#!/usr/bin/python3
"""The URL tests' HTTP server on 127.0.0.1 at a free port.

Writes "port pid" to the file named by its argument once it listens, serves files from its own
folder, /loop (a redirect to itself), /tofile (a redirect to file://), /echo (PUT, POST and
DELETE answer with what they received) and /log (the request lines so far). With a certificate
and a key file after the port file it speaks HTTPS. It ends by itself after 120 seconds in case
nobody stops it.
"""
import http.server
import os
import ssl
import sys
import threading

LOG = []


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _answer(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _record(self):
        LOG.append(self.command + " " + self.path)

    def do_GET(self):
        self._record()
        if self.path == "/loop":
            return self._answer(302, b"", [("Location", "/loop")])
        if self.path == "/tofile":
            return self._answer(302, b"", [("Location", "file:///etc/hostname")])
        if self.path == "/log":
            return self._answer(200, ("\n".join(LOG) + "\n").encode())
        if self.path == "/headers":
            text = "".join(f"{k}: {v}\n" for k, v in self.headers.items() if k.startswith("X-"))
            return self._answer(200, text.encode())
        return super().do_GET()

    def _echo(self):
        self._record()
        n = int(self.headers.get("Content-Length", "0") or 0)
        data = self.rfile.read(n) if n else b""
        self._answer(200, (self.command + " " + repr(data)[1:] + "\n").encode())

    do_PUT = _echo
    do_POST = _echo
    do_DELETE = _echo


def main():
    sys.argv[2:] = [os.path.abspath(a) for a in sys.argv[2:]]
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(sys.argv[1] + ".part", "w") as f:
        f.write(f"{server.server_address[1]} {os.getpid()}\n")
    os.rename(sys.argv[1] + ".part", sys.argv[1])
    threading.Timer(120, server.shutdown).start()
    server.serve_forever()


main()
