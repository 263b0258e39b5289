// The end of every WIDGET_* creation function: the kind's own settings run on the new widget;
// should one fail, the widget is discarded and its parent keeps no trace of it.
#pragma once

#include "widgets/widget.h"
#include "widgets/widget_list.h"

#include <algorithm>

namespace tl {

template <class F>
void finish_widget_creation(c_session& s, c_widget* w, F&& settings) {
    try {
        settings();
    } catch (...) {
        if (c_widget* p = widget_by_id(s, w->parent_id)) {
            auto& siblings = p->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), w->id), siblings.end());
        }
        delete w;
        throw;
    }
    widget_list_append(s, w);
}

}  // namespace tl
