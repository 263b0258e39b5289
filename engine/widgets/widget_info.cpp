/*
 * Answers one question about one or more widgets per call, the question being the keyword that is
 * set. The keyword list is expanded twice, into the IK_ slots and into a table of how many ids a
 * question takes and what kind of answer it gives. The body settles the keyword, answers questions
 * that need no widget, then turns the ids into widgets and hands each to long_answer or
 * string_answer, or the first to a builder of its own. Nothing here changes a widget.
 */
#include "widgets/widget_info.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/machine_hooks.h"
#include "exec/object_instructions.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"
#include "host/host_detect.h"
#include "session/routine_registry.h"
#include "widgets/widget.h"
#include "widgets/widget_base.h"
#include "widgets/widget_lists.h"
#include "widgets/widget_texts.h"
#include "widgets/widget_tree.h"

#include <QItemSelectionModel>
#include <QTabWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace tl {

namespace {

using routine_args::follow;

enum e_info_ids : int32_t { INFO_IDS_NONE, INFO_IDS_ANY, INFO_IDS_ONE, INFO_IDS_OPTIONAL };
// INFO_LONG and INFO_STRING give one value per id, shaped like the argument. INFO_OWN answers
// choose their own shape, and INFO_NOTHING leaves the result alone.
enum e_info_answer : int32_t { INFO_LONG, INFO_STRING, INFO_OWN, INFO_NOTHING };

// These are the slots by which the argument record is asked for keywords, so their order is part
// of the calling interface.
enum e_info_keyword : int32_t {
#define TL_WIDGET_INFO_KEYWORD(name, ids, answer) IK_##name,
#include "widgets/routines/widget_info_keywords.def"
#undef TL_WIDGET_INFO_KEYWORD
    IK_COUNT
};

struct s_info_question {
    e_info_ids ids;
    e_info_answer answer;
};

constexpr s_info_question questions[] = {
#define TL_WIDGET_INFO_KEYWORD(name, ids, answer) {ids, answer},
#include "widgets/routines/widget_info_keywords.def"
#undef TL_WIDGET_INFO_KEYWORD
};
// questions is indexed by IK_ value, so both expansions must have the same length.
static_assert(sizeof questions / sizeof questions[0] == IK_COUNT);

// Null for an id that names no widget; callers test for it.
c_widget* find(int32_t id) { return widget_by_id(*global_session, id); }

// Never returns null: a missing definition is an internal error, so callers use the result
// unchecked.
c_struct_desc* named_structure(const char* name) {
    c_struct_desc* desc = object_ops::find_structure(global_symbols->intern_cstr(name, true));
    if (!desc) raise_error(E_INTERN);
    return desc;
}

void put_text_tag(c_data& s, uint32_t tag, const std::string& text) {
    c_data cell;
    cell.set_string(text.data(), uint32_t(text.size()));
    store_tag(s, tag, cell);
    cell.undef();
}

void make_version(c_data& result) {
    result.set_struct(named_structure("WIDGET_VERSION"));
    const s_host_info* h = host_info();
    put_text_tag(result, 0, "Linux");
    put_text_tag(result, 1, "Qt");
    // Major 6 and minor 1 read "6.1".
    put_text_tag(result, 2, std::to_string(h->os_major) + "." + std::to_string(h->os_minor));
}

void make_system_colors(c_data& result) {
    c_struct_desc* desc = named_structure("WIDGET_SYSTEM_COLORS");
    result.set_struct(desc);
    // No colour is looked up: every element becomes -1. The bytes are written as 16-bit integers
    // without a type test, so all tags of this structure must be INT.
    for (uint32_t k = 0; k < desc->n_tags; ++k) {
        const s_tag_view view = desc->tag_view(k);
        auto* rgb = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(result.address()) + view.offset);
        std::fill(rgb, rgb + view.count, int16_t(-1));
    }
}

