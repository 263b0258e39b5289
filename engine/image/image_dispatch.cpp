// QUERY_IMAGE, READ_IMAGE and WRITE_IMAGE: the format found by trying the five query functions
// (the extension's first), and forwarding to the format's reader or writer with an argument
// frame filled here.

#include "image/color_quan.h"
#include "image/image_files.h"
#include "image/image_routines.h"

#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "exec/routine_name_scope.h"
#include "io/file_name_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tl {


namespace {

// Slot numbers of the query keywords. The first six, 0 to 5, also serve as tag indexes into the
// structure make_query_info builds, so the two orders must stay the same.
enum : int32_t {
    QK_CHANNELS, QK_DIMENSIONS, QK_HAS_PALETTE, QK_IMAGE_INDEX, QK_NUM_IMAGES, QK_PIXEL_TYPE,
    QK_SUPPORTED_READ, QK_SUPPORTED_WRITE, QK_TYPE
};
enum : int32_t {
    RK_BUFFER, RK_CHANNELS, RK_COLORS, RK_DITHER, RK_GRAYSCALE, RK_IMAGE_INDEX, RK_INTERLEAVE, RK_ORDER,
    RK_ORIENTATION, RK_RGB, RK_TRUE, RK_TWO_PASS, RK_UNIT
};
enum : int32_t {
    WK_APPEND, WK_COMPRESSION, WK_ORDER, WK_ORIENTATION, WK_QUALITY, WK_RGB, WK_TRUE, WK_UNIT, WK_XRESOL, WK_YRESOL
};

// Indexed by image_format, so the entries must follow the order of that enum.
constexpr image_routine query_functions[image_format_count] = {sf_query_bmp, sf_query_gif, sf_query_jpeg,
                                                               sf_query_png, sf_query_tiff};

// A frame may carry no keyword array or a shorter one; both read as a keyword that was not given.
c_data* slot(c_arg& arg, int32_t k) { return arg.keywords && k < arg.n_keywords ? arg.keywords[k] : nullptr; }

// Directories, pipes and devices are refused along with missing files, so no query function is
// asked to open one.
bool readable_regular_file(const char* path) {
    struct stat s {};
    return stat(path, &s) == 0 && S_ISREG(s.st_mode) && access(path, R_OK) == 0;
}

// The 1-based number of the last dimension of extent 3, 0 when none.
int32_t last_dimension_of_three(const c_dims& d) {
    // The scan keeps the last match: extents 3, 640, 3 give 3, and 3, 640, 480 give 1.
    int32_t found = 0;
    for (uint32_t i = 0; i < d.n_dims; ++i)
        if (d.extent(i) == 3) found = int32_t(i) + 1;
    return found;
}

}  // namespace

