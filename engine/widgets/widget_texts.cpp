/*
 * Carries texts between STRING cells and Qt strings as UTF-8 bytes, and fills queued event records
 * that may hold such a text.
 */
#include "widgets/widget_texts.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "widgets/widget.h"
#include "widgets/widget_event_queue.h"

namespace tl {

QString string_element(const c_data& cell, int64_t i) {
    const c_string<32>* s = cell.is_array() ? static_cast<const c_string<32>*>(element_address(cell, i))
                                            : cell.string_object();
    return QString::fromUtf8(s->text(), qsizetype(s->length()));
}

void set_string_vector(c_data& out, const QStringList& texts) {
    out.make_vector(STRING, int64_t(texts.size()), false);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The bytes stay in a local so that constData() is still valid while assign reads it. The
        // length is counted in bytes, not characters: "é" is one QChar but has length 2.
        const QByteArray bytes = texts[i].toUtf8();
        static_cast<c_string<32>*>(element_address(out, int64_t(i)))->assign(bytes.constData(), uint32_t(bytes.size()));
    }
}

void set_qstring(c_data& out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    out.set_string(bytes.constData(), uint32_t(bytes.size()));
}

void queue_widget_event(const c_widget& w, int32_t type, int32_t v1, int32_t v2, const QString& text) {
    s_widget_event& e = widget_event_push();
    e.type = type;
    e.widget_id = w.id;
    e.top_id = w.top_id;
    e.values[0] = v1;
    e.values[1] = v2;
    // With an empty text, e.text stays as widget_event_push delivered it.
    if (!text.isEmpty()) e.text = text.toUtf8().toStdString();
}

}  // namespace tl
