#!/usr/bin/env python3
"""The console prompt on a pseudo-terminal: terminal_prompt_check.py TL64 CASE.

utf8: text typed at the prompt reaches the statement byte for byte as UTF-8, whatever locale the
environment names (none, the plain C one, one not installed, a one-byte one); numbers keep their
C form; the editor moves and deletes over whole characters; the history keeps such lines and
recalls them and the lines older than them.
raw_bytes: bytes typed that are no UTF-8 (a Latin-1 byte, 0xFF, a cut sequence, and the bytes of
the private characters the editor carries such bytes as) reach the statement as those bytes, and
the history keeps and recalls them.
byte_display: the editor shows such a byte as the byte (\xE9), never as its private character,
also for the 4-, 5- and 6-byte forms of codes past U+10FFFF; the byte belongs to the word it
stands in (Ctrl+W), and the editor moves and deletes over it whole.
caret: a syntax error's caret stands under the offending character as the terminal shows it,
after the prompt (wide characters take two columns, a byte that is no character four, a control
character and a character with no glyph as many as the editor shows them in), and after output
the prompt follows on its line (ended with $); the report of such a line starts a line of its own.
read_interrupt: Ctrl+C while READ or READF waits at its prompt ends it at once with the interrupt
message, at the main level, in a routine (under CATCH too) and in EXECUTE; what is typed next is a
statement again, the variable keeps its value, and continuing goes on after the READ.
continued_interrupt: Ctrl+C at a line that continues a statement ($) abandons the whole statement:
nothing of it runs, and the next line is a statement of its own.
interrupt_line: the interrupt message of a running statement starts on a line of its own, not
after the "^C" the terminal echoed.
hangup, terminate: closing the terminal, or SIGTERM, at the prompt, while a statement runs (also
code run by EXECUTE), in READ or in a long built-in, saves the history as EXIT does and ends the
process (not killed by the signal).
terminate_piped: SIGTERM while piped input is awaited ends the process the same way.
journal: a hang-up or SIGTERM while a long built-in runs loses nothing journalled: the lines typed
and the output they printed are in the journal file.
held_stop: a STOP inside a LIST::MAP callback shows the prompt while the built-in waits; a line
typed there runs in the callback (Ctrl+C only abandons a line being typed), and .CONTINUE goes on
in it, the element it answers kept; Ctrl+C in a running callback ends the whole statement: no
later callback runs and the variable keeps its value.
journal_unfinished: output left unfinished (ended with $) is in the journal file as soon as it is shown,
also in a running loop, so a hang-up, SIGTERM or SIGKILL loses none of it; the interrupt message
after such output starts a line of its own on the terminal and in the journal.

Every wait is a generous deadline that only fails a run that never gets there."""
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

from pty_terminal import DEADLINE, PtyTerminal, fail, read_until

UP = "\x1b[A"
# The prompt shown after a line has run; the editor's redraws of a line show it after a CR only.
PROMPT = "\nTL> "



def session_env(home, **names):
    env = {k: v for k, v in os.environ.items() if k not in ("LANG", "LC_ALL", "LC_CTYPE", "LC_NUMERIC")}
    env.update(HOME=home, TERM="dumb", **names)
    return env


class Terminal(PtyTerminal):
    def __init__(self, tl64, env):
        super().__init__(tl64, env)
        self.status = None

    def read_until(self, text):
        """As the plain terminal's; a prompt read is followed by waiting for the editor to take
        the terminal, since keys sent before that are cooked by the line discipline."""
        out = super().read_until(text)
        if text == PROMPT:
            self.wait_edit_mode()
        return out

    def wait_edit_mode(self):
        """Until the editor has the terminal (no line mode); a session that never gets there
        (no editor on this prompt) is left to the checks that follow."""
        end = time.monotonic() + 5.0
        while termios.tcgetattr(self.fd)[3] & termios.ICANON and time.monotonic() < end:
            time.sleep(0.002)

    def wait_line_mode(self):
        """Until the editor has given the terminal back (a statement runs)."""
        end = time.monotonic() + DEADLINE
        while True:
            flags = termios.tcgetattr(self.fd)[3]
            if flags & termios.ICANON and flags & termios.ECHO:
                return
            if time.monotonic() > end:
                fail("the terminal never went back to line mode")
            time.sleep(0.01)

    def wait_end(self, close=False):
        """Until the process has ended (reading its output meanwhile); its wait status."""
        if close:
            os.close(self.fd)
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = status
                if not close:
                    os.close(self.fd)
                return status
            if not close:
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                if ready:
                    try:
                        os.read(self.fd, 4096)
                    except OSError:
                        pass
            else:
                time.sleep(0.05)
        fail("the session did not end")


