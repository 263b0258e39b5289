// c_widget_text: a multi-line text box whose value is its text as an array of lines, and
// c_widget_label: one line of text, the only kind whose FONT reaches its Qt widget.
#pragma once

#include "widgets/widget.h"

#include <QLabel>
#include <QTextEdit>

namespace tl {

class c_widget_text;
class c_widget_label;

// The Qt side of the text box, which turns Return and focus changes into widget events.
class c_native_text : public QTextEdit {
    Q_OBJECT

public:
    c_native_text(c_widget_text* widget, QWidget* parent);
    // Null once the widget is unrealized, so the handlers test it before use.
    c_widget_text* widget;
    // 1 until fill_document has set the maximum size from the first content.
    int32_t first_fill = 1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class c_widget_text : public c_widget {
    Q_OBJECT

public:
    c_native_text* peer = nullptr;
    // Zero means read-only; realize applies it to the peer.
    int32_t editable = 0;
    int32_t top_line = 0;
    int32_t wrap = 0;
    // Nonzero shows scroll bars when needed; zero keeps them off.
    int32_t scroll = 0;
    // 1 while fill_document replaces the text, to hold back change events.
    int32_t setting = 0;

    c_widget_text(int32_t id, int32_t parent_id, const s_widget_geometry& geometry, c_data* value);

    void set_value(c_data& v) override;
    // May rewrite value from the peer's text before copying it out.
    void get_value(c_data& result) override;
    void realize() override;
    void unrealize() override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override;
    void set_editable(int32_t flag);
    // WIDGET_CONTROL, SET_VALUE with APPEND.
    void append_value(c_data& v);
    // WIDGET_CONTROL, SET_TEXT_TOP_LINE.
    void set_top_line(int32_t line);

public Q_SLOTS:
    // Receives the document's contentsChange: where the change is and how many characters went and
    // came.
    void changed_slot(int position, int removed, int added);

private:
    // This and rebuild_value use peer without testing it, so callers must know that it exists.
    void fill_document();
    void rebuild_value();
};

class c_native_label : public QLabel {
    Q_OBJECT

public:
    c_native_label(c_widget_label* widget, QWidget* parent) : QLabel(parent), widget(widget) {}
    c_widget_label* widget;
};

class c_widget_label : public c_widget {
    Q_OBJECT

public:
    c_native_label* peer = nullptr;
    // Read only in realize, so it has to be set before then.
    int32_t sunken_frame = 0;

    // A null value gives an empty label.
    c_widget_label(int32_t id, int32_t parent_id, const s_widget_geometry& geometry, c_data* value);

    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    void set_font(const char* text) override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override;
};

void sf_widget_text_body(c_arg& arg);
void sf_widget_label_body(c_arg& arg);

}  // namespace tl
