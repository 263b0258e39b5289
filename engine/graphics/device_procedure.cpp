/*
 * Carries out the DEVICE procedure for whichever device is current. sp_device first refuses to run
 * during a device job, then works through the keyword tables in a fixed order: copying, the file
 * name, fonts, scalar settings, cursors, queries, and closing the file last. The static helpers
 * check and convert the arguments they handle, so that a bad value raises an error naming its
 * keyword. Other values reach the device through set_keyword, and a device can pass the queries
 * with one common answer back to common_device_keyword.
 */
#include "graphics/device_procedure.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device.h"
#include "graphics/device_keywords.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_keywords.h"
#include "graphics/qt_seam.h"

#include <string>

namespace tl {

// The entries take their order from device_keywords.def, and the null pointer ends the list.
const char* const kw_device[] = {
#define TL_DEVICE_KEYWORD(name, text) text,
#include "graphics/device_keywords.def"
#undef TL_DEVICE_KEYWORD
    nullptr};

// Returns true when the keyword was dealt with, even if cell is null and nothing could be stored.
// False tells the device's set_keyword to go on to its own keywords.
bool common_device_keyword(c_device& device, int32_t index, c_data* cell) {
    switch (index) {
        case DK_GET_DECOMPOSED:
            if (cell) cell->set_long(device.decomposed);
            return true;
        case DK_GET_VISUAL_DEPTH:
            if (cell) cell->set_long(24);
            return true;
        case DK_GET_VISUAL_NAME:
            if (cell) cell->set_string_cstr("TrueColor");
            return true;
        default:
            return false;
    }
}

namespace {

using routine_args::follow;

// Errors name a keyword by a negative number. The added 1 keeps keyword 0 distinct: 0 gives -1 and
// 4 gives -5.
constexpr int32_t position_of(int32_t k) { return -(k + 1); }

c_data* present(c_arg& arg, int32_t k) { return keyword_present(arg, k); }
c_data* value(c_arg& arg, int32_t k) { return keyword_value(arg, k); }
c_data* given(c_arg& arg, int32_t k) { return keyword_given(arg, k); }
bool set(c_arg& arg, int32_t k) { return keyword_set(arg, k); }

// A device that is not ready skips the copy before the argument is checked, so a malformed value
// raises nothing there.
void device_copy(c_device& d, c_data& v) {
    if (!d.ready()) return;
    const int32_t p = position_of(DK_COPY);
    check_array(v, p);
    check_pod(v, p);
    const int64_t n = v.n_elements();
    if (n != 6 && n != 7) raise_error_arg(E_INVSIZE, p);
    // The seventh element is optional. With six given, b[6] keeps -1, which is what copy_area then
    // receives.
    int32_t b[7] = {0, 0, 0, 0, 0, 0, -1};
    convert_elements(n, v.type(), v.address(), LONG, b);
    if (b[2] <= 0 || b[3] <= 0) raise_error_arg(E_RANGE, p);
    run_device_job(d, [&] { d.copy_area(b[0], b[1], b[2], b[3], b[4], b[5], b[6]); });
}

constexpr int32_t family_keywords[] = {DK_AVANTGARDE, DK_BKMAN,   DK_COURIER, DK_HELVETICA,    DK_PALATINO,
                                       DK_SCHOOLBOOK, DK_SYMBOL, DK_TIMES,   DK_ZAPFCHANCERY, DK_ZAPFDINGBATS};
struct s_style_bit {
    int32_t keyword;
    int32_t bit;
};
constexpr s_style_bit style_keywords[] = {{DK_BOLD, 1},    {DK_BOOK, 2},    {DK_DEMI, 4},   {DK_ITALIC, 8},
                                          {DK_LIGHT, 16}, {DK_MEDIUM, 32}, {DK_NARROW, 64}, {DK_OBLIQUE, 128}};

// Merges the style keywords into one bit mask and passes it under the family's keyword. BOLD and
// ITALIC with TIMES send 1 | 8 = 9 to DK_TIMES; without a family they go to DK_HELVETICA. Two
// families in one call raise a keyword clash.
void device_fonts(c_device& d, c_arg& arg) {
    int32_t bits = 0;
    for (const s_style_bit& s : style_keywords)
        if (set(arg, s.keyword)) bits |= s.bit;
    int32_t family = -1;
    for (int32_t k : family_keywords)
        if (set(arg, k)) {
            if (family >= 0) routine_args::raise_keyword_clash(arg, family, k);
            family = k;
        }
    // Without this return, each DEVICE call that names no font would select plain Helvetica.
    if (bits == 0 && family < 0) return;
    c_data cell;
    cell.set_long(bits);
    d.set_keyword(family >= 0 ? family : DK_HELVETICA, &cell);
}

// Values here must be numeric scalars, which sp_device checks before the device sees them. The
// table's order is the order in which settings are applied.
constexpr int32_t scalar_keywords[] = {DK_COLOR,     DK_DECOMPOSED, DK_ENCAPSULATED, DK_CENTIMETERS, DK_INCHES,
                                       DK_RETAIN,    DK_LANDSCAPE,  DK_PORTRAIT,     DK_XOFFSET,     DK_YOFFSET,
                                       DK_XSIZE,     DK_YSIZE,      DK_SET_GRAPHICS_FUNCTION, DK_SET_PIXEL_DEPTH};
constexpr int32_t cursor_keywords[] = {DK_CURSOR_ORIGINAL, DK_CURSOR_CROSSHAIR, DK_CURSOR_STANDARD};
constexpr int32_t query_keywords[] = {DK_GET_GRAPHICS_FUNCTION, DK_GET_DECOMPOSED,   DK_GET_PIXEL_DEPTH,
                                      DK_GET_SCREEN_SIZE,       DK_GET_WINDOW_POSITION, DK_GET_VISUAL_DEPTH,
                                      DK_GET_VISUAL_NAME,       DK_SET_RESOLUTION};

// Only DEVICE_WIN asks Qt for a list. Other devices return an empty string and a count of 0.
void device_font_names(c_device& d, c_arg& arg) {
    c_data* names = present(arg, DK_GET_FONTNAMES);
    c_data* number = present(arg, DK_GET_FONTNUM);
    if (!names && !number) return;
    c_data list;
    int32_t count = 0;
    if (d.kind == DEVICE_WIN) {
        std::string pattern;
        bool has_pattern = false;
        // SET_FONT is looked at first, so it supplies the pattern when both keywords are given.
        for (int32_t k : {DK_SET_FONT, DK_FONT})
            if (c_data* p = given(arg, k)) {
                c_string<32>* text = string_arg(*p, position_of(k));
                pattern.assign(text->text(), text->length());
                has_pattern = true;
                break;
            }
        count = qt_entry().font_list(list, has_pattern ? pattern.c_str() : nullptr);
    } else {
        list.set_empty_string();
    }
    if (names) names->move(list);
    if (number) number->set_long(count);
    // Needed when only the count was asked for and nobody took the list.
    list.release();
}

// Both sizes are checked before anything is stored, so a refused value leaves the device and !D as
// they were. The two are written together to stay in step.
void device_character_size(c_device& d, c_session& s, c_data& v) {
    const int32_t p = position_of(DK_SET_CHARACTER_SIZE);
    check_array(v, p);
    check_numeric(v, p);
    check_n_elements(v, 2, p);
    int32_t size[2];
    convert_elements(2, v.type(), v.address(), LONG, size);
    if (size[0] <= 0 || size[1] <= 0) raise_error_arg(E_RANGE, p);
    d.char_width = size[0];
    d.char_height = size[1];
    set_sysvar_long(s, "!D", "X_CH_SIZE", size[0]);
    set_sysvar_long(s, "!D", "Y_CH_SIZE", size[1]);
}

// Byte i is 1 when window i exists, for i from 0 to 64. If loaded_qt_entry returns null, all the
// bytes are 0.
void device_window_state(c_session& s, c_data& out) {
    c_data state;
    state.make_vector(BYTE, 65, false);
    auto* bytes = static_cast<uint8_t*>(state.address());
    const s_qt_entry* qt = loaded_qt_entry();
    for (int32_t i = 0; i < 65; ++i) bytes[i] = qt && qt->drawable_exists(s, i) ? 1 : 0;
    out.move(state);
}

}  // namespace

void sp_device(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_DEVICE");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    refuse_during_job(d);
    if (!arg.keywords) return;
    if (c_data* v = given(arg, DK_COPY)) device_copy(d, *v);
    if (c_data* v = given(arg, DK_FILENAME)) {
        c_string<32>* text = string_arg(*v, position_of(DK_FILENAME));
        // The open document must be finished under its old name, because close_document may still
        // use file_name. The string is checked one step earlier, so a bad argument leaves the
        // document open.
        d.close_document();
        d.file_name.assign(text->text(), text->length());
    }
    device_fonts(d, arg);
    for (int32_t k : {DK_ISOLATIN1, DK_KERNING})
        if (c_data* v = given(arg, k)) d.set_keyword(k, v);
    for (int32_t k : scalar_keywords)
        if (c_data* v = given(arg, k)) {
            check_scalar(*v, position_of(k));
            check_numeric(*v, position_of(k));
            d.set_keyword(k, v);
        }
    for (int32_t k : cursor_keywords)
        if (set(arg, k)) d.set_keyword(k, nullptr);
    // Queries get the caller's own cell to write into. SET_RESOLUTION is an input, so its cell
    // goes through follow first.
    for (int32_t k : query_keywords)
        if (c_data* c = present(arg, k)) d.set_keyword(k, k == DK_SET_RESOLUTION ? &follow(c) : c);
    device_font_names(d, arg);
    if (c_data* v = given(arg, DK_FONT_INDEX)) d.set_keyword(DK_FONT_INDEX, v);
    if (c_data* v = value(arg, DK_SET_CHARACTER_SIZE)) device_character_size(d, s, *v);
    if (c_data* c = present(arg, DK_WINDOW_STATE)) device_window_state(s, *c);
    // Comes last, so the settings and queries of the same call are handled before the file is
    // closed.
    if (set(arg, DK_CLOSE_FILE)) d.set_keyword(DK_CLOSE_FILE, nullptr);
}

}  // namespace tl