def history_lines(home):
    path = os.path.join(home, ".tl_history")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().split(b"\n")


def check_ended_by_itself(status, code=None):
    if os.WIFSIGNALED(status):
        fail("the process was killed by signal %d" % os.WTERMSIG(status))
    if code is not None and os.WEXITSTATUS(status) != code:
        fail("exit status %d, not %d" % (os.WEXITSTATUS(status), code))


# ---- utf8 ---------------------------------------------------------------------------------------

# Locale settings of the environment: none, the plain C locale, a UTF-8 one that exists and one
# that uses decimal commas (whether or not it is installed).
UTF8_ENVIRONMENTS = [
    {},
    {"LC_ALL": "C"},
    {"LANG": "C.UTF-8"},
    {"LANG": "de_DE.UTF-8"},
    {"LC_ALL": "de_DE.UTF-8"},
]

# Statement typed, text its output must hold.
UTF8_STATEMENTS = [
    ("s = 'café' & print, strlen(s), '<' + s + '>'", "5<café>"),
    ("s = 'Å' & print, 'bytes', byte(s)", "bytes 195 133"),
    ("print, '°C'", "\n°C\r\n"),
    ("print, strupcase('ñx'), ' ', strmid('日本語', 3, 3)", "ñX 本"),
    # Numbers keep their C form, the environment's decimal comma notwithstanding.
    ("print, 2.5, float('1.25') * 2, ' ' + string(0.5d, format='(f4.2)')", "2.50000      2.50000 0.50"),
    ("print, double('3,5'), 1e10", "3.0000000  1.00000e+10"),
]

LEFT, RIGHT, BACKSPACE, DELETE, HOME, END = "\x1b[D", "\x1b[C", "\x7f", "\x1b[3~", "\x01", "\x05"

# Keys typed, text the output must hold, the line as the history keeps it: the editor moves and
# deletes over whole characters.
UTF8_EDITS = [
    ("print, '<' + 'aéb" + LEFT + BACKSPACE + END + "' + '>'", "<ab>", "print, '<' + 'ab' + '>'"),
    ("print, '<' + 'x日本" + LEFT + LEFT + DELETE + END + "' + '>'", "<x本>", "print, '<' + 'x本' + '>'"),
    ("print, '<' + 'éü" + LEFT + LEFT + RIGHT + "ö" + END + "' + '>'", "<éöü>", "print, '<' + 'éöü' + '>'"),
    ("'<' + 'Ωμ' + '>'" + HOME + "print, " + END + ", strlen('Ωμ')", "<Ωμ>           4",
     "print, '<' + 'Ωμ' + '>', strlen('Ωμ')"),
]


def built_locale(home, charset):
    """Settings naming a German locale (decimal commas) in charset, built here where the system
    can build one; else None."""
    where = os.path.join(home, "locales")
    os.makedirs(where, exist_ok=True)
    name = "de_DE." + charset
    try:
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", charset, os.path.join(where, name)],
                              capture_output=True, timeout=DEADLINE)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(where, name)):
        return None
    return {"LOCPATH": where, "LC_ALL": name}


