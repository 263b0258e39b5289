// READ_BMP, QUERY_BMP and WRITE_BMP over our BMP codec. Files of up to 8 bits travel as index
// images with a 256-entry colour table, 24-bit files as [3, width, height] in blue, green, red
// order unless RGB asks for red, green, blue.

#include "image/bmp_codec.h"
#include "image/image_files.h"
#include "image/image_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"

#include <cstring>

namespace tl {


namespace {

using routine_args::keyword;

// Slot of the RGB keyword in the argument's keyword list, shared by the reader and the writer
// through rgb_flag.
enum : int32_t { KW_RGB = 0 };

// The local starts at 0, so the answer is false unless keyword_flag stores something else.
bool rgb_flag(c_arg& arg) {
    int32_t v = 0;
    keyword_flag(keyword(arg, KW_RGB), v);
    return v != 0;
}

}  // namespace

// Decodes the whole file into a bmp_image first, then copies it into a byte array: [w, h] of
// indices up to 8 bits, [3, w, h] for 24 bits. The cell is built aside and moved to the result
// last.
void sf_read_bmp(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_READ_BMP");
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    const bool rgb = rgb_flag(arg);
    bmp_image image;
    bmp_read(path->text(), image);
    s_scoped_cell built_owner;
    c_data& built = built_owner.cell;
    const int64_t w = image.width, h = image.height;
    if (image.bits <= 8) {
        // The three colour outputs belong together: four arguments are the path, red, green and
        // blue, while three would leave blue out. The depth decides whether this applies, so the
        // test has to follow the read.
        if (arg.n_args == 3) raise_error(E_ARGFEW);
        built.make_matrix(BYTE, w, h, true);
        std::memcpy(array_data(built), image.pixels.data(), image.pixels.size());
        if (arg.n_args == 4)
            for (int k = 0; k < 3; ++k)
                if (image_output_ok(arg.args[k + 1])) set_byte_vector(image_value(arg.args[k + 1]), 256, image.palette[k]);
    } else {
        const int64_t e[3] = {3, w, h};
        built.make_array_extents(BYTE, 3, e, true);
        uint8_t* out = array_data(built);
        const uint8_t* in = image.pixels.data();
        // Both pointers advance three bytes per pixel. With RGB set, the stored bytes 10, 20, 30
        // come out as 30, 20, 10; without it they are copied in order.
        for (int64_t i = 0; i < w * h; ++i, in += 3, out += 3) {
            out[0] = rgb ? in[2] : in[0];
            out[1] = in[1];
            out[2] = rgb ? in[0] : in[2];
        }
    }
    arg.result->move(built);
}

// A file without a usable header is an answer here and not an error: the result is 0 and the
// second argument is left untouched.
void sf_query_bmp(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_BMP");
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    bmp_header header;
    const bool ok = bmp_read_header(path->text(), header);
    if (ok && arg.n_args >= 2)
        make_query_info(image_value(arg.args[1]), header.bits < 24 ? 1 : 3, header.width, header.height, 1, 1,
                        IMAGE_BMP);
    arg.result->set_long(ok ? 1 : 0);
}

// Checks the arguments, fills a bmp_image and passes it to bmp_write. A [w, h] array becomes an
// 8-bit file with a palette, a [3, w, h] array a 24-bit one.
void sp_write_bmp(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_WRITE_BMP");
    c_data& source = image_value(arg.args[1]);
    check_array(source, 2);
    check_numeric(source, 2);
    const c_dims& d = *source.dims;
    if (d.n_dims != 2 && d.n_dims != 3) raise_error_arg(E_INVDIM, 2);
    if (d.n_dims == 3 && d.extent(0) != 3) raise_error_arg(E_INVDIM, 2);
    const bool rgb = rgb_flag(arg);
    bmp_image image;
    // For example, [640, 480] gives width 640, height 480 and 8 bits, and [3, 640, 480] gives the
    // same size at 24 bits.
    image.width = d.n_dims == 2 ? d.extent(0) : d.extent(1);
    image.height = d.n_dims == 2 ? d.extent(1) : d.extent(2);
    image.bits = d.n_dims == 2 ? 8 : 24;
    if (image.bits == 8) {
        if (arg.n_args == 2) {
            image_current_colors(arg, image.palette[0], image.palette[1], image.palette[2]);
        } else {
            if (arg.n_args != 5) raise_error(E_ARGFEW);
            // All three vectors are checked before the first is converted. The number reported is
            // one-based, so red at args[2] is argument 3.
            for (int k = 0; k < 3; ++k) {
                c_data& v = image_value(arg.args[k + 2]);
                check_array(v, k + 3);
                check_n_elements(v, 256, k + 3);
                check_numeric(v, k + 3);
            }
            for (int k = 0; k < 3; ++k) {
                s_image_scratch scratch_owner;
                c_byte_buffer& scratch = scratch_owner.buffer;
                // The bytes are copied out while the scratch buffer is still alive, since the
                // returned pointer may lie inside it.
                std::memcpy(image.palette[k], image_bytes_n(image_value(arg.args[k + 2]), 256, scratch), 256);
            }
        }
        image.n_palette = 256;
    }
    s_image_scratch scratch_owner;
    c_byte_buffer& scratch = scratch_owner.buffer;
    {
        const uint8_t* pixels = image_bytes(source, scratch);
        if (image.bits == 8) {
            // Each element is the grey (v, v, v); the file holds the nearest table entry (lowest
            // index of equal distance).
            uint8_t nearest[256];
            // Matching the 256 possible values once spares a palette search per pixel. The
            // starting distance exceeds every real one, so entry 0 always sets nearest[v]; with a
            // grey ramp as palette each v maps to itself.
            for (int v = 0; v < 256; ++v) {
                int64_t best = INT64_MAX;
                for (int i = 0; i < 256; ++i) {
                    const int64_t dr = image.palette[0][i] - v, dg = image.palette[1][i] - v, db = image.palette[2][i] - v;
                    const int64_t dist = dr * dr + dg * dg + db * db;
                    if (dist < best) best = dist, nearest[v] = uint8_t(i);
                }
            }
            image.pixels.resize(static_cast<size_t>(image.width * image.height));
            for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = nearest[pixels[i]];
        } else {
            image.pixels.resize(static_cast<size_t>(3 * image.width * image.height));
            // bmp_image holds blue, green, red, so only RGB input has its outer two bytes
            // exchanged.
            for (size_t i = 0; i < image.pixels.size(); i += 3) {
                image.pixels[i] = rgb ? pixels[i + 2] : pixels[i];
                image.pixels[i + 1] = pixels[i + 1];
                image.pixels[i + 2] = rgb ? pixels[i] : pixels[i + 2];
            }
        }
        bmp_write(string_arg(image_value(arg.args[0]), 1)->text(), image);
    }
}

}  // namespace tl