// A widget with a QWidget reports its live position and size. Before that, the position is 0, 0
// and the size comes from the geometry record, with 640 and 512 for sides not given: XSIZE 300
// alone gives 300 by 512.
void make_geometry(c_data& result, c_widget& w) {
    c_struct_desc* desc = named_structure("WIDGET_GEOMETRY");
    result.set_struct(desc);
    float x = 0, y = 0, width, height;
    if (QWidget* q = w.native_widget()) {
        x = float(q->x());
        y = float(q->y());
        width = float(q->width());
        height = float(q->height());
    } else {
        width = float(w.geometry[GEOM_XSIZE] > 0 ? w.geometry[GEOM_XSIZE] : 640);
        height = float(w.geometry[GEOM_YSIZE] > 0 ? w.geometry[GEOM_YSIZE] : 512);
    }
    // The size is stored twice, in tags 2 and 3 and again in 4 and 5. The raw writes need the
    // first six tags to be FLOAT.
    const float tags[] = {x, y, width, height, width, height};
    for (uint32_t k = 0; k < 6; ++k)
        *reinterpret_cast<float*>(static_cast<uint8_t*>(result.address()) + desc->tag_view(k).offset) = tags[k];
}

// LONG 0 for none, a scalar for one, else a vector.
void set_ids(c_data& result, const std::vector<int32_t>& ids) {
    if (ids.empty()) {
        result.set_long(0);
    } else if (ids.size() == 1) {
        result.set_long(ids[0]);
    } else {
        result.make_vector(LONG, int64_t(ids.size()), true);
        std::copy(ids.begin(), ids.end(), static_cast<int32_t*>(result.address()));
    }
}

// Depth first, the widget itself before its children, so of several equal names the first on that
// path wins. An id of 0 means not found, which is also what lets the search go on to the next
// child.
int32_t find_by_uname(c_widget& w, const std::string& name) {
    if (w.uname == name) return w.id;
    for (int32_t cid : w.children)
        if (c_widget* c = find(cid))
            if (int32_t found = find_by_uname(*c, name)) return found;
    return 0;
}

// With children {4, 7, 9} in the parent, 7 gives 9 and 9 gives 0.
int32_t sibling_of(c_widget& w) {
    c_session& s = *global_session;
    if (w.parent_id != 0) {
        c_widget* p = find(w.parent_id);
        if (!p) return 0;
        auto at = std::find(p->children.begin(), p->children.end(), w.id);
        return at != p->children.end() && at + 1 != p->children.end() ? *(at + 1) : 0;
    }
    // A top-level widget has no parent list, so the next one is sought in the widget table after
    // its own place, passing over widgets that have a parent. The end of the table gives 0.
    for (int64_t i = widget_find_by_id(s, w.id) + 1;; ++i) {
        c_widget* next = widget_at(s, uint64_t(i));
        if (!next) return 0;
        if (next->parent_id == 0) return next->id;
    }
}

// Index 0 stands for no routine and gives an empty name, as does a unit that is missing or has no
// name.
std::string routine_name(int32_t index, int32_t kind) {
    if (index == 0) return {};
    const c_prog* unit = routine_table(*global_session, kind).at(index);
    return unit && unit->name ? unit->name : "";
}

// kind says whether the question fits the widget's class; if not, the answer is 0 whatever bits
// are set.
int32_t flag(const c_widget& w, int32_t bits, bool kind) { return kind && (w.event_flags & bits) ? 1 : 0; }

// Null for other classes, and for a tab widget without a QTabWidget behind it.
QTabWidget* tabs_of(const c_widget& w) {
    return w.class_code == WIDGET_CLASS_TAB ? qobject_cast<QTabWidget*>(w.native_widget()) : nullptr;
}

