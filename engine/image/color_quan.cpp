/*
 * Reduces a three-channel byte image to one palette index per pixel and returns the palette
 * through three output vectors. colour_rows hides the input layout, so the rest sees only rows of
 * packed triples. The palette comes either from median_cut, which splits the image's own colours,
 * or from build_cube, which lays out a fixed grid. It must be complete before the pixel pass,
 * where each pixel is matched to an entry and, with dithering on, its error is passed to
 * neighbours not yet visited.
 */
#include "image/color_quan.h"

#include "image/image_files.h"

#include "convert/cell_access.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <vector>

namespace tl {

const char* const kw_color_quan[] = {"colors", "cube", "dither", nullptr};

namespace {

using routine_args::keyword;

// Positions in kw_color_quan. Errors name a keyword by the negated slot plus one, so COLORS is -1
// and CUBE is -2.
enum : int32_t { KW_COLORS = 0, KW_CUBE = 1, KW_DITHER = 2 };

struct s_rgb {
    uint8_t c[3];
};

// Reads image rows as packed triples from one of the four layouts: 0 three channel arrays,
// 1 pixel interleaved [3, w, h], 2 line interleaved [w, 3, h], 3 planar [w, h, 3].
struct colour_rows {
    // Equals the one-based position of the channel dimension, which the five-argument form copies
    // in directly; 0 stands for separate arrays.
    int layout;
    int64_t w, h;
    const uint8_t* channel[3];  // layout 0
    const uint8_t* data;        // layouts 1 to 3

    // Writes w triples to out, which must have room for them; y must be below h.
    void read(int64_t y, s_rgb* out) const {
        for (int64_t x = 0; x < w; ++x) {
            s_rgb& p = out[x];
            switch (layout) {
            case 0:
                for (int k = 0; k < 3; ++k) p.c[k] = channel[k][y * w + x];
                break;
            case 1:
                for (int k = 0; k < 3; ++k) p.c[k] = data[3 * (y * w + x) + k];
                break;
            case 2:
                // With w = 4, channel 2 of pixel x = 1 in row y = 1 is at (3 * 1 + 2) * 4 + 1 =
                // 21.
                for (int k = 0; k < 3; ++k) p.c[k] = data[(3 * y + k) * w + x];
                break;
            default:
                for (int k = 0; k < 3; ++k) p.c[k] = data[y * w + k * w * h + x];
            }
        }
    }
};

// A run of pixels inside median_cut's array, which it does not own. Range and channel are valid
// only after measure, and must be measured again whenever the run changes.
struct colour_box {
    s_rgb* first;
    int64_t count;
    int32_t range;
    int32_t channel;
};

// The largest channel range of the box's pixels and its channel (the later one of equal ranges).
void measure(colour_box& box) {
    uint8_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int64_t i = 0; i < box.count; ++i)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], box.first[i].c[k]);
            high[k] = std::max(high[k], box.first[i].c[k]);
        }
    box.range = 0;
    box.channel = 2;
    if (box.count == 0) return;
    int32_t best = -1;
    for (int k = 0; k < 3; ++k) {
        const int32_t r = int32_t(high[k]) - int32_t(low[k]);
        if (r >= best) best = r, box.channel = k;
    }
    box.range = best;
}

// Entries are kept as 32-bit integers so that differences to a pixel can go negative; only the
// first n are in use.
struct s_palette {
    int32_t entries[256][3];
    int32_t n = 0;
};

