"""tl64 on a pseudo-terminal, for the console checks: output read up to a text within a generous
deadline that only fails a run that never gets there."""
import os
import pty
import select
import sys
import termios
import time

DEADLINE = 60.0


def fail(text):
    print("FAILED:", text)
    sys.exit(1)


def read_until(fd, seen, text):
    """Output of fd until text (str or bytes) has appeared in it, seen being what was read
    before; returns everything up to the text's end and the rest read past it."""
    want = text.encode() if isinstance(text, str) else text
    end = time.monotonic() + DEADLINE
    while want not in seen:
        left = end - time.monotonic()
        if left <= 0:
            fail("timed out waiting for %r; output: %r" % (want, seen))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                fail("end of output waiting for %r; output: %r" % (want, seen))
            seen += chunk
    at = seen.index(want) + len(want)
    return seen[:at], seen[at:]


class PtyTerminal:
    def __init__(self, tl64, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(tl64, [tl64], env)
        self.seen = b""

    def read_until(self, text):
        """Output until text has appeared; returns everything up to its end (the rest stays in
        seen)."""
        before, self.seen = read_until(self.fd, self.seen, text)
        return before

    def send(self, text):
        os.write(self.fd, text.encode() if isinstance(text, str) else text)

    def lflag(self):
        return termios.tcgetattr(self.fd)[3]
