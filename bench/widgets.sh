#!/usr/bin/env bash
# Widget benchmarks on Qt's offscreen platform, each beside PyQt6 doing the same in the same run:
# SET_VALUE of 1e5 items on a realized list beside QListWidget.addItems; SET_VALUE and GET_VALUE
# of 1e5 lines on a text widget beside setPlainText and toPlainText().split('\n'); a realized
# 1000 x 1000 FLOAT table scrolled through 100 repainted pages beside a QTableView over a Python
# QAbstractTableModel. One line per case: our milliseconds, PyQt's, PyQt / ours (above 1: we are
# faster). Best of five each.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tl64=${TL64:-$root/build/bin/tl64}
build="$root/build-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
chmod 700 "$work"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON \
    "-DCMAKE_CXX_FLAGS=-Wno-error=restrict -Wno-error=maybe-uninitialized" >/dev/null
cmake --build "$build" -j 8 --target bench_widgets_table >/dev/null

cat > "$work/widgets_bench.pro" <<'PRO'
pro widgets_bench
  b = widget_base(/column) & l = widget_list(b, value=['a'], ysize=200) & t = widget_text(b, value='x', /editable)
  widget_control, b, /realize
  items = 'item ' + strtrim(lindgen(100000), 2)
  best = [1d9, 1d9, 1d9]
  for k = 0, 4 do begin
    t0 = systime(1) & widget_control, l, set_value=items & best[0] <= systime(1) - t0
    t0 = systime(1) & widget_control, t, set_value=items & best[1] <= systime(1) - t0
    t0 = systime(1) & widget_control, t, get_value=v & best[2] <= systime(1) - t0
    widget_control, l, set_value=['a'] & widget_control, t, set_value='x'
  endfor
  print, 'list_set ', best[0] * 1000, format='(A, F0.3)'
  print, 'text_set ', best[1] * 1000, format='(A, F0.3)'
  print, 'text_get ', best[2] * 1000, format='(A, F0.3)'
end
PRO
printf 'widgets_bench\n' > "$work/widgets.pro"
ours=$(cd "$work" && env -u DISPLAY "$tl64" widgets.pro </dev/null 2>/dev/null | grep -E '^(list_set|text_set|text_get) ')
ours+=$'\n'$(env -u DISPLAY "$build/bin/bench_widgets_table" --benchmark_format=csv 2>/dev/null |
             awk -F, '/^"table_scroll"/ { print "table", $3 }')

/usr/bin/python3 - "$ours" <<'PY'
import sys, timeit
from PyQt6.QtCore import QAbstractTableModel, Qt
from PyQt6.QtWidgets import QApplication, QListWidget, QTableView, QTextEdit
ours = dict((name, float(ms)) for name, ms in (line.split() for line in sys.argv[1].splitlines() if line.strip()))
app = QApplication([])
items = ["item %d" % i for i in range(100000)]
text = "\n".join(items)
lw = QListWidget(); lw.show()
te = QTextEdit(); te.show()
app.processEvents()
def best(f, setup=None):
    times = []
    for _ in range(5):
        if setup: setup()
        times.append(timeit.timeit(f, number=1))
    return min(times) * 1000.0
class Model(QAbstractTableModel):
    def __init__(self, data):
        super().__init__()
        self.data_ = data
    def rowCount(self, parent=None): return 1000
    def columnCount(self, parent=None): return 1000
    def data(self, index, role):
        if role != Qt.ItemDataRole.DisplayRole: return None
        return self.data_[index.row() * 1000 + index.column()]
view = QTableView(); view.resize(800, 600)
model = Model([i * 0.5 for i in range(1000 * 1000)])
view.setModel(model); view.show(); app.processEvents()
def scroll():
    bar = view.verticalScrollBar()
    for page in range(100):
        bar.setValue(page * bar.pageStep())
        view.viewport().repaint()
    bar.setValue(0)
theirs = {
    "list_set": best(lambda: (lw.clear(), lw.addItems(items))),
    "text_set": best(lambda: te.setPlainText(text), lambda: te.setPlainText("x")),
    "text_get": best(lambda: te.toPlainText().split("\n"), lambda: te.setPlainText(text)),
    "table": best(scroll),
}
labels = {"list_set": "list SET_VALUE 1e5", "text_set": "text SET_VALUE 1e5", "text_get": "text GET_VALUE 1e5",
          "table": "table 100 pages"}
for key in ("list_set", "text_set", "text_get", "table"):
    if key not in ours:
        print("%-20s ours missing" % labels[key]); continue
    print("%-20s ours %9.2f ms  pyqt %9.2f ms  ratio %5.2f" % (labels[key], ours[key], theirs[key], theirs[key] / ours[key]))
PY
