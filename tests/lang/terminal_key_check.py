#!/usr/bin/env python3
"""GET_KBRD in console mode: terminal_key_check.py TL64 CASE.

terminal: tl64 runs on a pseudo-terminal. GET_KBRD(1) takes one key without Enter and without
echo, the terminal's settings coming back afterwards; GET_KBRD(0) returns a key typed meanwhile,
else ''; Ctrl+C interrupts a waiting GET_KBRD(1) and the session goes on.
piped: standard input is a pipe. GET_KBRD(1) reads one byte of it, '' at the end of the input,
and GET_KBRD(0) reads nothing.

Every wait is a generous deadline that only fails a run that never gets there."""
import os
import subprocess
import sys
import tempfile
import termios
import time

from pty_terminal import DEADLINE, PtyTerminal, fail


class Terminal(PtyTerminal):
    def __init__(self, tl64, home):
        super().__init__(tl64, dict(os.environ, HOME=home, TERM="dumb"))

    def wait_mode(self, key_mode):
        """Until the terminal is in key mode (no line editing, no echo) or back in line mode."""
        end = time.monotonic() + DEADLINE
        while True:
            flags = self.lflag()
            if key_mode and not flags & (termios.ICANON | termios.ECHO):
                return
            if not key_mode and flags & termios.ICANON and flags & termios.ECHO:
                return
            if time.monotonic() > end:
                fail("terminal never reached %s mode" % ("key" if key_mode else "line"))
            time.sleep(0.01)


def terminal_case(tl64, home):
    t = Terminal(tl64, home)
    t.read_until("TL> ")
    # One key, no Enter: the statement goes on only because the key alone was taken. It then
    # waits for a file, so the terminal's settings are seen while no line is being read.
    go_on = os.path.join(home, "go_on")
    t.send("print, 'rea' + 'dy1' & x = get_kbrd(1) & print, 'got', byte(x) & "
           "while ~file_test('%s') do wait, 0.01 & print, 'fin' + 'ished'\n" % go_on)
    t.read_until("ready1")
    t.wait_mode(True)
    t.send("k")
    shown = t.read_until("got")
    if b"k" in shown:
        fail("the key was echoed: %r" % shown)
    t.read_until("107")
    t.wait_mode(False)
    open(go_on, "w").close()
    t.read_until("finished")
    # Nothing typed: GET_KBRD(0) gives '' at once. A key typed while it polls is returned.
    t.send("print, 'none', strlen(get_kbrd(0))\n")
    t.read_until("none           0")
    t.send("print, 'rea' + 'dy2' & repeat k = get_kbrd(0) until k ne '' & print, 'polled', byte(k)\n")
    t.read_until("ready2")
    t.send("z")
    t.read_until("polled")
    t.read_until("122")
    # Ctrl+C interrupts the wait; the terminal is restored and the session goes on.
    t.send("print, 'rea' + 'dy3' & x = get_kbrd(1) & print, 'not' + ' reached'\n")
    t.read_until("ready3")
    t.wait_mode(True)
    t.send("\x03")
    t.read_until("User interrupt")
    t.send("print, 'al' + 'ive'\n")
    rest = t.read_until("alive")
    if b"not reached" in rest:
        fail("the statement after the interrupted GET_KBRD ran")
    t.send("exit\n")
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        done, status = os.waitpid(t.pid, os.WNOHANG)
        if done:
            if status != 0:
                fail("exit status %d" % status)
            return
        try:
            os.read(t.fd, 4096)
        except OSError:
            pass
        time.sleep(0.05)
    fail("the session did not end")


def piped_case(tl64, home):
    script = ("x = get_kbrd(1) & y = get_kbrd() & z = get_kbrd(0) & print, byte(x), byte(y), strlen(z)\n"
              "ab\n"
              "print, 'next'\n"
              "w = get_kbrd(1) & print, 'end', strlen(w)\n")
    run = subprocess.run([tl64], input=script.encode(), capture_output=True, timeout=DEADLINE,
                         env=dict(os.environ, HOME=home))
    words = run.stdout.decode().split()
    at = words.index("97") if "97" in words else -1
    if at < 0 or words[at:at + 3] != ["97", "98", "0"]:
        fail("bytes of the piped input not read one by one: %r" % run.stdout)
    if "next" not in words or words[-2:] != ["end", "0"]:
        fail("the rest of the input or its end is wrong: %r" % run.stdout)


def main():
    tl64, case = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        {"terminal": terminal_case, "piped": piped_case}[case](tl64, home)


main()
