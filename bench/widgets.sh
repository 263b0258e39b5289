#!/usr/bin/env bash
# Widget benchmarks on Qt's offscreen platform beside PyQt6 doing the same (bench/lib: each side
# times itself, the sides alternate, medians and PyQt / ours: above 1, we are faster): SET_VALUE
# of 1e5 items on a realized list beside QListWidget.addItems; SET_VALUE and GET_VALUE of 1e5
# lines on a text widget beside setPlainText and toPlainText().split('\n'); a realized 1000 x 1000
# FLOAT table (bench_widgets_table) scrolled through 100 repainted pages beside a QTableView over
# a Python QAbstractTableModel. Each widget is reset before a timing, outside the clock.
set -euo pipefail
source "$(dirname "$0")/lib/bench.sh"
bench_tl64 bench_widgets_table
bench_need PyQt6
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$bench_work
chmod 700 "$bench_work"
unset DISPLAY

DRIVER="$(dirname "$TL64")/bench_widgets_table" bench_table <<'PY'
import os
from harness import *

driver = os.environ["DRIVER"]
ours = ("b = widget_base(/column) & l = widget_list(b, value=['a'], ysize=200) & "
        "t = widget_text(b, value='x', /editable)\nwidget_control, b, /realize\n"
        "items = 'item ' + strtrim(lindgen(100000), 2)")
peer = """from PyQt6.QtCore import QAbstractTableModel, Qt
from PyQt6.QtWidgets import QApplication, QListWidget, QTableView, QTextEdit
app = QApplication([])
items = ["item %d" % i for i in range(100000)]
text = "\\n".join(items)
lw = QListWidget(); lw.show()
te = QTextEdit(); te.show()
app.processEvents()"""
table = """from PyQt6.QtCore import QAbstractTableModel, Qt
from PyQt6.QtWidgets import QApplication, QTableView
app = QApplication([])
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
view.setModel(model); view.show(); app.processEvents()"""
scroll = """bar = view.verticalScrollBar()
for page in range(100):
    bar.setValue(page * bar.pageStep())
    view.viewport().repaint()
bar.setValue(0)"""
run("case", "pyqt", [
    statements("list SET_VALUE 1e5", ours, "widget_control, l, set_value=items", peer, "lw.clear(); lw.addItems(items)",
               ours_before="widget_control, l, set_value=['a']", needs="PyQt6"),
    statements("text SET_VALUE 1e5", ours, "widget_control, t, set_value=items", peer, "te.setPlainText(text)",
               ours_before="widget_control, t, set_value='x'", peer_before="te.setPlainText('x')", needs="PyQt6"),
    statements("text GET_VALUE 1e5", ours, "widget_control, t, get_value=v", peer, "te.toPlainText().split('\\n')",
               ours_before="widget_control, t, set_value=items", peer_before="te.setPlainText(text)", needs="PyQt6"),
    kernel("table 100 pages", driver, table, scroll, bench="table_scroll"),
], width=20)
PY
