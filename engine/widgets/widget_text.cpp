/*
 * Runs the text box and the label, each holding its value in a cell and showing it in a Qt peer.
 * In the text box, a value set by the program goes to the cell and then through fill_document to
 * the peer. User edits change the peer alone, until get_value has rebuild_value read them back.
 * While fill_document runs, the setting flag stops changed_slot from reporting the program's own
 * text as typing. Settings made before realize are stored and applied once the peer exists.
 */
#include "widgets/widget_text.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "widgets/font_name.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_texts.h"
#include "widgets/widget_tree.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl {

namespace {

// With one of these requested, Return is handled as ordinary typing and left to changed_slot to
// report.
constexpr int32_t typing_bits = EVENT_FLAG_TEXT_CH | EVENT_FLAG_TEXT_STR | EVENT_FLAG_TEXT_DEL;

void check_string_value(c_data& v) {
    // Tested first, so an undefined cell is reported as E_UNDEF rather than as a wrong type.
    if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
    if (v.type() != STRING) raise_error_cell(E_STRING, &v);
}

QString joined_lines(const c_data& v) {
    if (v.is_scalar()) return string_element(v, 0);
    QString text;
    for (int64_t i = 0, n = v.n_elements(); i < n; ++i) {
        // The newline goes between elements only: "a" and "b" give "a\nb" with none at the end.
        if (i) text += QLatin1Char('\n');
        text += string_element(v, i);
    }
    return text;
}

}  // namespace

// ---- text -------------------------------------------------------------------------------------

c_native_text::c_native_text(c_widget_text* w, QWidget* parent) : QTextEdit(parent), widget(w) {
    setDocument(new QTextDocument(this));
}

// Without typing events, Return queues a character event with code 10 and inserts no newline, as
// the base class is not called. Once unrealize has cleared the back pointer, the key is dropped.
void c_native_text::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!widget) return;
        if ((widget->event_flags & typing_bits) == 0) {
            queue_widget_event(*widget, event_type::E_TEXT_CH, 0, 10);
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void c_native_text::focusInEvent(QFocusEvent* event) {
    // The 1 marks focus gained and the 0 in focusOutEvent focus lost. The base class runs in
    // either case, so Qt's own focus handling goes on.
    if (widget && (widget->event_flags & EVENT_FLAG_KBRD_FOCUS)) queue_widget_event(*widget, event_type::E_FOCUS, 1, 0);
    QTextEdit::focusInEvent(event);
}

void c_native_text::focusOutEvent(QFocusEvent* event) {
    if (widget && (widget->event_flags & EVENT_FLAG_KBRD_FOCUS)) queue_widget_event(*widget, event_type::E_FOCUS, 0, 0);
    QTextEdit::focusOutEvent(event);
}

c_widget_text::c_widget_text(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g, c_data* v)
    : c_widget(WIDGET_CLASS_TEXT, 0) {
    // The value is stored without a type check, so the caller must have made sure it is a string.
    // A null pointer gives an empty string.
    construct(new_id, new_parent_id, g);
    if (v)
        value.assign(*v);
    else
        value.set_empty_string();
}

QWidget* c_widget_text::native_widget() const { return peer; }

void c_widget_text::set_value(c_data& v) {
    check_string_value(v);
    value.assign(v);
    if (peer) fill_document();
}

void c_widget_text::append_value(c_data& v) {
    check_string_value(v);
    // Old and new lines are gathered as copies before value is rewritten: one line plus two gives
    // a three-element array.
    QStringList lines;
    if (value.type() == STRING)
        for (int64_t i = 0, n = value.n_elements(); i < n; ++i) lines << string_element(value, i);
    for (int64_t i = 0, n = v.n_elements(); i < n; ++i) lines << string_element(v, i);
    set_string_vector(value, lines);
    if (peer) fill_document();
}

void c_widget_text::get_value(c_data& result) {
    // A value function that answers takes precedence, and the text is then not read. Otherwise the
    // peer's current text is fetched first, since edits are not copied to value as they happen.
    if (call_func_get_value(result)) return;
    if (peer) rebuild_value();
    result.assign(value);
}

void c_widget_text::rebuild_value() {
    // Converted once, then cut into lines in place.
    const QByteArray text = peer->toPlainText().toUtf8();
    // Without this branch the count below would be 1 and would make a one-element vector.
    if (text.isEmpty()) {
        value.set_empty_string();
        return;
    }
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // A final newline ends the last line and does not start another, so "a\nb" and "a\nb\n" both
    // count 2 lines.
    int64_t n = std::count(begin, end, '\n') + (text.endsWith('\n') ? 0 : 1);
    value.make_vector(STRING, n, false);
    const char* line = begin;
    for (int64_t i = 0; i < n; ++i) {
        const char* stop = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        // The last line may have no newline and then runs to the end of the text. Lengths are
        // UTF-8 bytes, not characters.
        if (!stop) stop = end;
        static_cast<c_string<32>*>(element_address(value, i))->assign(line, uint32_t(stop - line));
        line = stop + 1;
    }
}

void c_widget_text::fill_document() {
    // setPlainText emits contentsChange, and changed_slot returns early while this is set.
    setting = 1;
    peer->setPlainText(joined_lines(value));
    setting = 0;
    // The size caps are worked out once for each peer; later fills replace the text only.
    if (!peer->first_fill) return;
    peer->first_fill = 0;
    // The box never grows beyond its first content.
    peer->setLineWrapMode(QTextEdit::NoWrap);
    // Measured with wrapping off, so the width is that of the longest line and not of the current
    // box.
    const QSizeF size = peer->document()->documentLayout()->documentSize();
    // A size the program gave is never cut below by that cap.
    peer->setMaximumWidth(std::max(int(std::lround(size.width())) + 20, int(geometry[GEOM_XSIZE])));
    // A document 51.6 high gives a cap of 52 + 4 = 56, unless the requested height is larger.
    peer->setMaximumHeight(std::max(int(std::lround(size.height())) + 4, int(geometry[GEOM_YSIZE])));
    peer->setLineWrapMode(QTextEdit::WidgetWidth);
}

void c_widget_text::set_editable(int32_t flag) {
    editable = flag;
    if (peer) peer->setReadOnly(flag == 0);
}

void c_widget_text::set_top_line(int32_t line) {
    top_line = line;
    if (!peer) return;
    QTextCursor cursor = peer->textCursor();
    // Going to the end first makes the view come back up to the wanted line, which leaves it near
    // the top of the box. Lines count from 0; for a line past the end the cursor stays at the end.
    cursor.movePosition(QTextCursor::End);
    peer->setTextCursor(cursor);
    const QTextBlock block = peer->document()->findBlockByLineNumber(line);
    if (block.isValid()) {
        cursor.setPosition(block.position());
        peer->setTextCursor(cursor);
    }
}

void c_widget_text::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_text(this, parent_qt);
    peer->setEnabled(sensitive != 0);
    fill_document();
    if (!uname.empty()) peer->setObjectName(utf8_text(uname));
    if (!style_sheet.empty()) peer->setStyleSheet(utf8_text(style_sheet));
    if (editable == 0) peer->setReadOnly(true);
    if (wrap == 0) peer->setWordWrapMode(QTextOption::NoWrap);
    const Qt::ScrollBarPolicy policy = scroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    peer->setHorizontalScrollBarPolicy(policy);
    peer->setVerticalScrollBarPolicy(policy);
    widget_apply_geometry(peer, geometry);
    // Connected after the first fill, so the initial text raises no events.
    connect(peer->document(), &QTextDocument::contentsChange, this, &c_widget_text::changed_slot);
}