// One number for one widget. A question that does not suit the class is no error: it mostly gives
// 0, so an array of mixed widgets can be asked in one call.
int32_t long_answer(int32_t k, c_widget& w, const std::string& uname) {
    const int32_t kind = w.class_code;
    const bool base = kind == WIDGET_CLASS_BASE, draw = kind == WIDGET_CLASS_DRAW, text = kind == WIDGET_CLASS_TEXT;
    switch (k) {
        case IK_child: return w.children.empty() ? 0 : w.children[0];
        case IK_context_events:
            return flag(w, EVENT_FLAG_CONTEXT, base || text || kind == WIDGET_CLASS_LIST);
        case IK_draw_button_events: return flag(w, EVENT_FLAG_DRAW_BUTTON, draw);
        case IK_draw_expose_events: return flag(w, EVENT_FLAG_DRAW_EXPOSE, draw);
        case IK_draw_keyboard_events: return flag(w, EVENT_FLAG_DRAW_KEYBOARD, draw);
        case IK_draw_motion_events: return flag(w, EVENT_FLAG_DRAW_MOTION, draw);
        case IK_draw_viewport_events: return flag(w, EVENT_FLAG_DRAW_VIEWPORT, draw);
        case IK_draw_wheel_events: return flag(w, EVENT_FLAG_DRAW_WHEEL, draw);
        case IK_drop_events: return flag(w, EVENT_FLAG_DRAW_DROP, draw);
        case IK_droplist_number:
        case IK_droplist_select: {
            // box may be null even for a droplist. The selection is then -1, as for nothing
            // selected, while other classes give 0.
            QComboBox* box = kind == WIDGET_CLASS_DROPLIST ? static_cast<c_widget_droplist&>(w).box() : nullptr;
            if (k == IK_droplist_number) return box ? int32_t(box->count()) : 0;
            return box ? int32_t(box->currentIndex()) : (kind == WIDGET_CLASS_DROPLIST ? -1 : 0);
        }
        case IK_find_by_uname: return find_by_uname(w, uname);
        case IK_kbrd_focus_events: return flag(w, EVENT_FLAG_KBRD_FOCUS, base || text);
        case IK_list_number:
        case IK_list_top: {
            c_native_list* peer = kind == WIDGET_CLASS_LIST ? static_cast<c_widget_list&>(w).peer : nullptr;
            if (!peer) return 0;
            // LIST_TOP is the row under the viewport's top left corner. Where no item lies there,
            // as in an empty list, Qt returns an invalid index, whose row is -1.
            return k == IK_list_number ? int32_t(peer->count()) : int32_t(peer->indexAt(QPoint(0, 0)).row());
        }
        case IK_managed: return w.managed;
        case IK_map: return w.mapped;
        case IK_modal: return base ? static_cast<c_widget_base&>(w).modal : 0;
        case IK_n_children: return int32_t(w.children.size());
        case IK_parent: return w.parent_id;
        case IK_pushbutton_events: return flag(w, EVENT_FLAG_PUSHBUTTON, kind == WIDGET_CLASS_BUTTON);
        case IK_realized: return w.realized;
        case IK_sensitive: return w.sensitive;
        case IK_sibling: return sibling_of(w);
        // -1 rather than 0 when there is no tab to name, because 0 is the first tab.
        case IK_tab_current:
            if (kind != WIDGET_CLASS_TAB) return -1;
            if (QTabWidget* t = tabs_of(w)) return int32_t(t->currentIndex());
            return -1;
        case IK_tab_number:
            if (QTabWidget* t = tabs_of(w)) return int32_t(t->count());
            return 0;
        case IK_text_all_events: return flag(w, EVENT_FLAG_TEXT_CH, text);
        case IK_type: return w.class_code;
        // Reached only for widgets that were found; the caller deals with the others.
        case IK_valid_id: return 1;
        default: return 0;
    }
}

std::string string_answer(int32_t k, c_widget& w) {
    switch (k) {
        case IK_event_func: return routine_name(w.event_func(), routine_kind_function);
        case IK_event_pro: return routine_name(w.event_pro(), routine_kind_procedure);
        case IK_fontname: return w.font_spec;
        case IK_name:
            // Classes beyond WIDGET_CLASS_COMBOBOX get an empty name instead of an index past the
            // range used here.
            return w.class_code >= 0 && w.class_code <= WIDGET_CLASS_COMBOBOX ? widget_class_names[w.class_code] : "";
        case IK_uname: return w.uname;
        default: return {};
    }
}

void list_select(c_data& result, c_widget& w) {
    c_native_list* peer = w.class_code == WIDGET_CLASS_LIST ? static_cast<c_widget_list&>(w).peer : nullptr;
    std::vector<int32_t> rows;
    if (peer)
        for (const QModelIndex& index : peer->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    // Qt gives selected indexes in no set order. Rows 4 and 1 come out as {1, 4}, a single row as
    // a scalar, and no selection, or no list, as -1.
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) rows.push_back(-1);
    set_ids(result, rows);
}

}  // namespace

