/*
 * Expands colour tables stored as a few control points into 256 entries of red, green and blue.
 * The rows are built from an included definition list and checked at compile time, which lets the
 * expansion run without bounds tests of its own. Values are interpolated in the table's own colour
 * model and converted to RGB afterwards.
 */
#include "graphics/predefined_tables.h"

#include "image/color_models.h"

#include <cmath>

namespace tl {

namespace {

enum e_table_model : int32_t { RGB, HSV, HLS };

struct s_point {
    int32_t index;
    int32_t a, b, c;
};

struct s_table_row {
    int32_t number;
    const char* name;
    e_table_model model;
    s_point points[40];
};

#define TL_POINT(i, a, b, c) s_point{i, a, b, c}
#define TL_COLOUR_TABLE(number, name, model, ...) s_table_row{number, name, model, {__VA_ARGS__}},
constexpr s_table_row rows[] = {
#include "resources/colour_tables.def"
};
#undef TL_COLOUR_TABLE
#undef TL_POINT
static_assert(sizeof rows / sizeof rows[0] == predefined_table_count);

// The row number must equal its position, since both lookups index rows directly. Unused points
// are zero, so their index 0 ends the increasing run.
constexpr bool rows_well_formed() {
    for (int32_t n = 0; n < predefined_table_count; ++n) {
        const s_table_row& r = rows[n];
        if (r.number != n || r.points[0].index != 0) return false;
        int32_t k = 1;
        while (k < 40 && r.points[k].index > r.points[k - 1].index) ++k;
        if (r.points[k - 1].index != 255) return false;
    }
    return true;
}
static_assert(rows_well_formed(), "each table runs from index 0 to 255 in increasing points");

}  // namespace

const char* predefined_table_name(int32_t number) { return rows[number].name; }

// bytes needs room for 768 values: 256 reds, then the greens, then the blues.
void predefined_table_bytes(int32_t number, uint8_t* bytes) {
    const s_table_row& row = rows[number];
    int32_t k = 0;
    for (int32_t i = 0; i < 256; ++i) {
        while (row.points[k].index < i) ++k;
        const s_point& hi = row.points[k];
        const s_point& lo = k > 0 ? row.points[k - 1] : hi;
        // At index 64 between points 0 and 128, f is 0.5, so 10 and 20 give 15.
        const double f = hi.index == lo.index ? 1.0 : double(i - lo.index) / double(hi.index - lo.index);
        const double a = lo.a + (hi.a - lo.a) * f;
        const double b = lo.b + (hi.b - lo.b) * f;
        const double c = lo.c + (hi.c - lo.c) * f;
        uint8_t red, green, blue;
        if (row.model == RGB) {
            red = uint8_t(std::lround(a));
            green = uint8_t(std::lround(b));
            blue = uint8_t(std::lround(c));
        } else if (row.model == HSV) {
            hsv_to_rgb(a, b / 100.0, c / 100.0, red, green, blue);
        } else {
            hls_to_rgb(a, b / 100.0, c / 100.0, red, green, blue);
        }
        bytes[i] = red;
        bytes[256 + i] = green;
        bytes[512 + i] = blue;
    }
}

}  // namespace tl