void c_widget_text::changed_slot(int position, int removed, int added) {
    if (setting || !peer) return;
    // Replacing a selection both removes and adds, and is reported as an insertion alone; the
    // deletion event is for changes that add nothing.
    if (added > 0) {
        const QString text = peer->toPlainText().mid(position, added);
        if (added == 1) {
            if (event_flags & EVENT_FLAG_TEXT_CH) {
                const char16_t code = text.isEmpty() ? 0 : text[0].unicode();
                // The paragraph separator of a typed Return is the newline.
                const int32_t ch = code == 0x2029 ? 10 : (code < 256 ? int32_t(code) : 0);
                // Characters above 255 are reported as 0: é arrives as 233, but € (8364) as 0.
                queue_widget_event(*this, event_type::E_TEXT_CH, position, ch);
            }
        } else if (event_flags & EVENT_FLAG_TEXT_STR) {
            queue_widget_event(*this, event_type::E_TEXT_STR, position, 0, text);
        }
    } else if (removed > 0 && (event_flags & EVENT_FLAG_TEXT_DEL)) {
        queue_widget_event(*this, event_type::E_TEXT_DEL, position, removed);
    }
}

void c_widget_text::unrealize() {
    // With the back pointer cleared, the key and focus handlers of a peer that is still alive no
    // longer reach this object.
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

// ---- label ------------------------------------------------------------------------------------

c_widget_label::c_widget_label(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g, c_data* v)
    : c_widget(WIDGET_CLASS_LABEL, 0) {
    construct(new_id, new_parent_id, g);
    if (v)
        value.assign(*v);
    else
        value.set_empty_string();
}

QWidget* c_widget_label::native_widget() const { return peer; }

void c_widget_label::set_value(c_data& v) {
    // The order sets the error: undefined first, then an array, then a type other than string.
    if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
    if (!v.is_scalar()) raise_error_cell(E_SCALAR, &v);
    if (v.type() != STRING) raise_error_cell(E_STRING, &v);
    value.assign(v);
    if (peer) peer->setText(string_element(value, 0));
}

void c_widget_label::set_font(const char* text) {
    // Kept even without a peer, so realize can apply it later. An empty specification leaves the
    // peer's font as it is.
    font_spec = text;
    if (!peer || font_spec.empty()) return;
    const s_font_spec f = parse_font_spec(font_spec);
    QFont font(utf8_text(f.family));
    font.setPointSize(f.size);
    font.setWeight(f.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(f.italic);
    peer->setFont(font);
}

void c_widget_label::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_label(this, parent_qt);
    widget_apply_geometry(peer, geometry);
    peer->setText(string_element(value, 0));
    peer->setEnabled(sensitive != 0);
    peer->setTextFormat(rich_text ? Qt::RichText : Qt::PlainText);
    if (sunken_frame) peer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // set_font assigns its argument to font_spec, so it is given a copy and not a pointer into the
    // string being overwritten.
    if (!font_spec.empty()) set_font(std::string(font_spec).c_str());
}

void c_widget_label::unrealize() {
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

}  // namespace tl
