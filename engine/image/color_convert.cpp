/*
 * Applies one of the converters in color_conversions to every pixel of a three-channel array or of
 * three separate channels. sp_color_convert picks the converter by keyword and describes where the
 * channels lie in an s_channels, so that a single loop, convert_pixels, serves every layout.
 * Outputs are built in scoped cells and moved to the caller's variables only after the whole
 * conversion, which lets an output variable also be an input.
 */
#include "image/color_convert.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "image/color_models.h"
#include "image/scoped_scratch.h"
#include "ops/driver_helpers.h"

#include <cmath>

namespace tl {

// Sorted; every entry but INTERLEAVE (slot 2) names a conversion of the table.
const char* const kw_color_convert[] = {"hls_rgb",   "hsv_rgb",   "interleave", "rgb_hls",   "rgb_hsv", "rgb_ycbcr",
                                        "rgb_ypbpr", "rgb_yuv",   "ycbcr_rgb",  "ypbpr_rgb", "yuv_rgb", nullptr};

namespace {

// Must stay equal to the position of "interleave" in kw_color_convert, because conversion_slot
// steps over it.
constexpr int32_t kw_interleave = 2;
// Turns a row of color_conversions into its keyword slot: rows 0 and 1 keep their number, row 2
// becomes slot 3 and row 9 becomes slot 10.
constexpr int32_t conversion_slot(int32_t i) { return i < kw_interleave ? i : i + 1; }

// Where the three channels of every pixel lie, in the input and in the output.
struct s_channels {
    // The image form puts the same address in all three entries and separates the channels by
    // stride; the separate form has three addresses and a stride of 0.
    const void* in[3];
    void* out[3];
    int64_t pixels;
    // Pixel p lies at element (p mod run) + (p / run) * period, its channels `stride` apart.
    int64_t run, period, stride;
};

// In and Out must match the types in the conversion's table row, as the untyped pointers are cast
// to them unchecked.
template <class In, class Out>
void convert_pixels(const s_color_conversion& c, const s_channels& ch) {
    const In* in[3] = {static_cast<const In*>(ch.in[0]), static_cast<const In*>(ch.in[1]),
                       static_cast<const In*>(ch.in[2])};
    Out* out[3] = {static_cast<Out*>(ch.out[0]), static_cast<Out*>(ch.out[1]), static_cast<Out*>(ch.out[2])};
    for (int64_t p = 0; p < ch.pixels; ++p) {
        // For a [4, 3, 2] image with INTERLEAVE 1, stride and run are 4 and period is 12: pixel 5
        // lies at 5 % 4 + 5 / 4 * 12 = 13, and its channels at 13, 17 and 21.
        const int64_t at = p % ch.run + p / ch.run * ch.period;
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) a[k] = double(in[k][at + k * ch.stride]);
        c.convert(a, b);
        for (int k = 0; k < 3; ++k) {
            if constexpr (sizeof(Out) == 1) out[k][at + k * ch.stride] = color_byte(b[k]);
            else out[k][at + k * ch.stride] = float(b[k]);
        }
    }
}

// Covers the three type pairs the table uses. A float to float row would need a branch of its own,
// since float input goes straight to byte output here.
void run_conversion(const s_color_conversion& c, const s_channels& ch) {
    if (c.input_type == BYTE) {
        if (c.output_type == BYTE) convert_pixels<uint8_t, uint8_t>(c, ch);
        else convert_pixels<uint8_t, float>(c, ch);
    } else {
        convert_pixels<float, uint8_t>(c, ch);
    }
}

// An output passed as something other than a variable has nowhere to go, so its value is dropped.
void store_output(c_data* target, c_data& value) {
    if (arg_is_variable(target)) target->move(value);
}

}  // namespace

