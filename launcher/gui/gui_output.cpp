#include "gui_output.h"

#include <QFontMetrics>
#include <QScrollBar>

namespace tl {

c_gui_output::c_gui_output(QWidget* parent) : QPlainTextEdit(parent) {}

int32_t c_gui_output::columns_for(int32_t width_pixels, int32_t char_width) {
    if (char_width <= 0) return columns_without_width;
    const int32_t columns = int32_t(width_pixels * 0.95) / char_width;
    // Formatting divides by the unit width: a pane narrower than one character still has one.
    return columns < 1 ? 1 : columns;
}

void c_gui_output::update_columns() {
    char_width = QFontMetrics(font()).averageCharWidth();
    column_count = columns_for(width(), char_width);
}

void c_gui_output::append_line(const char* text, uint32_t n) {
    std::string line;
    line.swap(pending);
    line.append(text, n);
    appendPlainText(QString::fromUtf8(line.data(), qsizetype(line.size())));
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void c_gui_output::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);  // the viewport and scroll bars follow the new size
    update_columns();
}

}  // namespace tl