def utf8_case(tl64, home):
    older = "print, 'old' + 'est'"
    kept = "print, 'ünï' + 'cödé'"
    # Environment, whether its character set is UTF-8 (the editor then edits whole characters;
    # in a one-byte set every byte is a character, and the bytes still pass unchanged).
    environments = [(names, True) for names in UTF8_ENVIRONMENTS]
    for charset, utf8 in (("UTF-8", True), ("ISO-8859-1", False)):
        installed = built_locale(home, charset)
        if installed:
            environments.append((installed, utf8))
        else:
            print("SKIPPED: the installed locale de_DE.%s; localedef cannot build it here"
                  " (Debian's locales package provides it)" % charset, flush=True)
    for names, utf8 in environments:
        with open(os.path.join(home, ".tl_history"), "wb") as f:
            f.write((older + "\n" + kept + "\n").encode())
        typed = [(statement, shown, statement) for statement, shown in UTF8_STATEMENTS]
        if utf8:
            typed += UTF8_EDITS
        t = Terminal(tl64, session_env(home, **names))
        t.read_until(PROMPT)
        for statement, shown, _ in typed:
            t.send(statement + "\n")
            out = t.read_until(PROMPT)
            if shown.encode() not in out or b"rror" in out:
                fail("%r with %r gave %r, not %r" % (statement, names, out, shown))
        # Recalled from the file: the UTF-8 line and the line older than it.
        t.send(UP * (len(typed) + 1) + "\n")
        out = t.read_until(PROMPT)
        if "ünïcödé".encode() not in out:
            fail("the UTF-8 line of the history file was not recalled with %r: %r" % (names, out))
        t.send(UP * (len(typed) + 3) + "\n")
        out = t.read_until(PROMPT)
        if b"oldest" not in out:
            fail("the line older than a UTF-8 one was not recalled with %r: %r" % (names, out))
        # Recalled from this session: past the two recalled lines, the first statement typed.
        t.send(UP * (len(typed) + 2) + "\n")
        out = t.read_until(PROMPT)
        if "5<café>".encode() not in out:
            fail("a UTF-8 line typed was not recalled with %r: %r" % (names, out))
        t.send("exit\n")
        check_ended_by_itself(t.wait_end(), 0)
        saved = history_lines(home)
        for _, _, line in typed:
            if line.encode() not in saved:
                fail("the history file lacks %r with %r: %r" % (line, names, saved))


# ---- raw_bytes ----------------------------------------------------------------------------------

# Text typed inside the quotes, the bytes the string must hold.
RAW_BYTES = [
    (b"caf\xe9", [99, 97, 102, 233]),
    (b"a\xffb", [97, 255, 98]),
    (b"a\xc3", [97, 195]),
    (b"\xe4\xb8", [228, 184]),
    (b"\xf0\x9f\x98!", [240, 159, 152, 33]),
    (b"\xc3\xa9\xe9\x80\xc3\xa9", [195, 169, 233, 128, 195, 169]),
    (b"\x80\xbf", [128, 191]),
    # U+10FF00 and U+10FF7F typed as characters stay those bytes.
    (b"<\xf4\x8f\xbc\x80\xf4\x8f\xbd\xbf>", [60, 244, 143, 188, 128, 244, 143, 189, 191, 62]),
]


def raw_bytes_case(tl64, home):
    for names in ({}, {"LANG": "C.UTF-8"}):
        if os.path.exists(os.path.join(home, ".tl_history")):
            os.remove(os.path.join(home, ".tl_history"))
        t = Terminal(tl64, session_env(home, **names))
        t.read_until(PROMPT)
        typed = []
        for text, values in RAW_BYTES:
            line = b"z = '" + text + b"' & print, strlen(z), fix(byte(z)), format='(\"n\", i0, \" b\", 20(1x, i0))'"
            typed.append(line)
            t.send(line + b"\n")
            out = t.read_until(PROMPT)
            want = ("n%d b" % len(values) + "".join(" %d" % v for v in values)).encode()
            if want not in out or b"rror" in out:
                fail("%r with %r gave %r, not %r" % (text, names, out, want))
        # Recalled from this session's history, the bytes are the same.
        t.send(UP * len(RAW_BYTES) + "\n")
        out = t.read_until(PROMPT)
        if b"n4 b 99 97 102 233" not in out:
            fail("a line with a Latin-1 byte was not recalled as typed with %r: %r" % (names, out))
        t.send("exit\n")
        check_ended_by_itself(t.wait_end(), 0)
        saved = history_lines(home)
        for line in typed:
            if line not in saved:
                fail("the history file lacks %r with %r: %r" % (line, names, saved))
        # Recalled from the history file in a new session, past the recalled line and EXIT.
        t = Terminal(tl64, session_env(home, **names))
        t.read_until(PROMPT)
        t.send(UP * (len(RAW_BYTES) + 2) + "\n")
        out = t.read_until(PROMPT)
        if b"n4 b 99 97 102 233" not in out:
            fail("a line with a Latin-1 byte was not recalled from the file with %r: %r" % (names, out))
        t.send("exit\n")
        check_ended_by_itself(t.wait_end(), 0)


