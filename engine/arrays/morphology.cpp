/*
 * Dilates or erodes an image of up to three dimensions by sliding a small element over it. Both
 * entry points go through morphology, which checks the arguments, fills an s_morph with extents,
 * origin and converted data, and picks the morph_kernel for the working type. The kernel reads the
 * converted image and writes to a separate result, so no pixel sees a neighbour that has already
 * been changed. box_range confines the sliding to pixels where the whole element lies inside the
 * image.
 */
#include "arrays/morphology.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "ops/driver_helpers.h"

#include <limits>

namespace tl {

// morphology fetches these by number, from 0 for gray to 4 for values, so a new order here must be
// carried through there.
const char* const kw_morphology[] = {"gray", "preserve_type", "uint", "ulong", "values", nullptr};

// A pixel x qualifies when the element's first cell, x - origin, is at least 0 and its last, x -
// origin + m - 1, is at most n - 1. With n = 10, m = 3 and origin = 1 that gives 1 to 8. If
// nothing fits, {0, -1} makes every range test fail.
s_box_range box_range(int64_t n, int64_t m, int64_t origin) {
    // The origin is a caller's number with no range check, so 128 bits keep n - m + origin from
    // overflowing.
    const __int128 lo = origin > 0 ? __int128(origin) : 0;
    const __int128 hi = __int128(n) - m + origin < __int128(n) - 1 ? __int128(n) - m + origin : __int128(n) - 1;
    if (hi < lo) return {0, -1};
    return {int64_t(lo), int64_t(hi)};
}

namespace {

enum e_morph_mode { BINARY, GREY, GREY_VALUES };

// Owns nothing: the pointers must stay valid until the kernel returns. Arrays run fastest along
// the first dimension.
struct s_morph {
    int64_t n[3];      // image extents (1 past the image's dimensions)
    int64_t m[3];      // element extents
    int64_t origin[3];
    const uint8_t* element;
    const void* values;  // working type, indexed like the element; null without VALUES
    const void* image;   // working type
    void* result;        // working type, a copy of the image
    bool dilate;
    e_morph_mode mode;
};

template <class W>
void morph_kernel(const s_morph& s) {
    const W* img = static_cast<const W*>(s.image);
    W* out = static_cast<W*>(s.result);
    const W* val = static_cast<const W*>(s.values);
    constexpr W top = std::numeric_limits<W>::max();
    s_box_range r[3];
    for (int d = 0; d < 3; ++d) r[d] = box_range(s.n[d], s.m[d], s.origin[d]);
    const int64_t nx = s.n[0], nxy = s.n[0] * s.n[1], mx = s.m[0], mxy = s.m[0] * s.m[1];
    auto inside = [&](int64_t x, int d) { return x >= r[d].first && x <= r[d].last; };
    const int64_t total = nxy * s.n[2];
    for (int64_t p = 0; p < total; ++p) {
        const int64_t x = p % nx, y = (p / nx) % s.n[1], z = p / nxy;
        const bool in_box = inside(x, 0) && inside(y, 1) && inside(z, 2);
        // Near the border, dilation leaves the copied image value and erosion writes 0. In BINARY
        // mode a border pixel of 7 therefore stays 7 under dilation, while inner pixels become 0
        // or 1.
        if (!in_box) {
            if (!s.dilate) out[p] = 0;
            continue;
        }
        // Image index under the element's cell (0, 0, 0), valid even for an origin outside the
        // element because box_range has bounded both ends.
        const int64_t base = (x - s.origin[0]) + (y - s.origin[1]) * nx + (z - s.origin[2]) * nxy;
        if (s.mode == BINARY) {
            const bool self = img[p] != 0;
            bool answer;
            if (s.dilate) {
                // A set pixel stays set even where the element is zero at its origin.
                answer = self;
                for (int64_t k = 0; k < s.m[2] && !answer; ++k)
                    for (int64_t j = 0; j < s.m[1] && !answer; ++j)
                        for (int64_t i = 0; i < mx && !answer; ++i)
                            answer = s.element[i + j * mx + k * mxy] && img[base + i + j * nx + k * nxy] != 0;
            } else {
                answer = self;
                for (int64_t k = 0; k < s.m[2] && answer; ++k)
                    for (int64_t j = 0; j < s.m[1] && answer; ++j)
                        for (int64_t i = 0; i < mx && answer; ++i)
                            answer = !s.element[i + j * mx + k * mxy] || img[base + i + j * nx + k * nxy] != 0;
            }
            out[p] = W(answer ? 1 : 0);
            continue;
        }
        // Also the final value when the element has no set cell: 0 for dilation, top for erosion.
        W best = s.dilate ? W(0) : top;
        for (int64_t k = 0; k < s.m[2]; ++k)
            for (int64_t j = 0; j < s.m[1]; ++j)
                for (int64_t i = 0; i < mx; ++i) {
                    const int64_t e = i + j * mx + k * mxy;
                    if (!s.element[e]) continue;
                    const W w = img[base + i + j * nx + k * nxy];
                    const W v = val ? val[e] : W(0);
                    if (s.dilate) {
                        // Comparing with top - w avoids a wrapped sum: for BYTE, w = 200 and v =
                        // 100 give 100 > 55, so the term is 255.
                        const W term = v > W(top - w) ? top : W(w + v);
                        if (term > best) best = term;
                    } else {
                        const W term = v >= w ? W(0) : W(w - v);
                        if (term < best) best = term;
                    }
                }
        out[p] = best;
    }
}

void morphology(c_arg& arg, bool dilate) {
    c_data& image = *arg.args[0];
    c_data& element = *arg.args[1];
    check_array(image, 1);
    check_numeric(image, 1);
    check_array(element, 2);
    check_numeric(element, 2);
    const c_dims& di = *image.dims;
    const c_dims& de = *element.dims;
    const uint32_t nd = di.n_dims;
    if (nd > 3) raise_error_arg(E_INVDIMS, 1);
    if (de.n_dims != nd) raise_error_arg(E_INVDIMS, 2);
    for (uint32_t k = 0; k < nd; ++k)
        if (de.extent(k) > di.extent(k)) raise_error_arg(E_INVDIMS, 2);

    s_morph s{};
    for (int d = 0; d < 3; ++d) {
        // Missing dimensions get extent 1 and origin 0, so their range is 0 to 0 and the kernel
        // needs no special case.
        s.n[d] = uint32_t(d) < nd ? di.extent(uint32_t(d)) : 1;
        s.m[d] = uint32_t(d) < nd ? de.extent(uint32_t(d)) : 1;
        s.origin[d] = uint32_t(d) < nd ? s.m[d] / 2 : 0;
        if (uint32_t(d) < nd && arg.n_args >= d + 3) s.origin[d] = to_i8(*arg.args[d + 2]);
    }
    s.dilate = dilate;
    s.mode = BINARY;
    int32_t working = BYTE;
    c_data* values = nullptr;
    if (arg.keywords) {
        const bool gray = keyword_is_set(keyword_slot(arg, 0));
        c_data* v = keyword_slot(arg, 4);
        if (is_defined(v)) {
            check_array(*v, keyword_position(4));
            check_numeric(*v, keyword_position(4));
            if (v->dims->n_dims != nd) raise_error_arg(E_INVDIMS, keyword_position(4));
            for (uint32_t k = 0; k < nd; ++k)
                if (v->dims->extent(k) != de.extent(k)) raise_error_arg(E_INVDIMS, keyword_position(4));
            values = v;
            // Passing values selects grey mode even without gray.
            s.mode = GREY_VALUES;
        } else if (gray) {
            s.mode = GREY;
        }
        if (s.mode != BINARY) {
            if (keyword_is_set(keyword_slot(arg, 1))) {
                const int32_t t = image.type();
                if ((t & 0x1d) != 0 && t != ULONG)
                    raise_error_arg_text(E_INVTYPE, 1, "BYTE, UINT or ULONG expected");
                working = t;
            }
            const int32_t pick = routine_args::exclusive_keyword_pair(arg, 2, 3);
            // Coming after preserve_type, a pick here replaces the image's own type.
            if (pick == 1) working = UINT;
            if (pick == 2) working = ULONG;
        }
    }
    // s keeps raw pointers to the converted data, so these cells must outlive the kernel call.
    s_scoped_cell image_copy, element_copy, values_copy;
    s.image = convert_value_into(image.type(), image, working, image_copy.cell);
    s.element = static_cast<const uint8_t*>(convert_value_into(element.type(), element, BYTE, element_copy.cell));
    if (values) s.values = convert_value_into(values->type(), *values, working, values_copy.cell);
    s_scoped_cell result;
    result.cell.assign(image_copy.cell);
    s.result = result.cell.address();
    // W has to match the type converted to above, since s carries untyped pointers.
    switch (working) {
        case UINT: morph_kernel<uint16_t>(s); break;
        case ULONG: morph_kernel<uint32_t>(s); break;
        default: morph_kernel<uint8_t>(s); break;
    }
    arg.result->move(result.cell);
}

}  // namespace

void sf_dilate(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_DILATE");
    morphology(arg, true);
}

void sf_erode(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_ERODE");
    morphology(arg, false);
}

}  // namespace tl