// The order of the checks decides which error or answer wins: first the keywords, then questions
// that need no ids, then the ids themselves.
void sf_widget_info_body(c_arg& arg) {
    c_session& s = session_of(arg);
    c_data& result = *arg.result;
    // 2.
    int32_t question = -1, counted = 0, clashing[2] = {-1, -1};
    bool any = false;
    std::string uname;
    for (int32_t k = 0; k < IK_COUNT; ++k) {
        c_data* v = keyword_present(arg, k);
        if (!v) continue;
        any = true;
        // FIND_BY_UNAME takes a string, so being given is enough; the others must be set to true.
        // A keyword passed as 0 still makes any true, so a call with TYPE=0 alone returns 0 and
        // not the version structure.
        const bool counts = k == IK_find_by_uname ? keyword_given(arg, k) != nullptr : keyword_set(arg, k);
        if (!counts) continue;
        if (counted < 2) clashing[counted] = k;
        ++counted;
        question = k;
    }
    // 1.
    if (!any) {
        make_version(result);
        return;
    }
    if (counted > 1) routine_args::raise_keyword_clash(arg, clashing[0], clashing[1]);
    if (counted == 0) {
        result.set_long(0);
        return;
    }
    if (question == IK_find_by_uname) {
        // Keywords are numbered below zero, slot 0 as -1, to keep them apart from positional
        // arguments, which count from 1.
        c_string<32>* t = string_arg_strict(*keyword_given(arg, IK_find_by_uname), -(IK_find_by_uname + 1));
        uname.assign(t->text(), t->length());
    }
    const s_info_question& q = questions[question];
    const bool has_ids = arg.n_args >= 1 && arg.args[0];
    // 3, 4, 10.
    switch (question) {
        case IK_active: result.set_long(widget_at(s, 0) ? 1 : 0); return;
        case IK_display: result.set_long(1); return;
        case IK_version: make_version(result); return;
        case IK_system_colors: make_system_colors(result); return;
        // Without an id, MANAGED lists the ids of all managed widgets; with one it goes on to
        // long_answer like any other question.
        case IK_managed:
            if (!has_ids) {
                std::vector<int32_t> ids;
                for (uint64_t i = 0; c_widget* w = widget_at(s, i); ++i)
                    if (w->managed) ids.push_back(w->id);
                set_ids(result, ids);
                return;
            }
            break;
        default: break;
    }
    if (!has_ids) raise_error(E_ARGFEW);
    c_data& given = follow(arg.args[0]);
    check_numeric(given, 1);
    const int64_t n = given.n_elements();
    std::vector<int32_t> ids(static_cast<size_t>(n));
    convert_elements(n, given.type(), static_cast<const c_data&>(given).address(), LONG, ids.data());
    // One pointer for each id, in the same order. Only VALID_ID lets a null through; for other
    // questions the first unknown id ends the call.
    std::vector<c_widget*> widgets(static_cast<size_t>(n), nullptr);
    for (int64_t i = 0; i < n; ++i) {
        widgets[size_t(i)] = find(ids[size_t(i)]);
        if (!widgets[size_t(i)] && question != IK_valid_id) raise_error_arg(E_INVWID, 1);
    }
    // 6.
    if (q.ids == INFO_IDS_ONE && n > 1) raise_error_arg(E_SCALAR, 1);
    switch (q.answer) {
        case INFO_NOTHING: return;
        case INFO_OWN:
            if (question == IK_all_children) set_ids(result, widgets[0]->children);
            if (question == IK_geometry) make_geometry(result, *widgets[0]);
            if (question == IK_list_select) list_select(result, *widgets[0]);
            return;
        default: break;
    }
    // 5.
    const bool several = given.is_array();
    if (q.answer == INFO_LONG) {
        if (several)
            result.make_vector(LONG, n, false);
        else
            result.set_long(0);
        // A scalar result is written as an array of one. Ids without a widget are skipped, so
        // VALID_ID relies on their entries being 0 already: {5, 99} with only 5 alive should read
        // {1, 0}.
        auto* out = static_cast<int32_t*>(result.address());
        for (int64_t i = 0; i < n; ++i)
            if (c_widget* w = widgets[size_t(i)]) out[i] = long_answer(question, *w, uname);
        return;
    }
    QStringList texts;
    // A missing widget still adds an empty string, which keeps texts in step with the ids.
    for (int64_t i = 0; i < n; ++i)
        texts << (widgets[size_t(i)] ? utf8_text(string_answer(question, *widgets[size_t(i)])) : QString());
    if (several)
        set_string_vector(result, texts);
    else
        set_qstring(result, texts[0]);
}

}  // namespace tl
