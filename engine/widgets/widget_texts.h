// Texts between the language's STRING cells and Qt: every widget text is UTF-8.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace tl {

class c_data;
class c_widget;

inline QString utf8_text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
// Element i of a STRING cell (the scalar itself for a scalar).
QString string_element(const c_data& cell, int64_t i);
// A STRING vector of the texts into out (a scalar never).
void set_string_vector(c_data& out, const QStringList& texts);
void set_qstring(c_data& out, const QString& text);
// Queues a record of that type for the widget with up to two values and a text.
void queue_widget_event(const c_widget& w, int32_t type, int32_t v1, int32_t v2, const QString& text = {});

}  // namespace tl