# ---- byte_display -------------------------------------------------------------------------------

CTRL_W = b"\x17"

# Keys typed inside the quotes of a string, what the editor shows of them (None: not checked), the
# bytes the string then holds. The editor's private characters (U+10FF00 + byte - 0x80) are never
# shown: their UTF-8 bytes are F4 8F BC or F4 8F BD and two more.
BYTE_EDITS = [
    (b"caf\xe9", b"caf\\xE9", [99, 97, 102, 233]),
    (b"\xe9\xff", b"\\xE9\\xFF", [233, 255]),
    # Codes past U+10FFFF in the 4- and 5-byte forms are bytes, not \U+10000 or \U+00000.
    (b"\xf4\x90\x80\x80", b"\\xF4\\x90\\x80\\x80", [244, 144, 128, 128]),
    (b"\xf8\x88\x80\x80\x80", b"\\xF8\\x88\\x80\\x80\\x80", [248, 136, 128, 128, 128]),
    # A private character typed travels as its bytes, and shows as them.
    (b"<\xf4\x8f\xbd\xa9>", b"<\\xF4\\x8F\\xBD\\xA9>", [60, 244, 143, 189, 169, 62]),
    # Ctrl+W deletes the word before the cursor; the bytes belong to the word they stand in.
    (b"x \xe9\xe9" + CTRL_W, None, [120, 32]),
    (b"x a\xe9b" + CTRL_W, None, [120, 32]),
    (b"x \xe9a\xf4\x90\x80\x80" + CTRL_W, None, [120, 32]),
    (b"x,\xe9a" + CTRL_W, None, [120, 44]),
    # Moving and deleting go over the byte whole.
    (b"a\xe9b" + (LEFT + BACKSPACE + END).encode(), None, [97, 98]),
    (b"a\xe9\xffb" + (LEFT * 3 + DELETE + END).encode(), None, [97, 255, 98]),
]


def byte_display_case(tl64, home):
    for names in ({}, {"LANG": "C.UTF-8"}):
        t = Terminal(tl64, session_env(home, **names))
        t.read_until(PROMPT)
        for keys, shown, values in BYTE_EDITS:
            t.send(b"z = '" + keys + b"' & print, strlen(z), fix(byte(z)), format='(\"n\", i0, \" b\", 20(1x, i0))'\n")
            out = t.read_until(PROMPT)
            want = ("n%d b" % len(values) + "".join(" %d" % v for v in values)).encode()
            if want not in out or b"rror" in out:
                fail("%r with %r gave %r, not %r" % (keys, names, out, want))
            if b"\xf4\x8f\xbc" in out or b"\xf4\x8f\xbd" in out:
                fail("the editor showed its private character for %r with %r: %r" % (keys, names, out))
            if shown is not None and b"z = '" + shown + b"' & print" not in out:
                fail("the editor showed %r with %r as %r, not %r" % (keys, names, out, shown))
        t.send("exit\n")
        check_ended_by_itself(t.wait_end(), 0)


# ---- caret --------------------------------------------------------------------------------------

# Line typed, the caret line the report shows beneath it.
CARET_LINES = [
    ("x = 'ab' + )", "               ^"),
    ("print, 'é' + ", "                 ^"),
    ("z = 'éééé' , 3 ,, 2", "               ^"),
    ("x = '中文' + )", "                 ^"),
    ("y = '😀😀' + * 3", "                   ^"),
    ("x = 1 + 中", "            ^^"),
    # A byte that is no character shows as \xE9, also each byte of a code past U+10FFFF.
    (b"x = '\xe9\xff' + )", "                     ^"),
    (b"x = '\xf4\x90\x80\x80' + )", "                             ^"),
    # The editor shows a control character as two (^A, ^?; typed after Ctrl+V) and a character
    # with no glyph as its code (\U+0378).
    (b"x = '\x16\x01' + )", "               ^"),
    (b"x = '\x16\x7f\x16\x1b' + )", "                 ^"),
    ("x = '\u0378' + )", "                    ^"),
    ("x = '\U0001f468\u200d\U0001f469' + )", "                 ^"),
]