void sf_query_image(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_IMAGE");
    // The format lists are written before the arguments are looked at, so they can be asked for
    // without naming a file.
    for (int32_t k : {int32_t(QK_SUPPORTED_READ), int32_t(QK_SUPPORTED_WRITE)})
        if (image_output_ok(slot(arg, k)))
            set_string_vector(image_value(slot(arg, k)), {image_format_names, image_format_names + image_format_count});
    if (arg.n_args == 0) {
        // With no file name the call is valid only as a request for one of the lists; it then
        // returns 1.
        if (image_output_ok(slot(arg, QK_SUPPORTED_READ)) || image_output_ok(slot(arg, QK_SUPPORTED_WRITE))) {
            arg.result->set_long(1);
            return;
        }
        raise_error(E_ARGFEW);
    }
    c_data& name_cell = image_value(arg.args[0]);
    std::string path;
    // A first argument that string_arg refuses is answered with 0, like a file that cannot be
    // read, and raises nothing.
    try {
        path = string_arg(name_cell, 1)->text();
    } catch (const c_error&) {
        arg.result->set_long(0);
        return;
    }
    if (path.empty() || !readable_regular_file(path.c_str())) {
        arg.result->set_long(0);
        return;
    }
    const int32_t start = image_start_format(path.c_str());
    s_scoped_cell found;
    found.cell.set_long(0);
    int32_t format = -1;
    for (int32_t k = 0; k < image_format_count && format < 0; ++k) {
        // The trial wraps round the table: a name ending in .png starts at 3 and goes on with 4,
        // 0, 1, 2. The extension only sets the order, so a misnamed file is still recognised.
        const int32_t f = (start + k) % image_format_count;
        try {
            if (arg.n_args >= 2)
                call_image_routine(arg, query_functions[f], {arg.args[0], arg.args[1]}, nullptr, 0, &found.cell);
            else
                call_image_routine(arg, query_functions[f], {arg.args[0]}, nullptr, 0, &found.cell);
        } catch (const c_error&) {
            // An error from a query function counts as "not this format". The cell is reset
            // because the function may have stored a value before it raised.
            found.cell.set_long(0);
        }
        if (!found.cell.is_zero()) format = f;
    }
    // The keyword outputs are copied out of the info structure, so they are filled only when the
    // caller also passed a second argument.
    if (format >= 0 && arg.n_args >= 2 && arg.keywords) {
        c_data& info = image_value(arg.args[1]);
        const int32_t tags[] = {QK_CHANNELS, QK_DIMENSIONS, QK_HAS_PALETTE, QK_IMAGE_INDEX, QK_NUM_IMAGES, QK_PIXEL_TYPE};
        for (int32_t t : tags)
            if (image_output_ok(slot(arg, t))) get_tag(info, uint32_t(t), image_value(slot(arg, t)));
        // TYPE follows the six shared tags at index 6, except for PNG, where SBIT_VALUES takes
        // that place and moves TYPE to 7.
        if (image_output_ok(slot(arg, QK_TYPE))) get_tag(info, format == IMAGE_PNG ? 7 : 6, image_value(slot(arg, QK_TYPE)));
    }
    arg.result->set_long(format >= 0 ? 1 : 0);
}