// Two arguments are an image and its output; six are three channels and their three outputs. The
// conversion is chosen before any data is touched.
void sp_color_convert(c_arg& arg) {
    c_routine_name_scope guard(arg, "SP_COLOR_CONVERT");
    const bool image_form = arg.n_args == 2;
    if (image_form) {
        check_array(*arg.args[0], 1);
        check_numeric(*arg.args[0], 1);
    } else if (arg.n_args == 6) {
        for (int32_t k = 0; k < 3; ++k) {
            require_defined(arg.args[k]->flags, k + 1);
            check_numeric(*arg.args[k], k + 1);
        }
    } else {
        raise_error(E_ARGFEW);
    }
    constexpr const char* none_chosen = "no conversion keyword";
    if (!arg.keywords) raise_error_text(E_KEYCOMB, none_chosen);
    // Without the keyword the channels are in the first dimension. Being unsigned, a negative
    // value turns into a huge one and fails the range check below: -1 becomes 4294967295.
    uint32_t interleave = 0;
    if (c_data* k = keyword_slot(arg, kw_interleave); is_defined(k))
        interleave = uint32_t(to_i4_strict(*k, keyword_position(kw_interleave)));
    // The slots are listed in table order, so the position that exclusive_keyword returns also
    // indexes color_conversions.
    int32_t slots[color_conversion_count];
    for (int32_t i = 0; i < color_conversion_count; ++i) slots[i] = conversion_slot(i);
    const int32_t which = routine_args::exclusive_keyword(arg, slots);
    if (which < 0) raise_error_text(E_KEYCOMB, none_chosen);
    const s_color_conversion* chosen = &color_conversions[which];

    s_channels ch{};
    s_scoped_scratch<3> scratch;
    s_scoped_cell outputs[3];
    if (image_form) {
        c_data& image = *arg.args[0];
        const c_dims& d = *image.dims;
        if (d.n_dims != 2 && d.n_dims != 3) raise_error_arg(E_INVDIM, 1);
        if (interleave > d.n_dims - 1) raise_error_arg(E_RANGE, keyword_position(kw_interleave));
        if (d.extent(interleave) != 3) raise_error_arg(E_INVDIM, 1);
        // The division is exact because the interleaved extent was just checked to be 3.
        ch.pixels = d.count / 3;
        ch.stride = d.stride(interleave);
        ch.run = ch.stride;
        ch.period = 3 * ch.stride;
        // The byte pointer only carries the address; convert_pixels casts it back to the table's
        // input type.
        const auto* in = static_cast<const uint8_t*>(data_as_type(image, chosen->input_type, scratch[0], 0));
        // The output takes the input's dimensions, so one set of offsets serves both.
        outputs[0].cell.make_array(chosen->output_type, d, true);
        auto* out = static_cast<uint8_t*>(outputs[0].cell.address());
        // Channel k is reached through the stride, so all three pointers share one block.
        for (int k = 0; k < 3; ++k) {
            ch.in[k] = in;
            ch.out[k] = out;
        }
        run_conversion(*chosen, ch);
        store_output(arg.args[1], outputs[0].cell);
        return;
    }
    const int64_t n = arg.args[0]->n_elements();
    for (int32_t k = 1; k < 3; ++k)
        if (arg.args[k]->n_elements() != n) raise_error_arg(E_INVSIZE, k + 1);
    ch.pixels = n;
    // One run holds all the pixels, so pixel p is simply element p. An empty input gets a run of 1
    // to keep the divisor above zero.
    ch.run = n > 0 ? n : 1;
    ch.period = 0;
    ch.stride = 0;
    for (int32_t k = 0; k < 3; ++k) {
        c_data& c = *arg.args[k];
        ch.in[k] = data_as_type(c, chosen->input_type, scratch[k], 0);
        // Each output follows the shape of its own input: only the element counts must agree, and
        // a scalar input gives a scalar.
        if (c.is_array()) outputs[k].cell.make_array(chosen->output_type, *c.dims, true);
        else outputs[k].cell.set_scalar_zero(chosen->output_type);
        ch.out[k] = outputs[k].cell.address();
    }
    run_conversion(*chosen, ch);
    for (int32_t k = 0; k < 3; ++k) store_output(arg.args[k + 3], outputs[k].cell);
}

}  // namespace tl
