// The default FORMAT item of each basic type (the look of a number converted to STRING)
// and the default field widths of items that give no width.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "convert/format_item.h"

namespace tl {

// One item per type code BYTE .. STRING; read-only after start-up.
extern s_format_item default_format_items[basic_type_count];

// Fills (start-up) and empties (shut-down) default_format_items. The table starts out filled,
// so conversions that run before the start-up call are still well defined.
void default_format_items_build();
void default_format_items_clear();

// [type code 0 .. 12][code I .. A]: the width used when an item gives none.
extern const int32_t default_field_widths[basic_type_count][data_format_code_count];

// The item's width when above 0; 0 when 0; when none was given, 0 for a quoted item, else the
// default width of the type and code. 0 means the text keeps its own length. code <= FMT_A.
inline int32_t effective_width(const s_format_item& item, int type_code) {
    if (item.width > 0) return item.width;
    if (item.width == 0 || item.quoted) return 0;
    return default_field_widths[type_code][item.code];
}

}  // namespace tl