def caret_case(tl64, home):
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    for line, caret in CARET_LINES:
        t.send(line + (b"\n" if isinstance(line, bytes) else "\n"))
        out = t.read_until(PROMPT)
        if ("\r\n" + caret + "\r\n% Error").encode() not in out:
            fail("the caret under %r is not %r: %r" % (line, caret, out))
    # After output left unfinished the prompt follows it on the line: the caret counts its columns
    # too, and the report starts a line of its own.
    t.send("print, 'fr' + 'ag', format='(a,$)'\n")
    t.read_until("fragTL> ")
    t.wait_edit_mode()
    t.send("x = 'ab' + )\n")
    out = t.read_until(PROMPT)
    if b"x = 'ab' + )\r\n                   ^\r\n% Error" not in out:
        fail("the caret after unfinished output is misplaced: %r" % out)
    t.send("print, 'fr' + 'ag', format='(a,$)'\n")
    t.read_until("fragTL> ")
    t.wait_edit_mode()
    t.send("print, '\u4e2d' + 'x', format='(a,$)'\n")
    t.read_until("\u4e2dxTL> ")
    t.wait_edit_mode()
    t.send("x = 1 + )\n")
    out = t.read_until(PROMPT)
    if b"x = 1 + )\r\n               ^\r\n% Error" not in out:
        fail("the caret after unfinished wide output is misplaced: %r" % out)
    # A prompt of characters wider than their bytes' count: the caret follows its columns.
    t.send("!prompt = '日本> '\n")
    t.read_until("\n日本> ")
    t.send("x = '中' + )\n")
    out = t.read_until("\n日本> ")
    if "\r\n                 ^\r\n% Error".encode() not in out:
        fail("the caret after a wide prompt is misplaced: %r" % out)
    t.send("exit\n")
    check_ended_by_itself(t.wait_end(), 0)


# ---- read_interrupt -----------------------------------------------------------------------------

# A READ waiting at its prompt for a number, for a text, for several values, READF from unit 0,
# in a routine, in a routine under CATCH (the interrupt is no error it catches), in EXECUTE. The
# prompt is built, so that its text shows only once the READ waits, not in the statement's echo.
READ_STATEMENTS = [
    "x = 5 & read, x, prompt='nu' + 'm: '",
    "x = 'five' & read, x, prompt='nu' + 'm: '",
    "x = 5 & y = 6 & read, y, x, prompt='nu' + 'm: '",
    "x = 5 & readf, 0, x, prompt='nu' + 'm: '",
    "x = 'five' & readf, 0, x, format='(a)', prompt='nu' + 'm: '",
    "x = 5 & ri_plain, x",
    "x = 5 & ri_catch, x",
    "x = 5 & r = execute(\"read, x, prompt='nu' + 'm: '\")",
]

READ_ROUTINES = {
    "ri_plain": ["pro ri_plain, x", "  read, x, prompt='nu' + 'm: '", "  print, 'went' + ' on', x", "end"],
    "ri_catch": ["pro ri_catch, x", "  catch, e", "  if e ne 0 then begin", "    catch, /cancel",
                 "    print, 'caught' + ' it'", "    return", "  endif", "  read, x, prompt='nu' + 'm: '", "end"],
}


def read_interrupt_case(tl64, home):
    for name, lines in READ_ROUTINES.items():
        with open(os.path.join(home, name + ".pro"), "w") as f:
            f.write("\n".join(lines) + "\n")
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    t.send("cd, '%s'\n" % home)
    t.read_until(PROMPT)
    for statement in READ_STATEMENTS:
        t.send(statement + " & print, 'not' + ' reached'\n")
        t.read_until("num: ")
        t.send("\x03")
        out = t.read_until(PROMPT)
        if b"User interrupt" not in out or b"not reached" in out or b"caught it" in out:
            fail("Ctrl+C did not end %r at once: %r" % (statement, out))
        # What is typed next is a statement, not data for the READ.
        t.send("print, 'al' + 'ive', x\n")
        out = t.read_until(PROMPT)
        if b"alive" not in out or b"rror" in out:
            fail("the line after the interrupted READ was not a statement: %r" % out)
        if not (b"alive       5" in out or b"alivefive" in out):
            fail("the interrupted READ changed its variable: %r" % out)
        t.send("retall\n")
        t.read_until(PROMPT)
    # Continuing after the interrupted READ goes on after it.
    t.send("x = 5 & ri_plain, x\n")
    t.read_until("num: ")
    t.send("\x03")
    t.read_until(PROMPT)
    t.send(".continue\n")
    out = t.read_until(PROMPT)
    if b"went on       5" not in out or b"rror" in out:
        fail("continuing after the interrupted READ did not go on after it: %r" % out)
    # A READ that is answered still reads.
    t.send("read, z, prompt='nu' + 'm: ' & print, 'got', z * 2\n")
    t.read_until("num: ")
    t.send("21\n")
    out = t.read_until(PROMPT)
    if b"got      42" not in out:
        fail("an answered READ did not read: %r" % out)
    t.send("exit\n")
    check_ended_by_itself(t.wait_end(), 0)


