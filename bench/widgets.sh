#!/usr/bin/env bash
# Widget benchmarks on Qt's offscreen platform, each beside PyQt6 doing the same work in the same
# run: a base of 1000 buttons in ten rows created, realized and destroyed (beside 1000
# QPushButtons in a QGridLayout shown, processed and deleted), and 1e5 SEND_EVENT + WIDGET_EVENT
# round trips through an EVENT_FUNC that passes the event on (beside postEvent + processEvents
# with a Python event() override). One line per case: our milliseconds, PyQt6's, PyQt6 / ours
# (above 1: we are faster); the best of five (buttons) or three (events) runs of each.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tl64=${TL64:-$root/build/bin/tl64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

cat > "$work/bench_pass.pro" <<'PRO'
function bench_pass, ev
  return, ev
end
PRO
cat > "$work/bench.pro" <<'PRO'
best = 1d30
for r = 1, 5 do begin & t = systime(1) & b = widget_base(row=10) & for i = 1, 1000 do x = widget_button(b, value='b') & widget_control, b, /realize & widget_control, b, /destroy & best = best < (systime(1) - t) & endfor
print, 'buttons', best * 1000
top = widget_base() & leaf = widget_button(top, value='x', event_func='bench_pass')
e = {id: 0L, top: 0L, handler: 0L}
ev = widget_event(/nowait)
best = 1d30
for r = 1, 3 do begin & t = systime(1) & for i = 1L, 100000L do begin & widget_control, leaf, send_event=e & ev = widget_event(/nowait) & endfor & best = best < (systime(1) - t) & endfor
print, 'events', best * 1000
PRO
ours=$(cd "$work" && "$tl64" bench.pro </dev/null 2>/dev/null | awk '$1 == "buttons" || $1 == "events" { print $1, $2 }')

/usr/bin/python3 - "$ours" <<'PY'
import sys, time
from PyQt6.QtCore import QCoreApplication, QEvent
from PyQt6.QtWidgets import QApplication, QGridLayout, QPushButton, QWidget
ours = dict((name, float(ms)) for name, ms in (line.split() for line in sys.argv[1].splitlines()))
app = QApplication(["bench"])

def buttons():
    w = QWidget()
    grid = QGridLayout(w)
    for i in range(1000):
        grid.addWidget(QPushButton("b", w), i // 100, i % 100)
    w.show()
    app.processEvents()
    w.deleteLater()
    app.processEvents()

class Receiver(QWidget):
    def __init__(self):
        super().__init__()
        self.count = 0
    def event(self, e):
        if e.type() == QEvent.Type.User:
            self.count += 1
            return True
        return super().event(e)

def events():
    r = Receiver()
    for i in range(100000):
        QCoreApplication.postEvent(r, QEvent(QEvent.Type.User))
        app.processEvents()
    assert r.count == 100000

def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times) * 1000.0

theirs = {"buttons": best(buttons, 5), "events": best(events, 3)}
labels = {"buttons": "1000 buttons", "events": "1e5 events"}
for key in ("buttons", "events"):
    print("%-14s ours %9.2f ms  pyqt6 %9.2f ms  ratio %5.2f" % (labels[key], ours[key], theirs[key], theirs[key] / ours[key]))
PY
