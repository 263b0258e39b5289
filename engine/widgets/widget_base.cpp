/*
 * Builds the Qt side of container widgets and takes it down again. Realizing a base picks a peer
 * by its sub-kind, realizes the children inside it, lays them out in rows or columns and shows the
 * result; a menu-bar base fills its window's menu bar instead, and a context menu gets no peer.
 * The realized field leaves 0 on entry, which stops a second run. Children are held as ids and
 * looked up before use, because realizing one may run code that destroys others or the base
 * itself.
 */
#include "widgets/widget_base.h"

#include "core/error.h"
#include "session/current_session.h"
#include "widgets/native_base.h"
#include "widgets/qt_application.h"
#include "widgets/widget_button.h"
#include "widgets/widget_defaults.h"
#include "widgets/widget_tree.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QMenuBar>
#include <QTabWidget>

#include <algorithm>
#include <vector>

namespace tl {

namespace {

// One font text for the whole process; the getter returns a reference, so a caller that keeps it
// sees later changes.
std::string default_font;

c_widget* find(int32_t id) { return widget_by_id(*global_session, id); }

}  // namespace

const std::string& widget_default_font() { return default_font; }
void set_widget_default_font(const std::string& text) { default_font = text; }

// The class test guards the cast: a parent of another class has no layout_kind and answers
// LAYOUT_FREE.
int32_t base_layout_kind(const c_widget& base) {
    return base.class_code == WIDGET_CLASS_BASE ? static_cast<const c_widget_base&>(base).layout_kind : LAYOUT_FREE;
}

// Casts without a class test, so the caller must pass a WIDGET_CLASS_BASE widget.
void base_child_defaults(const c_widget& base, int32_t& horizontal, int32_t& vertical) {
    const auto& b = static_cast<const c_widget_base&>(base);
    horizontal = b.child_align_h;
    vertical = b.child_align_v;
}

c_widget_base::c_widget_base(int32_t sub, int32_t new_id, int32_t screen, int32_t new_parent_id,
                             const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_BASE, sub), screen_index(screen) {
    mapped = 1;
    construct(new_id, new_parent_id, g);
}

// For a main base this is the window, not the inner child_peer that holds the children. Menu-bar
// and context bases give null, as does a base that is not realized, so callers test the result.
QWidget* c_widget_base::native_widget() const {
    switch (sub_kind) {
        case SUB_MAIN: return main_peer;
        case SUB_CHILD: return child_peer;
        case SUB_TAB: return tab_peer;
        default: return nullptr;
    }
}

void c_widget_base::realize() {
    if (realized != 0) return;
    realized = 1;
    if (parent_id != 0) {
        c_widget* p = find(parent_id);
        // The sub-kind given at creation does not know about tab parents; it is corrected here,
        // before the switch that picks the peer.
        if (p && p->class_code == WIDGET_CLASS_TAB) sub_kind = SUB_TAB;
        if (context_menu) {
            // A context menu is shown by nothing yet: no peer, no widget touched.
            sub_kind = SUB_CONTEXT;
            if (p) p->context_base = this;
            realized = 2;
            return;
        }
    }
    QWidget* holder = nullptr;
    switch (sub_kind) {
        case SUB_MAIN: {
            main_peer = new c_native_base_main(this);
            // The window carries title, position and size, while its central widget holds the
            // children and later receives their layout.
            child_peer = new c_native_base_child(this, main_peer);
            main_peer->setCentralWidget(child_peer);
            int32_t count = 0, primary = 0;
            const s_screen_info* screens = qt_screen_table(count, primary);
            // An index outside the screen table leaves the choice of screen to Qt.
            if (screen_index >= 0 && screen_index < count && screens[screen_index].screen)
                main_peer->setScreen(static_cast<QScreen*>(screens[screen_index].screen));
            main_peer->setWindowTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
            main_peer->setEnabled(sensitive != 0);
            main_peer->setContentsMargins(0, 0, 0, 0);
            widget_apply_geometry(main_peer, geometry);
            holder = child_peer;
            break;
        }
        case SUB_CHILD:
            child_peer = new c_native_base_child(this, parent_qt);
            child_peer->setContentsMargins(0, 0, 0, 0);
            widget_apply_geometry(child_peer, geometry);
            holder = child_peer;
            break;
        case SUB_TAB:
            mapped = 0;
            // Made without a Qt parent; addTab below takes it over once its children are in place.
            tab_peer = new c_native_base_tab(this);
            widget_apply_geometry(tab_peer, geometry);
            holder = tab_peer;
            break;
        case SUB_MENUBAR: realize_menubar(); return;
        default: return;
    }
    holder->setEnabled(sensitive != 0);
    if (!uname.empty()) holder->setObjectName(QString::fromUtf8(uname.data(), qsizetype(uname.size())));
    if (!style_sheet.empty()) holder->setStyleSheet(QString::fromUtf8(style_sheet.data(), qsizetype(style_sheet.size())));
    // Exclusive buttons need a line to stand in, so a free layout becomes a single column.
    if (exclusive != 0 && layout_kind == LAYOUT_FREE) {
        layout_kind = LAYOUT_COLUMN;
        line_count = 1;
    }
    if (layout_kind != LAYOUT_FREE && line_count < 1) raise_error(E_INTERN);
    const int32_t self = id;
    // A copy, since realizing a child may change the children list while this loop runs.
    const std::vector<int32_t> ids = children;
    for (int32_t cid : ids) {
        c_widget* c = find(cid);
        if (!c) continue;
        c->parent_qt = holder;
        c->realize();
        // Looked up again: the pointer from before realize may no longer be valid.
        c = find(cid);
        if (c && c->class_code == WIDGET_CLASS_BASE && c->sub_kind != SUB_MENUBAR)
            if (QWidget* q = c->native_widget()) {
                // The child base's present size becomes its minimum, so the layout can enlarge it
                // but not squeeze it.
                q->setMinimumSize(q->width(), q->height());
                q->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
            }
    }
    // The base itself may have been destroyed in the loop. The test uses the local copy of the id
    // because reading a member would already touch a dead object.
    if (!find(self)) return;
    build_lines(holder);
    switch (sub_kind) {
        case SUB_MAIN:
            if (mapped)
                main_peer->show();
            else
                main_peer->setVisible(false);
            break;
        case SUB_CHILD:
            if (mapped)
                child_peer->show();
            else
                child_peer->setVisible(false);
            break;
        case SUB_TAB:
            if (c_widget* p = find(parent_id))
                if (auto* tabs = qobject_cast<QTabWidget*>(p->native_widget()))
                    tabs->addTab(tab_peer, QString::fromUtf8(title.data(), qsizetype(title.size())));
            tab_peer->show();
            break;
        default: break;
    }
    // Lets Qt handle pending events for a new window. Handlers may destroy the base meanwhile,
    // hence the lookup before realized is written.
    if (parent_id == 0) process_gui_events(0.1);
    if (find(self)) realized = 2;
}

void c_widget_base::build_lines(QWidget* holder) {
    std::vector<QWidget*> placed;
    std::vector<c_widget*> kids;
    for (int32_t cid : children)
        if (c_widget* c = find(cid))
            if (!(c->class_code == WIDGET_CLASS_BASE && c->sub_kind == SUB_MENUBAR)) {
                kids.push_back(c);
                placed.push_back(c->native_widget());
            }
    if (layout_kind == LAYOUT_FREE) {
        // With no size given, the largest width and the largest height are taken separately:
        // children of 100x20 and 40x60 give a minimum of 100x60.
        if (!geometry[GEOM_SIZE_GIVEN]) {
            int32_t width = -1, height = -1;
            for (QWidget* q : placed)
                if (q) {
                    width = std::max(width, int32_t(q->width()));
                    height = std::max(height, int32_t(q->height()));
                }
            // -1 (no children) leaves the minimum as it is.
            if (width >= 0 && height >= 0) holder->setMinimumSize(width, height);
        }
        return;
    }
    const bool rows = layout_kind == LAYOUT_ROW;
    const int32_t n = int32_t(kids.size());
    // More lines than children lay out as one line per child (a base without children as one line),
    // so the count of lines and the sums below stay within the number of children.
    const int32_t line_total = std::max(1, std::min(line_count, n));
    // Rounded up, so the first lines fill first: 5 children on 2 lines give 3 per line, placed 3
    // and 2. Without children this is 0, but then the loop that divides by it does not run.
    const int32_t per_line = line_total == 1 ? n : (n + line_total - 1) / line_total;
    const bool explicit_size = geometry[GEOM_SIZE_GIVEN] && exclusive == 0;
    std::vector<QBoxLayout*> lines;
    for (int32_t i = 0; i < line_total; ++i) {
        QBoxLayout* line = rows ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
        const int32_t pad = geometry[rows ? GEOM_XPAD : GEOM_YPAD];
        // Padding goes only at the start of the line, along its direction. A negative pad or space
        // leaves Qt's own value.
        if (pad >= 0) line->addSpacing(pad);
        if (geometry[GEOM_SPACE] >= 0) line->setSpacing(geometry[GEOM_SPACE]);
        lines.push_back(line);
    }
    for (int32_t i = 0; i < n; ++i) {
        QWidget* q = placed[size_t(i)];
        // A child without a peer, such as a context menu, is not placed but still counts towards
        // its line.
        if (!q) continue;
        const int32_t at = std::min(i / per_line, line_total - 1);
        QBoxLayout* line = lines[size_t(at)];
        int32_t code = rows ? kids[size_t(i)]->align_v : kids[size_t(i)]->align_h;
        // No alignment of its own: with a given size the child goes straight into the line,
        // otherwise it is put at the top of a row or the left of a column.
        if (code == 0) {
            if (explicit_size) {
                line->addWidget(q, 0);
                continue;
            }
            code = rows ? 4 : 1;
        }
        // Rows place by the vertical code (4 top, 2 centre, 5 bottom), columns by the horizontal
        // one (1 left, 2 centre, 3 right).
        const int32_t first = rows ? 4 : 1, last = rows ? 5 : 3;
        QBoxLayout* box = rows ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
        // Stretch pushes the child away from its side: bottom (5) has it before, top (4) after,
        // centre (2) on both sides.
        if (code != first) box->addStretch();
        box->addWidget(q);
        if (code != last) box->addStretch();
        line->addLayout(box);
    }
    // The closing stretch takes up spare room, so the children stay packed at the start of the
    // line.
    for (QBoxLayout* line : lines) line->addStretch();
    if (lines.size() == 1) {
        holder->setLayout(lines[0]);
        return;
    }
    // Lines are stacked across their own direction: rows one below another, columns side by side.
    QBoxLayout* outer = rows ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    for (QBoxLayout* line : lines) outer->addLayout(line);
    holder->setLayout(outer);
}

void c_widget_base::realize_menubar() {
    c_widget* p = find(parent_id);
    if (!p || p->class_code != WIDGET_CLASS_BASE) return;
    // Only a main base has this window. Its realize creates main_peer before it reaches the
    // children, so the menu bar finds it set.
    auto* window = static_cast<c_widget_base*>(p)->main_peer;
    if (!window) return;
    QMenuBar* bar = window->menuBar();
    const std::vector<int32_t> ids = children;
    for (int32_t cid : ids) {
        c_widget* c = find(cid);
        if (!c || c->class_code != WIDGET_CLASS_BUTTON) continue;
        auto* b = static_cast<c_widget_button*>(c);
        // Marked by hand, because a button in a menu bar becomes a menu here and its own realize
        // is not called.
        b->realized = 1;
        if (b->separator) bar->addSeparator();
        QMenu* menu = bar->addMenu(button_text(*b));
        button_build_menu(*b, menu);
    }
    bar->show();
}

void c_widget_base::unrealize() {
    // Peers belong to Qt's parent tree and may outlive this object, so their back pointers are
    // cleared before widget_destroy runs.
    if (main_peer) main_peer->widget = nullptr;
    if (child_peer) child_peer->widget = nullptr;
    if (tab_peer) tab_peer->widget = nullptr;
    main_peer = nullptr;
    child_peer = nullptr;
    tab_peer = nullptr;
    widget_destroy(*this);
}

void c_widget_base::set_buttons(int32_t flag) {
    if (exclusive == 1 && flag != 0 && children.size() > 1) raise_error_text(E_WIDGET, "can not set EXCLUSIVE buttons");
    if (exclusive != 1 && exclusive != 2) return;
    const bool down = exclusive == 2 && flag != 0;
    // A missing peer or one that is not a button comes out of qobject_cast as null and is passed
    // over.
    for (int32_t cid : children)
        if (c_widget* c = find(cid))
            if (auto* b = qobject_cast<QAbstractButton*>(c->native_widget())) b->setDown(down);
}

}  // namespace tl