# ---- continued_interrupt ------------------------------------------------------------------------

# Lines typed before the Ctrl+C (each but the last ends with $), text typed on the last line.
CONTINUED_STATEMENTS = [
    (["x = 'fir' + 'st' +$"], ""),
    (["x = 'fir' + 'st' +$"], "'sec' + 'ond'"),
    (["x = 'fir' + 'st' +$", "  'sec' + 'ond' +$"], "'th'"),
    (["print, 'ran' + 'it',$", "  'sec' + 'ond' +$"], ""),
]


def continued_interrupt_case(tl64, home):
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    for lines, typed in CONTINUED_STATEMENTS:
        for line in lines:
            t.send(line + "\n")
            t.read_until(line + "\r\nTL> ")
        t.send(typed)
        if typed:
            t.read_until(typed)
        t.send("\x03")
        t.read_until("\nTL> ")
        # The next line is a statement of its own: had the abandoned one stayed pending, it would
        # take this line as its continuation.
        t.send("print, 'next' + 'line', n_elements(x)\n")
        out = t.read_until(PROMPT)
        if b"nextline           0" not in out or b"rror" in out or b"ranit" in out:
            fail("Ctrl+C did not abandon the continued statement %r: %r" % (lines, out))
    t.send("exit\n")
    check_ended_by_itself(t.wait_end(), 0)


# ---- interrupt_line -----------------------------------------------------------------------------


def interrupt_line_case(tl64, home):
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    for loop in ["while 1 do x = 1", "for i = 0L, 2000000000L do x = i"]:
        t.send("print, 'loop' + 'ing' & " + loop + "\n")
        t.read_until("looping")
        t.wait_line_mode()
        t.send("\x03")
        out = t.read_until("User interrupt")
        if b"^C" in out and not out.split(b"^C")[-1].startswith((b"\r\n", b"\n")):
            fail("the interrupt message follows the echoed ^C: %r" % out)
        if not out[:-len("User interrupt")].endswith(b"\n% "):
            fail("the interrupt message does not start a line: %r" % out)
        t.read_until(PROMPT)
    t.send("exit\n")
    check_ended_by_itself(t.wait_end(), 0)


# ---- hangup, terminate, terminate_piped ---------------------------------------------------------


# Where the hang-up or SIGTERM comes, the statement typed, the texts shown (in order) once it has
# got there. A statement running code from native callers (EXECUTE) keeps its caller stopping too.
ENDING_STATEMENTS = [
    ("at the prompt", "print, 'prompt' + 'typed'", ("prompttyped", PROMPT)),
    ("while running", "print, 'run' + 'ning' & while 1 do x = 1", ("running",)),
    ("in EXECUTE", "c = 'x = 1 ; ' + string(replicate(120b, 5000)) & n = 0 & while 1 do begin & r = execute(c)"
     " & n++ & if n eq 20 then print, 'run' + 'ning' & endwhile", ("running",)),
    ("in READ", "read, v, prompt='va' + 'l: '", ("val: ",)),
    ("in a nested READ", "r = execute(\"read, v, prompt='va' + 'l: '\")", ("val: ",)),
    # A built-in that runs on without a statement end: the session ends a few seconds later all the same.
    ("in a long built-in", "print, 'wai' + 'ting' & wait, 600", ("waiting",)),
]


def run_until_ended(tl64, home, statement, shown, end):
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    t.send(statement + "\n")
    for text in shown:
        t.read_until(text)
    return end(t)


def hangup_case(tl64, home):
    for where, statement, shown in ENDING_STATEMENTS:
        status = run_until_ended(tl64, home, statement, shown, lambda t: t.wait_end(close=True))
        check_ended_by_itself(status)
        if statement.encode() not in history_lines(home):
            fail("the history was not saved on hang-up %s: %r" % (where, history_lines(home)))


