// The geometry record every widget keeps: sixteen entries filled from the geometry keywords.
#pragma once

#include <cstdint>

class QWidget;

namespace tl {

enum e_geometry_entry : int32_t {
    GEOM_XOFFSET,
    GEOM_YOFFSET,
    GEOM_XSIZE,
    GEOM_YSIZE,
    GEOM_X_SCROLL_SIZE,
    GEOM_Y_SCROLL_SIZE,
    GEOM_SCR_XSIZE,
    GEOM_SCR_YSIZE,
    GEOM_UNUSED,
    GEOM_XPAD,
    GEOM_YPAD,
    GEOM_SPACE,
    GEOM_SCROLL,        // SCROLL, or implied by a positive scroll size
    GEOM_UNITS,         // 0 pixels, 1 inches, 2 centimetres
    GEOM_OFFSET_GIVEN,  // XOFFSET > 0 and YOFFSET > 0
    GEOM_SIZE_GIVEN,    // XSIZE > 0 and YSIZE > 0
    GEOM_COUNT,
};

// Entries 0 to 11 are lengths: -1 means not given.
inline constexpr int32_t geometry_length_entries = 12;

struct s_widget_geometry {
    int32_t v[GEOM_COUNT];
    s_widget_geometry() {
        for (int32_t i = 0; i < GEOM_COUNT; ++i) v[i] = i < geometry_length_entries ? -1 : 0;
    }
    int32_t& operator[](int32_t i) { return v[i]; }
    int32_t operator[](int32_t i) const { return v[i]; }
};

// Lengths in pixels (85 per inch); UNITS becomes 0. Entries not given stay negative.
void geometry_convert_units(s_widget_geometry& g);
// Scroll sizes fill the screen sizes, screen sizes the sizes; then the two given-flags.
void geometry_normalise(s_widget_geometry& g);
// Size and place a peer's QWidget from the record at realize.
void widget_apply_geometry(QWidget* peer, s_widget_geometry& g);

}  // namespace tl