void sf_read_image(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_READ_IMAGE");
    if (arg.n_args != 1 && arg.n_args != 4) raise_error(E_ARGFEW);
    const std::string path = string_arg(image_value(arg.args[0]), 1)->text();
    if (path.empty()) raise_error(E_EMPTY);
    // A missing or unreadable file raises here, while a readable file in no known format returns
    // -1 further down.
    if (!readable_regular_file(path.c_str())) raise_error_text(E_NOFILE, path.c_str());
    s_scoped_cell info, found;
    found.cell.set_long(0);
    // One empty slot for each of the nine query keywords; everything needed comes back through
    // info.
    c_data* no_keywords[9] = {};
    call_image_routine(arg, sf_query_image, {arg.args[0], &info.cell}, no_keywords, 9, &found.cell);
    if (found.cell.is_zero()) {
        arg.result->set_int(-1);
        return;
    }
    s_scoped_cell type;
    // Looked up by name because the position of TYPE depends on the format.
    get_tag(info.cell, uint32_t(info.cell.desc()->tag_index_text("TYPE")), type.cell);
    const int32_t format = image_format_of_name(type.cell.string_object()->text());
    // The readers put colour tables into these local cells. The caller's variables are assigned
    // only after the reader has returned, so a failed read leaves them as they were.
    s_scoped_cell colors[3];
    const bool four = arg.n_args == 4;
    try {
        // Each k array follows the keyword order of the routine it is handed to, not the RK_
        // order. Readers that are functions return the image through the result cell; the JPEG and
        // GIF readers are procedures and take arg.result as their second positional argument.
        switch (format) {
        case IMAGE_JPEG: {
            // UNIT and BUFFER are not passed on: READ_IMAGE reads the file it names.
            c_data* k[8] = {nullptr, slot(arg, RK_COLORS), slot(arg, RK_DITHER), slot(arg, RK_GRAYSCALE),
                            slot(arg, RK_ORDER), slot(arg, RK_TRUE), slot(arg, RK_TWO_PASS), nullptr};
            call_image_routine(arg, sp_read_jpeg, {arg.args[0], arg.result}, k, 8, nullptr);
            break;
        }
        case IMAGE_PNG: {
            c_data* k[1] = {slot(arg, RK_ORDER)};
            if (four)
                call_image_routine(arg, sf_read_png, {arg.args[0], &colors[0].cell, &colors[1].cell, &colors[2].cell}, k, 1,
                                   arg.result);
            else
                call_image_routine(arg, sf_read_png, {arg.args[0]}, k, 1, arg.result);
            break;
        }
        case IMAGE_TIFF: {
            c_data* k[6] = {slot(arg, RK_CHANNELS), slot(arg, RK_IMAGE_INDEX), slot(arg, RK_INTERLEAVE),
                            slot(arg, RK_ORDER),    slot(arg, RK_ORIENTATION), nullptr};
            if (four)
                call_image_routine(arg, sf_read_tiff, {arg.args[0], &colors[0].cell, &colors[1].cell, &colors[2].cell}, k,
                                   6, arg.result);
            else
                call_image_routine(arg, sf_read_tiff, {arg.args[0]}, k, 6, arg.result);
            break;
        }
        case IMAGE_GIF:
            if (four)
                call_image_routine(arg, sp_read_gif,
                                   {arg.args[0], arg.result, &colors[0].cell, &colors[1].cell, &colors[2].cell}, nullptr, 0,
                                   nullptr);
            else
                call_image_routine(arg, sp_read_gif, {arg.args[0], arg.result}, nullptr, 0, nullptr);
            break;
        case IMAGE_BMP: {
            c_data* k[1] = {slot(arg, RK_RGB)};
            if (four)
                call_image_routine(arg, sf_read_bmp, {arg.args[0], &colors[0].cell, &colors[1].cell, &colors[2].cell}, k, 1,
                                   arg.result);
            else
                call_image_routine(arg, sf_read_bmp, {arg.args[0]}, k, 1, arg.result);
            break;
        }
        default: arg.result->set_int(-1); return;
        }
    } catch (const c_error&) {
        // Any error raised by a reader becomes the result -1, which also replaces whatever the
        // reader had already stored there.
        arg.result->set_int(-1);
        return;
    }
    // JPEG never fills the colour cells, so with four arguments its three outputs receive them as
    // they were created.
    if (four)
        for (int k = 0; k < 3; ++k) image_value(arg.args[k + 1]).move(colors[k].cell);
}