def terminate_case(tl64, home):
    def terminate(t):
        os.kill(t.pid, signal.SIGTERM)
        return t.wait_end()

    for where, statement, shown in ENDING_STATEMENTS:
        check_ended_by_itself(run_until_ended(tl64, home, statement, shown, terminate), 128 + signal.SIGTERM)
        if statement.encode() not in history_lines(home):
            fail("the history was not saved on SIGTERM %s: %r" % (where, history_lines(home)))


def terminate_piped_case(tl64, home):
    run = subprocess.Popen([tl64], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=session_env(home))
    run.stdin.write(b"print, 'pi' + 'ped'\n")
    run.stdin.flush()
    read_until(run.stdout.fileno(), b"", "piped")
    run.send_signal(signal.SIGTERM)
    try:
        status = run.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        run.kill()
        fail("the session waiting for piped input did not end on SIGTERM")
    if status != 128 + signal.SIGTERM:
        fail("exit status %d on SIGTERM with piped input" % status)


# ---- journal ------------------------------------------------------------------------------------

# Typed after JOURNAL; each prints a line of its own.
JOURNALLED = ["print, 'line%d' + 'out'" % k for k in range(5)]


def journal_case(tl64, home):
    path = os.path.join(home, "j.pro")
    endings = [("hang-up", lambda t: t.wait_end(close=True)),
               ("SIGTERM", lambda t: (os.kill(t.pid, signal.SIGTERM), t.wait_end())[1])]
    for ending, end in endings:
        t = Terminal(tl64, session_env(home))
        t.read_until(PROMPT)
        t.send("journal, '%s'\n" % path)
        t.read_until(PROMPT)
        for k, statement in enumerate(JOURNALLED):
            t.send(statement + "\n")
            t.read_until("line%dout" % k)
            t.read_until(PROMPT)
        t.send("print, 'wai' + 'ting' & wait, 600\n")
        t.read_until("waiting")
        check_ended_by_itself(end(t))
        with open(path, "rb") as f:
            journal = f.read().split(b"\n")
        for k, statement in enumerate(JOURNALLED):
            if statement.encode() not in journal or (";line%dout" % k).encode() not in journal:
                fail("the journal lost lines on %s: %r" % (ending, journal))
        if b"print, 'wai' + 'ting' & wait, 600" not in journal:
            fail("the journal lost the running statement on %s: %r" % (ending, journal))


# ---- held_stop ----------------------------------------------------------------------------------

HELD_ROUTINES = {
    "hp_cb": ["function hp_cb, x", "  common hp_calls, n", "  n = n + 1", "  print, 'ca' + 'll', n",
              "  if x eq 1 then stop", "  if x eq 7 then while 1 do n = n", "  return, x * 10", "end"],
}


def held_stop_case(tl64, home):
    for name, lines in HELD_ROUTINES.items():
        with open(os.path.join(home, name + ".pro"), "w") as f:
            f.write("\n".join(lines) + "\n")
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    t.send("cd, '%s'\n" % home)
    t.read_until(PROMPT)
    t.send("common hp_calls, n & n = 0 & r = list(3, 1, 2).map('hp_cb')\n")
    out = t.read_until(PROMPT)
    if b"STOP in HP_CB" not in out or b"call       3" in out:
        fail("the STOP in the callback did not wait at the prompt: %r" % out)
    t.send("print, 'held' + 'at', x\n")
    out = t.read_until(PROMPT)
    if b"heldat       1" not in out:
        fail("a line typed at the held stop did not run in the callback: %r" % out)
    t.send("print, 'lo' + 'st'")
    t.read_until("'st'")
    t.send("\x03")
    t.read_until("\nTL> ")
    t.send(".continue\n")
    out = t.read_until(PROMPT)
    if b"call       3" not in out or b"lost" in out or b"rror" in out:
        fail(".CONTINUE did not go on in the callback: %r" % out)
    t.send("print, 'go' + 't', r.toarray()\n")
    out = t.read_until(PROMPT)
    if b"got      30      10      20" not in out:
        fail("the stopped callback's answer did not reach LIST::MAP: %r" % out)
    t.send("n = 0 & r = 5 & r = list(3, 7, 2).map('hp_cb')\n")
    t.read_until("call       2")
    t.wait_line_mode()
    t.send("\x03")
    out = t.read_until(PROMPT)
    if b"User interrupt" not in out or b"call       3" in out:
        fail("Ctrl+C did not end the statement at once: %r" % out)
    t.send("print, 'r ' + 'is', r, n\n")
    out = t.read_until(PROMPT)
    if b"r is       5       2" not in out:
        fail("the interrupted statement assigned a result: %r" % out)
    t.send("exit\n")
    check_ended_by_itself(t.wait_end(), 0)


