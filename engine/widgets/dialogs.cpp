/*
 * Four modal dialogs for the language's routines: a message box and pickers for a colour, a font
 * and files. The message and file bodies read their arguments and keywords before Qt is touched,
 * so a wrong argument is reported even without a display. Each body then asks whether the dialog
 * can be answered, runs it and writes the answer to arg.result. Where nobody can answer, the
 * pickers raise an error, while the message box writes its text to unit -2 and returns an answer
 * by itself.
 */
#include "widgets/dialogs.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"
#include "io/unit_text_out.h"
#include "session/session_services.h"
#include "widgets/qt_application.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_texts.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace tl {

namespace {

using routine_args::follow;

// The enumerators and the rows of dialog_kinds come from the same list, so a kind is the index of
// its own row.
enum e_dialog_kind : int32_t {
#define TL_DIALOG_KIND(kind, icon, title, button, answer) kind,
#include "widgets/routines/dialog_kinds.def"
#undef TL_DIALOG_KIND
};

// What a kind contributes to the box; answer is the text returned when the affirmative button is
// pressed.
struct s_dialog_kind {
    QMessageBox::Icon icon;
    const char* title;
    QMessageBox::StandardButton affirmative;
    const char* answer;
};

constexpr s_dialog_kind dialog_kinds[] = {
#define TL_DIALOG_KIND(kind, icon, title, button, answer) {icon, title, button, answer},
#include "widgets/routines/dialog_kinds.def"
#undef TL_DIALOG_KIND
};

namespace message_keyword {
// The values count from 0 in list order and serve as the slot numbers given to the keyword
// functions, so the order of the list matters.
enum e_keyword : int32_t {
#define TL_DIALOG_MESSAGE_KEYWORD(name) UK_##name,
#include "widgets/routines/dialog_message_keywords.def"
#undef TL_DIALOG_MESSAGE_KEYWORD
};
}  // namespace message_keyword

namespace pickfile_keyword {
enum e_keyword : int32_t {
#define TL_DIALOG_PICKFILE_KEYWORD(name) UK_##name,
#include "widgets/routines/dialog_pickfile_keywords.def"
#undef TL_DIALOG_PICKFILE_KEYWORD
};
}  // namespace pickfile_keyword

// A truth keyword given and defined.
bool truth(c_arg& arg, int32_t slot) {
    c_data* v = keyword_given(arg, slot);
    return v && keyword_is_set(v);
}

// Process-wide; while true, dialogs run even on the offscreen and minimal platforms, and something
// in the process has to close them.
bool answered_without_display = false;

// Starts Qt; true when nobody can answer a modal dialog (a platform without a display).
bool modal_dialog_unanswerable() {
    // Qt has to be started first, because the platform name is known only once the application
    // exists.
    start_qt_application(0);
    if (answered_without_display) return false;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// A dialog nobody can answer is refused at once instead of waiting for ever.
void start_modal_dialog() {
    if (modal_dialog_unanswerable()) raise_error_text(E_WIDGET, "no display for a modal dialog");
}

// A message box nobody can answer: its title and text go to unit -2 instead, so an error
// handler's message is not lost.
void write_unanswered_message(c_arg& arg, const QString& title, const c_data& text) {
    // Without a session or an open unit -2 the message is dropped without an error.
    if (!arg.session) return;
    file_unit* out = session_unit(*arg.session, -2);
    if (!out) return;
    std::string line = title.toStdString() + ": ";
    for (int64_t i = 0, n = text.n_elements(); i < n; ++i) {
        const c_string<32>* s = text.is_array() ? static_cast<const c_string<32>*>(element_address(text, i))
                                                : text.string_object();
        // The line built so far is written when the next element begins, so the title shares a
        // line with the first element: title T with elements a and b gives "T: a" and then "b".
        if (i) {
            unit_write_line(*out, line.data(), line.size());
            line.clear();
        }
        if (s) line.append(s->text(), s->length());
    }
    unit_write_line(*out, line.data(), line.size());
}

// Takes the path through the file system's encoding and back, so that the result has the form a
// name read from disk would have.
QString file_name(const QString& path) { return QFile::decodeName(QFile::encodeName(path)); }

// One path gives a scalar string, more give a string vector. The caller deals with an empty list
// beforehand.
void set_path_result(c_data& out, const QStringList& paths) {
    if (paths.size() == 1)
        set_qstring(out, paths[0]);
    else
        set_string_vector(out, paths);
}

}  // namespace

void answer_dialogs_without_display(bool on) { answered_without_display = on; }

// The name filters in the order the dialog offers them. A table pairs each pattern with its
// description: "*.c *.h" and "Source" give "Source (*.c *.h)".
QStringList dialog_name_filters(const QStringList& patterns, const QStringList& descriptions, bool table) {
    QStringList filters;
    if (table) {
        for (qsizetype i = 0; i < patterns.size(); ++i)
            filters << descriptions.value(i) + QStringLiteral(" (") + patterns[i] + QLatin1Char(')');
        return filters;
    }
    const QString any = QStringLiteral("*.*");
    QString joined;
    bool has_any = false;
    for (const QString& p : patterns) {
        if (p == any)
            has_any = true;
        else
            joined += QLatin1Char(' ') + p;
    }
    // The joined entry comes first, so that all given patterns apply together at the start: "*.c"
    // and "*.h" give " *.c *.h", "*.c", "*.h" and "*.*". A "*.*" among the patterns stays out of
    // the joined entry, which it would make pointless, and is not added a second time.
    if (!joined.isEmpty()) filters << joined;
    filters << patterns;
    if (!has_any) filters << any;
    return filters;
}

// Family, size and style in one text: Courier, 12 points, italic, weight 700 gives
// "Courier@12/i/b". A weight of exactly 600 is not marked bold.
QString dialog_font_spec(const QString& family, int point_size, bool italic_or_oblique, int weight) {
    QString name = family + QLatin1Char('@') + QString::number(point_size);
    if (italic_or_oblique) name += QStringLiteral("/i");
    if (weight > 600) name += QStringLiteral("/b");
    return name;
}

// The text before the last slash, so "/data/run/a.txt" gives "/data/run"; a bare name gives the
// current directory.
QString dialog_directory_part(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QDir::currentPath();
    return path.left(slash);
}

void sf_dialog_message_body(c_arg& arg) {
    using namespace message_keyword;
    c_data& text = follow(arg.args[0]);
    if (!text.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (text.type() != STRING) raise_error_arg(E_STRING, 1);
    QString message;
    for (int64_t i = 0, n = text.n_elements(); i < n; ++i) {
        if (i) message += QLatin1Char('\n');
        message += string_element(text, i);
    }
    // With several kind keywords set, question wins over information and information over error;
    // with none the box is a warning.
    e_dialog_kind kind = DIALOG_WARNING;
    if (keyword_set(arg, UK_question))
        kind = DIALOG_QUESTION;
    else if (keyword_set(arg, UK_information))
        kind = DIALOG_INFORMATION;
    else if (keyword_set(arg, UK_error))
        kind = DIALOG_ERROR;
    const s_dialog_kind& k = dialog_kinds[kind];
    const bool cancel = truth(arg, UK_cancel);
    QString title = QString::fromLatin1(k.title);
    std::string given_title;
    if (read_text_keyword(arg, UK_title, given_title)) title = utf8_text(given_title);
    QMessageBox::StandardButtons buttons = k.affirmative;
    if (kind == DIALOG_QUESTION) buttons |= QMessageBox::No;
    if (cancel) buttons |= QMessageBox::Cancel;
    // The preferred button may be one the box does not have, such as No outside a question, so it
    // is tested against buttons before each use.
    QMessageBox::StandardButton preferred = k.affirmative;
    if (keyword_set(arg, UK_default_no))
        preferred = QMessageBox::No;
    else if (keyword_set(arg, UK_default_cancel))
        preferred = QMessageBox::Cancel;
    // Unanswered, the box gives its default button's answer (the affirmative one without a default).
    if (modal_dialog_unanswerable()) {
        write_unanswered_message(arg, title, text);
        const char* answer = k.answer;
        // A question with default_no answers "No" here; an error box with default_no has no No
        // button and keeps its affirmative answer.
        if (buttons & preferred) {
            if (preferred == QMessageBox::No) answer = "No";
            if (preferred == QMessageBox::Cancel) answer = "Cancel";
        }
        arg.result->set_string_cstr(answer);
        return;
    }
    QMessageBox box;
    box.setIcon(k.icon);
    box.setWindowTitle(title);
    // Plain text keeps Qt from reading markup in the message as formatting.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setStandardButtons(buttons);
    if (buttons & preferred) box.setDefaultButton(preferred);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton chosen = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    // Covers the No button and also a box that ended without a clicked button.
    const char* answer = "No";
    if (chosen == k.affirmative)
        answer = k.answer;
    else if (chosen == QMessageBox::Cancel)
        answer = "Cancel";
    arg.result->set_string_cstr(answer);
}

void sf_dialog_pickcolor_body(c_arg& arg) {
    start_modal_dialog();
    QColorDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Please select a color"));
    if (dialog.exec() != QDialog::Accepted) {
        arg.result->set_long(0);
        return;
    }
    const QColor c = dialog.selectedColor();
    // Red is in the lowest byte: red 255, green 128, blue 0 gives 255 + 32768 = 33023.
    arg.result->set_long(c.red() + 256 * c.green() + 65536 * c.blue());
}

void sf_dialog_pickfont_body(c_arg& arg) {
    start_modal_dialog();
    QFontDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Please select a font"));
    if (dialog.exec() != QDialog::Accepted) {
        arg.result->set_empty_string();
        return;
    }
    const QFont f = dialog.selectedFont();
    set_qstring(*arg.result, dialog_font_spec(f.family(), f.pointSize(), f.style() != QFont::StyleNormal, f.weight()));
}

void sf_dialog_pickfile_body(c_arg& arg) {
    using namespace pickfile_keyword;
    const bool read = keyword_set(arg, UK_read), write = keyword_set(arg, UK_write);
    if (read && write) routine_args::raise_keyword_clash(arg, UK_read, UK_write);
    const bool multiple = truth(arg, UK_multiple_files), overwrite_prompt = truth(arg, UK_overwrite_prompt);
    const bool must_exist = truth(arg, UK_must_exist), directory = truth(arg, UK_directory);
    std::string file, path, title = "Please select a file";
    read_text_keyword(arg, UK_file, file);
    read_text_keyword(arg, UK_path, path);
    read_text_keyword(arg, UK_title, title);
    c_data* get_path = keyword_present(arg, UK_get_path) ? keyword_value(arg, UK_get_path) : nullptr;
    QStringList patterns, descriptions;
    bool table = false;
    if (c_data* f = keyword_given(arg, UK_filter)) {
        // Keywords are reported as negative numbers; the added 1 keeps slot 0 distinct from zero.
        if (f->type() != STRING) raise_error_arg(E_STRING, -(UK_filter + 1));
        const int64_t n = f->n_elements();
        // An n by 2 array holds the patterns in its first half and the descriptions in its second:
        // with 3 by 2, elements 0 to 2 are patterns and 3 to 5 their descriptions.
        table = f->is_array() && f->dims && f->dims->n_dims == 2 && f->dims->extent(1) == 2;
        const int64_t half = table ? n / 2 : n;
        // Qt separates patterns by spaces, so "*.jpg;*.png" becomes "*.jpg *.png".
        for (int64_t i = 0; i < half; ++i) patterns << string_element(*f, i).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (table)
            for (int64_t i = half; i < n; ++i) descriptions << string_element(*f, i);
    }
    start_modal_dialog();
    QFileDialog dialog;
    // directory takes precedence: read, write, multiple_files and must_exist then have no effect
    // on the mode.
    if (directory) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else if (!write) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // multiple_files is tested before must_exist, and its mode accepts existing files only.
        dialog.setFileMode(multiple     ? QFileDialog::ExistingFiles
                           : must_exist ? QFileDialog::ExistingFile
                                        : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt asks before overwriting unless told otherwise, so the question is switched off when
        // the keyword is absent.
        if (!overwrite_prompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setFileMode(must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!patterns.isEmpty()) dialog.setNameFilters(dialog_name_filters(patterns, descriptions, table));
    dialog.setWindowTitle(utf8_text(title));
    dialog.setDirectory(path.empty() ? QDir::currentPath() : QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))));
    // Follows setDirectory, so that a name without a directory is looked for in the one just set.
    if (!file.empty()) dialog.selectFile(QFile::decodeName(QByteArray(file.data(), qsizetype(file.size()))));
    QStringList chosen;
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles();
    for (QString& p : chosen) p = file_name(p);
    c_data& result = *arg.result;
    // Reached by a cancelled dialog, since chosen is filled only on acceptance.
    if (chosen.isEmpty()) {
        result.set_empty_string();
        // When get_path is the result cell itself, the result is kept and the directory is not
        // stored.
        if (get_path && get_path != &result) get_path->set_empty_string();
        return;
    }
    set_path_result(result, chosen);
    if (get_path && get_path != &result) set_qstring(*get_path, dialog_directory_part(chosen[0]));
}

}  // namespace tl
