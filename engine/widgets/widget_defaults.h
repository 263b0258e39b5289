// What the common widget code asks of bases and of the session-wide settings.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_widget;

// The font text each new widget copies (WIDGET_CONTROL, DEFAULT_FONT); empty at start.
const std::string& widget_default_font();
void set_widget_default_font(const std::string& text);

// A base's layout kind: 0 free placement, 1 column, 2 row.
int32_t base_layout_kind(const c_widget& base);
// The alignment codes a base gives the children made in it.
void base_child_defaults(const c_widget& base, int32_t& horizontal, int32_t& vertical);

}  // namespace tl