// Median cut over a private copy of the pixels.
void median_cut(const colour_rows& rows, int32_t colors, s_palette& palette) {
    // A copy is needed because the cut reorders pixels in place, while the later matching pass
    // still needs them in image order.
    const int64_t n = rows.w * rows.h;
    std::vector<s_rgb> pixels(static_cast<size_t>(n));
    for (int64_t y = 0; y < rows.h; ++y) rows.read(y, pixels.data() + y * rows.w);
    std::vector<colour_box> boxes;
    // The caller limits colors to 256, so the vector never grows past this and the reference held
    // during a split stays valid.
    boxes.reserve(256);
    boxes.push_back({pixels.data(), n, 0, 2});
    measure(boxes[0]);
    while (int32_t(boxes.size()) < colors) {
        size_t chosen = 0;
        // Picks the box with the widest channel range, the earliest among equals.
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].range > boxes[chosen].range) chosen = i;
        colour_box& box = boxes[chosen];
        // A largest range of exactly 1 ends the cut; a range of 0 does not.
        if (box.range == 1 || box.count <= 1) break;
        // The lower half takes the odd pixel: 5 pixels split into 3 and 2. As at least two pixels
        // are present here, neither half is empty.
        const int64_t half = (box.count + 1) / 2;
        const int k = box.channel;
        // A full sort is not needed, only that nothing before the split exceeds anything after it.
        // Which of several pixels equal in this channel land on either side is up to the library,
        // and the averages can depend on it.
        std::nth_element(box.first, box.first + half, box.first + box.count,
                         [k](const s_rgb& a, const s_rgb& b) { return a.c[k] < b.c[k]; });
        colour_box upper{box.first + half, box.count - half, 0, 2};
        box.count = half;
        measure(box);
        measure(upper);
        boxes.push_back(upper);
    }
    palette.n = int32_t(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        int64_t sum[3] = {0, 0, 0};
        for (int64_t j = 0; j < boxes[i].count; ++j)
            for (int k = 0; k < 3; ++k) sum[k] += boxes[i].first[j].c[k];
        // Each entry is the box's mean colour, rounded down. The zero case avoids dividing by the
        // count of an empty box, which arises only from an image without pixels.
        for (int k = 0; k < 3; ++k) palette.entries[i][k] = boxes[i].count ? int32_t(sum[k] / boxes[i].count) : 0;
    }
}