void sp_write_image(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_WRITE_IMAGE");
    if (arg.n_args != 3 && arg.n_args != 6) raise_error(E_ARGFEW);
    // Errors name the argument by its position counted from 1, so args[2] is reported as 3. The
    // image is checked before the format name.
    c_data& image = image_value(arg.args[2]);
    if (!image.is_defined()) raise_error_arg(E_UNDEF, 3);
    check_array(image, 3);
    check_numeric(image, 3);
    c_data& format_cell = image_value(arg.args[1]);
    if (!format_cell.is_defined()) raise_error_arg(E_UNDEF, 2);
    if (format_cell.type() != STRING || format_cell.n_elements() != 1) raise_error_arg(E_STRING, 2);
    std::string format_name = string_arg(format_cell, 2)->text();
    // Case is ignored, but the name must match the table in full: "jpeg" is accepted, while "jpg"
    // raises E_RANGE, since the extension map is not consulted here.
    for (char& c : format_name) c = char(char_to_upper(static_cast<unsigned char>(c)));
    const int32_t format = image_format_of_name(format_name.c_str());
    if (format < 0) raise_error_arg(E_RANGE, 2);
    const bool six = arg.n_args == 6;
    const c_dims& d = *image.dims;
    // Shared value 1 for the keyword slots that act as switches. The slots hold its address, so it
    // has to outlive the calls below.
    s_scoped_cell one;
    one.cell.set_long(1);
    switch (format) {
    case IMAGE_JPEG: {
        if (d.n_dims != 2 && d.n_dims != 3) raise_error_arg(E_INVDIM, 3);
        // Declared outside the inner block because k[3] points at it until the writer returns.
        s_scoped_cell true_value;
        c_data* k[5] = {slot(arg, WK_ORDER), nullptr, slot(arg, WK_QUALITY), nullptr, nullptr};
        if (d.n_dims == 3) {
            // For a 3 x 640 x 480 image this passes 1, for 640 x 480 x 3 it passes 3. With no
            // extent of 3 the slot stays empty and the writer decides.
            const int32_t t = last_dimension_of_three(d);
            if (t > 0) {
                true_value.cell.set_long(t);
                k[3] = &true_value.cell;
            }
        }
        // UNIT is not passed on: WRITE_IMAGE writes the file it names.
        call_image_routine(arg, sp_write_jpeg, {arg.args[0], arg.args[2]}, k, 5, nullptr);
        break;
    }
    case IMAGE_PNG: {
        c_data* k[6] = {nullptr, slot(arg, WK_ORDER), nullptr, nullptr, nullptr, nullptr};
        if (six)
            call_image_routine(arg, sp_write_png, {arg.args[0], arg.args[2], arg.args[3], arg.args[4], arg.args[5]}, k, 6,
                               nullptr);
        else
            call_image_routine(arg, sp_write_png, {arg.args[0], arg.args[2]}, k, 6, nullptr);
        break;
    }
    case IMAGE_TIFF: {
        c_data* k[13] = {};
        // The pixel type picks at most one switch for the writer. Signed and unsigned integers of
        // one width share a switch, bytes need none, and other types raise before the writer is
        // called.
        switch (image.type()) {
        case BYTE: case SBYTE: break;
        case UINT: case INT: k[10] = &one.cell; break;
        case ULONG: case LONG: k[6] = &one.cell; break;
        case ULONG64: case LONG64: k[5] = &one.cell; break;
        case FLOAT: k[3] = &one.cell; break;
        case DOUBLE: k[2] = &one.cell; break;
        default: raise_error_arg(E_INVTYPE, 3);
        }
        k[1] = slot(arg, WK_COMPRESSION);
        k[7] = slot(arg, WK_ORIENTATION);
        k[11] = slot(arg, WK_XRESOL);
        k[12] = slot(arg, WK_YRESOL);
        call_image_routine(arg, sp_write_tiff, {arg.args[0], arg.args[2]}, k, 13, nullptr);
        break;
    }
    case IMAGE_GIF: {
        if (d.n_dims != 2 && d.n_dims != 3) raise_error_arg(E_INVDIM, 3);
        // A two-dimensional image is written as it is, with the caller's colour vectors when six
        // arguments were given.
        if (d.n_dims == 2) {
            if (six)
                call_image_routine(arg, sp_write_gif, {arg.args[0], arg.args[2], arg.args[3], arg.args[4], arg.args[5]},
                                   nullptr, 0, nullptr);
            else
                call_image_routine(arg, sp_write_gif, {arg.args[0], arg.args[2]}, nullptr, 0, nullptr);
            break;
        }
        // A three-dimensional image is first reduced to one indexed plane plus its colour vectors,
        // and those are written. Colour vectors passed by the caller are not used on this path.
        s_scoped_cell dimension, quantised, r, g, b;
        dimension.cell.set_long(last_dimension_of_three(d));
        c_data* k[3] = {nullptr, nullptr, &one.cell};
        call_image_routine(arg, sf_color_quan, {arg.args[2], &dimension.cell, &r.cell, &g.cell, &b.cell}, k, 3,
                           &quantised.cell);
        call_image_routine(arg, sp_write_gif, {arg.args[0], &quantised.cell, &r.cell, &g.cell, &b.cell}, nullptr, 0,
                           nullptr);
        break;
    }
    // Only BMP can arrive here: the other formats have their own cases and unknown names were
    // refused above.
    default: {
        c_data* k[1] = {slot(arg, WK_RGB)};
        if (six)
            call_image_routine(arg, sp_write_bmp, {arg.args[0], arg.args[2], arg.args[3], arg.args[4], arg.args[5]}, k, 1,
                               nullptr);
        else
            call_image_routine(arg, sp_write_bmp, {arg.args[0], arg.args[2]}, k, 1, nullptr);
    }
    }
}

}  // namespace tl
