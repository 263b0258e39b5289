// The widget classes and sub-kinds with the names WIDGET_INFO reports, and the event-flag bits.
#pragma once

#include <cstdint>

namespace tl {

enum e_widget_class : int32_t {
    WIDGET_CLASS_BASE = 0,
    WIDGET_CLASS_BUTTON = 1,
    WIDGET_CLASS_SLIDER = 2,
    WIDGET_CLASS_TEXT = 3,
    WIDGET_CLASS_DRAW = 4,
    WIDGET_CLASS_LABEL = 5,
    WIDGET_CLASS_LIST = 6,
    WIDGET_CLASS_DROPLIST = 7,
    WIDGET_CLASS_TABLE = 8,
    WIDGET_CLASS_TAB = 9,
    WIDGET_CLASS_COMBOBOX = 11,
};

// Code 10 names nothing.
inline constexpr const char* widget_class_names[] = {"BASE", "BUTTON", "SLIDER", "TEXT",  "DRAW", "LABEL",
                                                     "LIST", "DROPLIST", "TABLE", "TAB", "",     "COMBOBOX"};

enum e_widget_sub_kind : int32_t {
    SUB_MAIN = 0,
    SUB_CHILD = 1,
    SUB_TAB = 2,
    SUB_MENUBAR = 3,
    SUB_CONTEXT = 4,
    SUB_TEXT = 5,
    SUB_MENU = 6,
    SUB_RADIO = 7,
    SUB_CHECK = 8,
};

inline constexpr const char* widget_sub_kind_names[] = {"MAIN", "CHILD", "TAB",   "MENUBAR", "CONTEXT",
                                                        "TEXT", "MENU",  "RADIO", "CHECK"};

enum e_widget_event_flag : int32_t {
#define TL_WIDGET_EVENT_FLAG(name, bit) EVENT_FLAG_##name = bit,
#include "widgets/widget_event_flags.def"
#undef TL_WIDGET_EVENT_FLAG
};

// Delivery bits of the event mask: every widget; the trees a WIDGET_EVENT call waits for; the
// trees XMANAGER manages.
enum e_widget_mask : int32_t { MASK_ANY = 1, MASK_WAITED = 2, MASK_MANAGED = 4 };

}  // namespace tl
