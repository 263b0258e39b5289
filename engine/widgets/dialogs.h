// The modal standard dialogs: a message box, a colour, a file and a font chooser.
#pragma once

#include <QString>
#include <QStringList>

namespace tl {

class c_arg;

// Lets the modal dialogs run on a platform without a display, for a test that answers them from
// the event loop; otherwise they are refused there.
void answer_dialogs_without_display(bool on);
// The name filters FILTER offers: a list of patterns, or rows of pattern and description.
QStringList dialog_name_filters(const QStringList& patterns, const QStringList& descriptions, bool table);
// The font name of a chosen font, as the FONT keywords take it: family@size, then /i and /b.
QString dialog_font_spec(const QString& family, int point_size, bool italic_or_oblique, int weight);
// GET_PATH of a chosen file: the part before the last "/", the current directory without one.
QString dialog_directory_part(const QString& path);

void sf_dialog_message_body(c_arg& arg);
void sf_dialog_pickcolor_body(c_arg& arg);
void sf_dialog_pickfile_body(c_arg& arg);
void sf_dialog_pickfont_body(c_arg& arg);

}  // namespace tl