// The nearest palette entry by squared distance; the lowest index of equal distances.
int32_t nearest_entry(const s_palette& palette, const uint8_t* c) {
    // The starting distance is above the largest possible one, 3 * 255 * 255 = 195075, so the
    // first entry is always accepted.
    int32_t best = 33554432, index = 0;
    for (int32_t i = 0; i < palette.n; ++i) {
        const int32_t dr = int32_t(c[0]) - palette.entries[i][0], dg = int32_t(c[1]) - palette.entries[i][1],
                      db = int32_t(c[2]) - palette.entries[i][2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, index = i;
    }
    return index;
}

// A grid of c levels per channel: level holds their values and index maps each byte to its nearest
// level.
struct s_cube {
    int32_t c;
    int32_t level[6];
    uint8_t index[256];
};

// Needs c from 2 to 6: one level would divide by zero, and more than six would overrun level and
// the 256 palette entries.
void build_cube(int32_t c, s_cube& cube, s_palette& palette) {
    cube.c = c;
    int32_t mid[6];
    // With c = 6 the levels are 0, 51, 102 and so on to 255. The first midpoint is 25, so byte 25
    // maps to level 0 and byte 26 to level 1.
    for (int32_t j = 0; j < c; ++j) cube.level[j] = j * 255 / (c - 1);
    for (int32_t j = 0; j < c - 1; ++j) mid[j] = (cube.level[j] + cube.level[j + 1]) / 2;
    // The last bound is the largest byte, which keeps j from running past the final level.
    mid[c - 1] = 255;
    int32_t j = 0;
    for (int32_t v = 0; v < 256; ++v) {
        while (v > mid[j]) ++j;
        cube.index[v] = uint8_t(j);
    }
    palette.n = c * c * c;
    for (int32_t k = 0; k < c; ++k)
        for (int32_t l = 0; l < c; ++l)
            for (int32_t m = 0; m < c; ++m) {
                // The choose lambda computes the same index from the three level numbers, so both
                // must agree: levels 1, 2, 3 of 6 give (1 * 6 + 2) * 6 + 3 = 51.
                int32_t* e = palette.entries[(k * c + l) * c + m];
                e[0] = cube.level[k], e[1] = cube.level[l], e[2] = cube.level[m];
            }
}

uint8_t clamp_byte(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// Five arguments are an image, its channel dimension and three palette outputs; otherwise three
// channel arrays come before the outputs. Both forms end up in a colour_rows, and first_out marks
// where the outputs start.
void sf_color_quan(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_COLOR_QUAN");
    s_image_scratch converted_owner[3];
    c_byte_buffer* converted[3] = {&converted_owner[0].buffer, &converted_owner[1].buffer, &converted_owner[2].buffer};
    colour_rows rows{};
    int32_t first_out = 0;
    if (arg.n_args == 5) {
        c_data& image = image_value(arg.args[0]);
        check_array(image, 1);
        check_pod(image, 1);
        image.dims->require_ndims(3, 1);
        const int32_t dim = to_i4_strict(image_value(arg.args[1]), 2);
        if (dim < 1 || dim > 3) raise_error_arg(E_RANGE, 2);
        if (image.dims->extent(uint32_t(dim - 1)) != 3) raise_error_arg(E_INVDIM, 1);
        // The two extents that are not the channel dimension, in their original order, are the
        // width and height whichever dimension was named.
        int64_t other[2], m = 0;
        for (uint32_t i = 0; i < 3; ++i)
            if (int32_t(i) != dim - 1) other[m++] = image.dims->extent(i);
        rows.layout = dim;
        rows.w = other[0];
        rows.h = other[1];
        rows.data = static_cast<const uint8_t*>(data_as_type(image, BYTE, *converted[0], 0));
        first_out = 2;
    } else {
        int64_t n = 0;
        int32_t smallest = 0;
        for (int k = 0; k < 3; ++k) {
            c_data& v = image_value(arg.args[k]);
            check_array(v, k + 1);
            check_pod(v, k + 1);
            // Channels may differ in length: the shortest sets the pixel count and the shape, and
            // the first wins a tie.
            if (k == 0 || v.n_elements() < n) n = v.n_elements(), smallest = k;
        }
        for (int k = 0; k < 3; ++k)
            rows.channel[k] = static_cast<const uint8_t*>(data_as_type(image_value(arg.args[k]), BYTE, *converted[k], n));
        const c_dims& d = *image_value(arg.args[smallest]).dims;
        // Trailing dimensions of 1 do not count, so [640, 480, 1] is still 640 by 480. Any other
        // shape is treated as one row of n pixels.
        if (count_without_trailing_ones(d.n_dims, d.extents()) == 2) {
            rows.w = d.extent(0);
            rows.h = d.extent(1);
        } else {
            rows.w = n;
            rows.h = 1;
        }
        rows.layout = 0;
        first_out = 3;
    }
    int32_t colors = 256;
    c_data* colors_kw = keyword(arg, KW_COLORS);
    if (colors_kw && colors_kw->is_defined()) {
        colors = to_i4_strict(*colors_kw, -(KW_COLORS + 1));
        if (colors < 2 || colors > 256) raise_error_arg(E_RANGE, -(KW_COLORS + 1));
    }
    // Zero means CUBE was not given. A given CUBE takes over the palette, and COLORS then has no
    // effect beyond its range check.
    int32_t cube_levels = 0;
    c_data* cube_kw = keyword(arg, KW_CUBE);
    if (cube_kw && cube_kw->is_defined()) {
        cube_levels = to_i4_strict(*cube_kw, -(KW_CUBE + 1));
        if (cube_levels < 2 || cube_levels > 6) raise_error_arg(E_RANGE, -(KW_CUBE + 1));
    }
    bool dither = true;
    c_data* dither_kw = keyword(arg, KW_DITHER);
    if (dither_kw && dither_kw->is_defined()) dither = keyword_is_set(dither_kw);

    const int64_t w = rows.w, h = rows.h;
    s_scoped_cell result_owner;
    c_data& result = result_owner.cell;
    if (h == 1)
        result.make_vector(BYTE, w, true);
    else
        result.make_matrix(BYTE, w, h, true);
    uint8_t* out = array_data(result);
    // Held by the unique_ptr on the next line, so the table is released on every way out.
    auto* palette = new s_palette{};
    std::unique_ptr<s_palette> palette_owner(palette);
    s_cube cube{};
    if (cube_levels)
        build_cube(cube_levels, cube, *palette);
    else
        median_cut(rows, colors, *palette);
    // Returns the palette index and also writes the chosen colour, which dithering needs to work
    // out the error.
    auto choose = [&](const uint8_t* c, int32_t chosen[3]) -> uint8_t {
        if (cube_levels) {
            const int32_t t[3] = {cube.index[c[0]], cube.index[c[1]], cube.index[c[2]]};
            for (int k = 0; k < 3; ++k) chosen[k] = cube.level[t[k]];
            return uint8_t((t[0] * cube_levels + t[1]) * cube_levels + t[2]);
        }
        const int32_t i = nearest_entry(*palette, c);
        for (int k = 0; k < 3; ++k) chosen[k] = palette->entries[i][k];
        return uint8_t(i);
    };
    // Two rows of triples with a guard pixel at either end.
    std::vector<s_rgb> two_rows(static_cast<size_t>(2 * (w + 2)), s_rgb{{0, 0, 0}});
    s_rgb* current = two_rows.data();
    s_rgb* next = two_rows.data() + (w + 2);
    int32_t chosen[3];
    if (dither) {
        rows.read(0, current + 1);
        for (int64_t y = 0; y < h; ++y) {
            // The next row must be loaded before this one spreads error into it. After the last
            // row nothing reads next again, so what is added there has no effect.
            if (y + 1 < h) rows.read(y + 1, next + 1);
            for (int64_t x = 0; x < w; ++x) {
                s_rgb& p = current[x + 1];
                out[y * w + x] = choose(p.c, chosen);
                for (int k = 0; k < 3; ++k) {
                    // Floyd-Steinberg weights, each share truncated toward zero: an error of 20
                    // sends 8 right, 3 below left, 5/16 or 6 below and 1 below right. Clamping at
                    // each addition keeps the running values within a byte.
                    const int32_t e = int32_t(p.c[k]) - chosen[k];
                    current[x + 2].c[k] = clamp_byte(current[x + 2].c[k] + e * 7 / 16);
                    next[x].c[k] = clamp_byte(next[x].c[k] + e * 3 / 16);
                    next[x + 1].c[k] = clamp_byte(next[x + 1].c[k] + e * 5 / 16);
                    next[x + 2].c[k] = clamp_byte(next[x + 2].c[k] + e / 16);
                }
            }
            // Only the pointers change places; the row just finished is overwritten by the next
            // read.
            std::swap(current, next);
        }
    } else {
        for (int64_t y = 0; y < h; ++y) {
            rows.read(y, current + 1);
            for (int64_t x = 0; x < w; ++x) out[y * w + x] = choose(current[x + 1].c, chosen);
        }
    }
    // Only palette->n entries are filled, and the output vectors get that length: 216 for CUBE =
    // 6, and possibly fewer than COLORS when the cut ends early.
    uint8_t table[3][256];
    for (int32_t i = 0; i < palette->n; ++i)
        for (int k = 0; k < 3; ++k) table[k][i] = uint8_t(palette->entries[i][k]);
    for (int k = 0; k < 3; ++k)
        if (image_output_ok(arg.args[first_out + k])) set_byte_vector(image_value(arg.args[first_out + k]), palette->n, table[k]);
    arg.result->move(result);
}

}  // namespace tl