# ---- journal_unfinished -------------------------------------------------------------------------

# Statements typed after JOURNAL that leave output unfinished and then wait, the text the terminal
# shows once they wait, the comment line the journal file holds from then on.
JOURNAL_UNFINISHED = [
    ("print, 'ab' + 'c', format='(a,$)' & wait, 600", "abc", b";abc"),
    ("for i = 0, 29 do begin & print, 'p' + string(i, format='(i2.2)'), format='(a,$)'"
     " & if i eq 5 then wait, 600 & endfor", "p05", b";p00p01p02p03p04p05"),
]


def journal_lines(path, want):
    """The journal file's lines once it holds want (within the deadline)."""
    end = time.monotonic() + DEADLINE
    while True:
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        if want in lines or time.monotonic() > end:
            return lines
        time.sleep(0.05)


def journal_unfinished_case(tl64, home):
    path = os.path.join(home, "j.pro")
    endings = [("hang-up", lambda t: t.wait_end(close=True)),
               ("SIGTERM", lambda t: (os.kill(t.pid, signal.SIGTERM), t.wait_end())[1]),
               ("SIGKILL", lambda t: (os.kill(t.pid, signal.SIGKILL), t.wait_end())[1])]
    for statement, shown, journalled in JOURNAL_UNFINISHED:
        for ending, end in endings:
            t = Terminal(tl64, session_env(home))
            t.read_until(PROMPT)
            t.send("journal, '%s'\n" % path)
            t.read_until(PROMPT)
            t.send(statement + "\n")
            t.read_until(shown)
            if journalled not in journal_lines(path, journalled):
                fail("the journal lacks the unfinished output %r while it is shown" % journalled)
            status = end(t)
            if ending != "SIGKILL":
                check_ended_by_itself(status)
            with open(path, "rb") as f:
                lines = f.read().split(b"\n")
            if journalled not in lines or statement.encode() not in lines:
                fail("the journal lost the unfinished output on %s: %r" % (ending, lines))
    # Ctrl+C ends a loop that left output unfinished: the interrupt message starts a line of its own
    # on the terminal (after the echoed ^C, with no empty line) and in the journal.
    t = Terminal(tl64, session_env(home))
    t.read_until(PROMPT)
    t.send("journal, '%s'\n" % path)
    t.read_until(PROMPT)
    t.send("for i = 0, 5 do print, 'q' + strtrim(i, 2), format='(a,$)' & while 1 do x = 1\n")
    t.read_until("q5")
    t.wait_line_mode()
    t.send("\x03")
    out = t.read_until("User interrupt")
    if out.split(b"q5")[-1] not in (b"^C\r\n% User interrupt", b"\r\n% User interrupt"):
        fail("the interrupt message does not follow the unfinished output on a line of its own: %r" % out)
    t.read_until(PROMPT)
    t.send("journal\n")
    t.read_until(PROMPT)
    t.send("exit\n")
    check_ended_by_itself(t.wait_end(), 0)
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    at = lines.index(b";q0q1q2q3q4q5") if b";q0q1q2q3q4q5" in lines else -1
    if at < 0 or not lines[at + 1].startswith(b";% User interrupt"):
        fail("the journal glued the interrupt message onto the unfinished output: %r" % lines)


CASES = {
    "utf8": utf8_case,
    "raw_bytes": raw_bytes_case,
    "byte_display": byte_display_case,
    "caret": caret_case,
    "read_interrupt": read_interrupt_case,
    "continued_interrupt": continued_interrupt_case,
    "interrupt_line": interrupt_line_case,
    "hangup": hangup_case,
    "terminate": terminate_case,
    "terminate_piped": terminate_piped_case,
    "journal": journal_case,
    "held_stop": held_stop_case,
    "journal_unfinished": journal_unfinished_case,
}


def main():
    tl64, case = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        CASES[case](tl64, home)


main()
