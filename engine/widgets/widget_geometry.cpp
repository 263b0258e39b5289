/*
 * Brings a widget's geometry record to pixels, fills sizes left out from related ones, and applies
 * the outcome to a QWidget. Normalising must come before applying, which relies on the offset
 * flag.
 */
#include "widgets/widget_geometry.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace tl {

void geometry_convert_units(s_widget_geometry& g) {
    const int32_t units = g[GEOM_UNITS];
    if (units == 1 || units == 2) {
        // 2 inches become 170 pixels; 2 centimetres give 66.9, cut to 66.
        const double factor = units == 1 ? 85.0 : 85.0 / 2.54;
        // A length the program gives may be any 32-bit value; in pixels it stops at the largest.
        for (int32_t i = 0; i < geometry_length_entries; ++i)
            if (g[i] >= 0) g[i] = int32_t(std::min(double(g[i]) * factor, double(INT32_MAX)));
    }
    // Makes a second conversion harmless, as the lengths are already pixels.
    g[GEOM_UNITS] = 0;
}

void geometry_normalise(s_widget_geometry& g) {
    if (g[GEOM_SCR_XSIZE] <= 0) g[GEOM_SCR_XSIZE] = g[GEOM_X_SCROLL_SIZE];
    if (g[GEOM_SCR_YSIZE] <= 0) g[GEOM_SCR_YSIZE] = g[GEOM_Y_SCROLL_SIZE];
    // X_SCROLL_SIZE 200 alone gives SCR_XSIZE 200 and SCROLL 1 but leaves XSIZE unset; without
    // scrolling, SCR_XSIZE 300 also becomes XSIZE.
    if (g[GEOM_SCROLL] == 0) {
        if (g[GEOM_X_SCROLL_SIZE] > 0 || g[GEOM_Y_SCROLL_SIZE] > 0) {
            g[GEOM_SCROLL] = 1;
        } else {
            if (g[GEOM_XSIZE] <= 0) g[GEOM_XSIZE] = g[GEOM_SCR_XSIZE];
            if (g[GEOM_YSIZE] <= 0) g[GEOM_YSIZE] = g[GEOM_SCR_YSIZE];
        }
    }
    g[GEOM_OFFSET_GIVEN] = g[GEOM_XOFFSET] > 0 && g[GEOM_YOFFSET] > 0 ? 1 : 0;
    g[GEOM_SIZE_GIVEN] = g[GEOM_XSIZE] > 0 && g[GEOM_YSIZE] > 0 ? 1 : 0;
}

void widget_apply_geometry(QWidget* peer, s_widget_geometry& g) {
    geometry_convert_units(g);
    if (!peer) return;
    // A side not given takes the size hint.
    if (g[GEOM_XSIZE] > 0 || g[GEOM_YSIZE] > 0) {
        const QSize hint = peer->sizeHint();
        peer->resize(g[GEOM_XSIZE] > 0 ? g[GEOM_XSIZE] : hint.width(), g[GEOM_YSIZE] > 0 ? g[GEOM_YSIZE] : hint.height());
    }
    // With both offsets positive but the flag unset, the next branch would drop YOFFSET.
    if (g[GEOM_OFFSET_GIVEN])
        peer->move(g[GEOM_XOFFSET], g[GEOM_YOFFSET]);
    else if (g[GEOM_XOFFSET] > 0)
        peer->move(g[GEOM_XOFFSET], 0);
    else if (g[GEOM_YOFFSET] >= 1)
        peer->move(0, g[GEOM_YOFFSET]);
}

}  // namespace tl
