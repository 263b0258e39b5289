/*
 * Sorts key presses into captured keys, console commands and ordinary editing, which goes to
 * QLineEdit. Capture is tested first, so even Enter or Ctrl+C can be the captured key. The
 * console's waiting loops reset line_done and key_mode and then watch line_done, which the handler
 * sets while they process events.
 */
#include "gui_input.h"

#include <QKeyEvent>

#include "host/interrupt_flag.h"

namespace tl {

namespace {

bool is_modifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

}  // namespace

c_gui_input::c_gui_input(QWidget* parent) : QLineEdit(parent) {}

void c_gui_input::begin_line() {
    if (key_captured()) {
        QString typed;
        // Control characters are dropped, so a captured Enter adds nothing to the line.
        for (QChar c : captured_text)
            if (c.isPrint()) typed += c;
        insert(typed);
    }
    line_done = 0;
    key_mode = 0;
    captured_text.clear();
    history_cursor = history.size();
}

void c_gui_input::show_entry(uint32_t index) {
    if (index < history.size())
        setText(QString::fromUtf8(history.at(index).data(), qsizetype(history.at(index).size())));
    else
        clear();
}

void c_gui_input::keyPressEvent(QKeyEvent* event) {
    // One key is captured (a modifier alone is not a key); keys after it are typed until the
    // next capture starts.
    if (key_mode != 0 && line_done == 0 && !is_modifier(event->key())) {
        key_mode = event->key();
        captured_text = event->text();
        line_done = 1;
        return;
    }
    switch (event->key()) {
    case Qt::Key_C:
        if (event->modifiers() & Qt::ControlModifier) {
            interrupt_flag.store(1, std::memory_order_relaxed);
            return;
        }
        // A plain c is ordinary text and goes on to QLineEdit.
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        line_done = 1;
        const QByteArray typed = text().toUtf8();
        entered_line.assign(typed.constData(), size_t(typed.size()));
        clear();
        history.enter(entered_line);
        return;
    }
    case Qt::Key_Up: {
        if (history_cursor == 0) return;
        if (history_cursor == history.size()) {
            // The line was typed, not recalled: it is kept before walking away from it.
            const QByteArray typed = text().toUtf8();
            history.add_if_new(std::string_view(typed.constData(), size_t(typed.size())));
        }
        // With entries a and b and c typed, c is appended and the cursor goes from 2 to 1, showing
        // b; Down then brings c back. Typing b again appends nothing, so b itself is shown.
        show_entry(--history_cursor);
        return;
    }
    case Qt::Key_Down:
        if (history_cursor >= history.size()) return;
        // Stepping past the newest entry makes the index equal the size, and show_entry clears the
        // line.
        show_entry(++history_cursor);
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace tl
