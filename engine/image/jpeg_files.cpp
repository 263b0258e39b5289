// READ_JPEG, QUERY_JPEG and WRITE_JPEG over libjpeg (API 62). The library's errors leave it by
// longjmp from jpeg_error_exit to the small frame that called it; its caller frees the context,
// closes the file and raises E_JPEG with the library's text. A premature end of data is an error
// too (not a padded image); other warnings stay silent.

#include "image/image_files.h"
#include "image/image_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/c_file.h"
#include "io/file_unit.h"
#include "io/io_routine_support.h"
#include "io/unit_kind.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>

namespace tl {


namespace {

using routine_args::keyword;

// Decodes JPEG files into byte arrays, encodes byte arrays as JPEG and reports a file's size. The
// routines at the end turn their arguments into a plain struct and pass it to a guarded function,
// which holds the setjmp and returns a status for check_jpeg. A read takes two guarded calls,
// jpeg_begin_decode and then jpeg_decode_rows, because the result array can be sized only once the
// header is known. The jpeg_context carries the library's state between them; with UNIT it stays
// on the unit, so a later BUFFER call can go on from it.
enum : int32_t { RK_BUFFER, RK_COLORS, RK_DITHER, RK_GRAYSCALE, RK_ORDER, RK_TRUE, RK_TWO_PASS, RK_UNIT };
enum : int32_t { WK_ORDER, WK_PROGRESSIVE, WK_QUALITY, WK_TRUE, WK_UNIT };

// manager has to stay the first member: jpeg_error_exit gets a pointer to it from libjpeg and
// casts that to s_jpeg_error to reach escape.
struct s_jpeg_error {
    jpeg_error_mgr manager;
    jmp_buf escape;
};

// One compression or decompression: bit 0 of flags says the decompressor exists, bit 1 the
// compressor.
struct jpeg_context {
    jpeg_compress_struct compress;
    jpeg_decompress_struct decompress;
    s_jpeg_error error;
    // A bit is set only after the matching create call has returned, so a create that fails leaves
    // nothing for jpeg_context_delete to destroy.
    uint32_t flags;

    // Has to run straight after new, which leaves the members uninitialized; jpeg_context_delete
    // decides by flags what to destroy.
    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

// Takes void* because the unit stores its context untyped. Null is accepted, which lets
// s_context_owner stay empty when a unit owns the context.
void jpeg_context_delete(void* state) {
    auto* c = static_cast<jpeg_context*>(state);
    if (!c) return;
    if (c->flags & 1) jpeg_destroy_decompress(&c->decompress);
    if (c->flags & 2) jpeg_destroy_compress(&c->compress);
    delete c;
}

// Owns a context that belongs to no unit.
struct s_context_owner {
    jpeg_context* context = nullptr;
    ~s_context_owner() { jpeg_context_delete(context); }
};

// Formats the library's text into the shared image_message_buffer instead of printing it to
// stderr. format_message may write up to JMSG_LENGTH_MAX bytes, so the buffer has to hold that
// many.
void jpeg_output_message(j_common_ptr cinfo) { (*cinfo->err->format_message)(cinfo, image_message_buffer); }

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the library's error state is still current, and check_jpeg passes it on.
[[noreturn]] void jpeg_error_exit(j_common_ptr cinfo) {
    jpeg_output_message(cinfo);
    longjmp(reinterpret_cast<s_jpeg_error*>(cinfo->err)->escape, 1);
}

// Warnings are dropped, except a premature end of data, which is an error.
void jpeg_emit_message(j_common_ptr cinfo, int level) {
    // libjpeg gives warnings level -1 and trace messages 0 or more, so the test on level keeps
    // traces out.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpeg_error_exit(cinfo);
}

// jpeg_std_error fills in every handler with its default, so the three replacements have to come
// after it.
void install_error(jpeg_context* c) {
    jpeg_std_error(&c->error.manager);
    c->error.manager.error_exit = jpeg_error_exit;
    c->error.manager.output_message = jpeg_output_message;
    c->error.manager.emit_message = jpeg_emit_message;
}

enum : int32_t { JPEG_OK = 0, JPEG_LIBRARY = 1, JPEG_BAD_HEADER = 2, JPEG_NO_COMPONENTS = 3 };

struct s_decode_settings {
    // True for a new context. False continues one whose decompressor, error handlers and source
    // are already set up; stream is then not used.
    bool create;
    FILE* stream;
    int colors;
    bool quantize;
    J_DITHER_MODE dither;
    bool two_pass;
};

// Reads the header and starts decompression, after which the output size and component count are
// valid. The jump target dies with this frame, so jpeg_decode_rows sets its own before it calls
// the library again.
int32_t jpeg_begin_decode(jpeg_context* c, const s_decode_settings* s) {
    if (setjmp(c->error.escape)) return JPEG_LIBRARY;
    // Skipped for BUFFER: the stdio source reads ahead in blocks, so the start of the next image
    // may already be in the context's buffer and no longer at the stream's position. A new source
    // would lose those bytes.
    if (s->create) {
        install_error(c);
        c->decompress.err = &c->error.manager;
        jpeg_CreateDecompress(&c->decompress, JPEG_LIB_VERSION, sizeof c->decompress);
        c->flags |= 1;
        jpeg_stdio_src(&c->decompress, s->stream);
    }
    if (jpeg_read_header(&c->decompress, TRUE) != JPEG_HEADER_OK) return JPEG_BAD_HEADER;
    // The decoding parameters belong between these two calls: jpeg_read_header resets them to
    // defaults and jpeg_start_decompress acts on them. The colour count matters only when
    // quantize_colors is set.
    c->decompress.desired_number_of_colors = s->colors;
    // Turning off fancy upsampling and block smoothing affects the pixel values of the result, not
    // just the speed.
    c->decompress.do_fancy_upsampling = FALSE;
    c->decompress.do_block_smoothing = FALSE;
    c->decompress.quantize_colors = s->quantize ? TRUE : FALSE;
    c->decompress.dither_mode = s->dither;
    c->decompress.two_pass_quantize = s->two_pass ? TRUE : FALSE;
    jpeg_start_decompress(&c->decompress);
    return JPEG_OK;
}

struct s_decode_target {
    uint8_t* start;       // element of the first scanline's first component
    int64_t row_stride;   // negative without ORDER
    int64_t pixel_stride;
    int64_t component_stride;
    int mode;
    uint8_t* scanlines;   // rec_outbuf_height rows
    uint8_t colormap[3][256];
    int n_colors;
};

// Decodes into the scanlines buffer and copies from there to the place each component has in the
// result array. Rows are addressed by y * row_stride from start, so a negative stride stores the
// image bottom row first.
int32_t jpeg_decode_rows(jpeg_context* c, s_decode_target* t) {
    if (setjmp(c->error.escape)) return JPEG_LIBRARY;
    jpeg_decompress_struct& d = c->decompress;
    const int64_t w = d.output_width, components = d.output_components;
    const int block = d.rec_outbuf_height > 0 ? d.rec_outbuf_height : 1;
    // The limit of 16 rows has to match the block size with which sp_read_jpeg reserves scanlines.
    JSAMPROW rows[16];
    for (int i = 0; i < block && i < 16; ++i) rows[i] = t->scanlines + int64_t(i) * w * components;
    if (components < 1) return JPEG_NO_COMPONENTS;
    int64_t y = 0;
    while (d.output_scanline < d.output_height) {
        const JDIMENSION got = jpeg_read_scanlines(&d, rows, JDIMENSION(block < 16 ? block : 16));
        for (JDIMENSION r = 0; r < got; ++r, ++y) {
            const uint8_t* in = rows[r];
            uint8_t* out = t->start + y * t->row_stride;
            if (components == 1) {
                // One component means gray values or, after quantization, palette indices; both
                // are copied unchanged.
                std::memcpy(out, in, size_t(w));
            } else if (t->mode == 0) {
                // Integer luminance: the weights add up to 1024, so the shift by 10 keeps white at
                // 255. Pure red gives 306 * 255 = 78030, and 78030 >> 10 = 76.
                for (int64_t x = 0; x < w; ++x, in += components)
                    out[x] = uint8_t((306 * in[0] + 601 * in[1] + 117 * in[2]) >> 10);
            } else if (t->mode == 1) {
                std::memcpy(out, in, size_t(w * components));
            } else {
                // Modes 2 and 3 scatter the interleaved input. With w = 4 in mode 2, the
                // components of pixel 1 go to offsets 1, 5 and 9 of the output row.
                for (int64_t x = 0; x < w; ++x)
                    for (int64_t k = 0; k < components; ++k)
                        out[x * t->pixel_stride + k * t->component_stride] = in[x * components + k];
            }
        }
        // Without progress the loop condition would stay true for good.
        if (got == 0) break;
    }
    // The colormap has to be copied before jpeg_finish_decompress, which releases the image's
    // memory. The actual number of colours can be below the requested one: the one-pass quantizer
    // turns 256 into 252 for RGB (6 * 7 * 6).
    if (d.quantize_colors && d.colormap) {
        t->n_colors = d.actual_number_of_colors;
        // A gray image has a colormap of one component, which is repeated for red, green and blue.
        for (int i = 0; i < t->n_colors && i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                t->colormap[k][i] = d.out_color_components >= 3 ? d.colormap[k][i] : d.colormap[0][i];
    }
    // Also returns the decompressor to its start state, ready for the next header of a BUFFER
    // call.
    jpeg_finish_decompress(&d);
    return JPEG_OK;
}

void check_jpeg(int32_t status) {
    switch (status) {
    case JPEG_OK: return;
    // The raise calls do not return, so these cases need no break.
    case JPEG_LIBRARY: raise_image_text(IMAGE_JPEG, image_message_buffer);
    case JPEG_BAD_HEADER: raise_image_step(IMAGE_JPEG, STEP_CORRUPT_HEADER);
    default: raise_image_step(IMAGE_JPEG, STEP_CORRUPT_DATA);
    }
}

// Row, pixel and component strides of a layout.
void jpeg_interleave_layout(int mode, int64_t w, int64_t h, int64_t c, int64_t& row, int64_t& pixel,
                            int64_t& component) {
    // For w = 4, h = 2, c = 3 the row, pixel and component strides are 12, 3, 1 in mode 1, then
    // 12, 1, 4 in mode 2 and 4, 1, 8 in mode 3. Mode 0 ignores c.
    switch (mode) {
    case 1: row = w * c, pixel = c, component = 1; break;
    case 2: row = w * c, pixel = 1, component = w; break;
    case 3: row = w, pixel = 1, component = w * h; break;
    default: row = w, pixel = 1, component = 1;
    }
}

// The unit of UNIT as a plain file stream: a closed unit is IO_NOTOPEN, other kinds IO_INVOP.
file_unit& jpeg_unit(c_data& value, int32_t slot) {
    // Keyword arguments are named in errors by negative numbers that start at -1, so slot 7
    // becomes -8.
    const int32_t lun = to_i4_strict(value, -(slot + 1));
    file_unit& unit = naming_argument(-(slot + 1), [&]() -> file_unit& { return unit_by_lun(lun); });
    if (!unit.open || unit.kind == UK_CLOSED) raise_error_number(IO_NOTOPEN, unit.lun);
    // The range test relies on the file kinds being contiguous from UK_FILE_READ to
    // UK_FILE_UPDATE.
    if (unit.kind < UK_FILE_READ || unit.kind > UK_FILE_UPDATE || !unit.stream)
        raise_error_number(IO_INVOP, unit.lun);
    return unit;
}

struct s_encode_source {
    const uint8_t* start;
    int64_t row_stride;
    int64_t pixel_stride;
    int64_t component_stride;
    int mode;
    // Work space for one interleaved row, 3 * width bytes; used in modes 2 and 3.
    uint8_t* row;
    int64_t width, height;
    int components;
    int quality;
    bool progressive;
    FILE* stream;
};

// Does the whole compression under one setjmp. It creates the compressor in a cleared context and
// leaves destroying it to the context's owner, on success and failure alike.
int32_t jpeg_encode(jpeg_context* c, const s_encode_source* s) {
    if (setjmp(c->error.escape)) return JPEG_LIBRARY;
    install_error(c);
    c->compress.err = &c->error.manager;
    jpeg_CreateCompress(&c->compress, JPEG_LIB_VERSION, sizeof c->compress);
    c->flags |= 2;
    jpeg_stdio_dest(&c->compress, s->stream);
    c->compress.image_width = JDIMENSION(s->width);
    c->compress.image_height = JDIMENSION(s->height);
    c->compress.input_components = s->components;
    // The input colour space has to be set before jpeg_set_defaults, which derives the file's
    // colour space and component settings from it. Quality and progression come afterwards because
    // the defaults would overwrite them.
    c->compress.in_color_space = s->mode == 0 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c->compress);
    // TRUE limits the quantization values to 255, the baseline range, which matters at low
    // quality.
    jpeg_set_quality(&c->compress, s->quality, TRUE);
    if (s->progressive) jpeg_simple_progression(&c->compress);
    jpeg_start_compress(&c->compress, TRUE);
    for (int64_t y = 0; y < s->height; ++y) {
        const uint8_t* in = s->start + y * s->row_stride;
        JSAMPROW row = s->row;
        if (s->components == 1 || s->mode == 1) {
            // Gray and pixel-interleaved rows already have libjpeg's layout and are passed in
            // place. The cast is needed as the interface lacks const; the library only reads the
            // row.
            row = const_cast<JSAMPROW>(in);
        } else {
            for (int64_t x = 0; x < s->width; ++x)
                for (int64_t k = 0; k < 3; ++k) s->row[x * 3 + k] = in[x * s->pixel_stride + k * s->component_stride];
        }
        jpeg_write_scanlines(&c->compress, &row, 1);
    }
    jpeg_finish_compress(&c->compress);
    return JPEG_OK;
}

struct s_query_result {
    JDIMENSION width, height;
};

// Starts decompression to get the output size, but reads no scanlines. The decompressor is left in
// mid-image for the context's owner to destroy.
int32_t jpeg_query_header(jpeg_context* c, FILE* stream, s_query_result* out) {
    if (setjmp(c->error.escape)) return JPEG_LIBRARY;
    install_error(c);
    c->decompress.err = &c->error.manager;
    jpeg_CreateDecompress(&c->decompress, JPEG_LIB_VERSION, sizeof c->decompress);
    c->flags |= 1;
    jpeg_stdio_src(&c->decompress, stream);
    if (jpeg_read_header(&c->decompress, TRUE) != JPEG_HEADER_OK) return JPEG_BAD_HEADER;
    c->decompress.do_fancy_upsampling = FALSE;
    c->decompress.do_block_smoothing = FALSE;
    jpeg_start_decompress(&c->decompress);
    out->width = c->decompress.output_width;
    out->height = c->decompress.output_height;
    return JPEG_OK;
}

// Static initialization of this file stores the delete function in a shared hook, because contexts
// left on a unit outlive the call and their type is visible only here.
struct s_install_free {
    s_install_free() { unit_jpeg_state_free = jpeg_context_delete; }
} install_free;

}  // namespace

// Settles the layout from the keywords, gets a context, decodes into a local array and then hands
// over the results. The caller's image and table are replaced only after decoding has succeeded.
void sp_read_jpeg(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_READ_JPEG");
    image_message_buffer[0] = 0;
    const bool order = keyword_is_set(keyword(arg, RK_ORDER));
    const bool two_pass = keyword_is_set(keyword(arg, RK_TWO_PASS));
    // Mode 0 is a two-dimensional result; 1, 2 and 3 give the position of the component dimension,
    // as TRUE does.
    int mode = -1;  // still open
    c_data* gray = keyword(arg, RK_GRAYSCALE);
    c_data* true_kw = keyword(arg, RK_TRUE);
    const bool true_given = true_kw && true_kw->is_defined();
    if (gray && gray->is_defined() && keyword_is_set(gray)) {
        if (true_given) raise_keyword_clash("GRAYSCALE", "TRUE");
        mode = 0;
    } else if (true_given) {
        const int32_t t = to_i4_strict(*true_kw, -(RK_TRUE + 1));
        if (t < 1 || t > 3) raise_error(E_TRUE);
        mode = t;
    }
    int colors = 256;
    c_data* colors_kw = keyword(arg, RK_COLORS);
    if (colors_kw && colors_kw->is_defined()) {
        const int32_t n = to_i4_strict(*colors_kw, -(RK_COLORS + 1));
        // Out-of-range counts are clamped, not refused: 5 becomes 8 and 1000 becomes 256. The
        // upper limit also keeps the palette within the 256 entries of s_decode_target::colormap.
        colors = n < 8 ? 8 : (n > 256 ? 256 : n);
        if (mode >= 1) raise_keyword_clash("COLORS", "TRUE");
    }
    J_DITHER_MODE dither = JDITHER_ORDERED;
    c_data* dither_kw = keyword(arg, RK_DITHER);
    if (dither_kw && dither_kw->is_defined()) {
        const int32_t v = to_i4_strict(*dither_kw, -(RK_DITHER + 1));
        // 0 and below turn dithering off, 1 is ordered, 2 and above is Floyd-Steinberg.
        dither = v <= 0 ? JDITHER_NONE : (v == 1 ? JDITHER_ORDERED : JDITHER_FS);
    }
    file_unit* unit = nullptr;
    bool reuse = false;
    c_data* unit_kw = keyword(arg, RK_UNIT);
    c_data* buffer_kw = keyword(arg, RK_BUFFER);
    if (unit_kw && unit_kw->is_defined()) {
        unit = &jpeg_unit(*unit_kw, RK_UNIT);
        // BUFFER counts only together with UNIT, since a context survives the call only on a unit.
        if (buffer_kw && buffer_kw->is_defined()) reuse = keyword_is_set(buffer_kw);
    }
    // UNIT replaces the file name, so the image is argument 0 and the table argument 1; otherwise
    // they are 1 and 2.
    const int32_t image_pos = unit ? 0 : 1;
    const bool want_table = arg.n_args == image_pos + 2;
    bool quantize = false;
    // Without GRAYSCALE or TRUE, asking for a table selects palette indices and leaving it out
    // selects interleaved colour. TRUE=1 with a table is quantized as well, while TRUE=2 or 3
    // keeps full colour and leaves the table argument alone.
    if (mode == -1) {
        quantize = want_table;
        mode = quantize ? 0 : 1;
    } else if (mode == 1 && want_table) {
        quantize = true;
        mode = 0;
    }

    s_context_owner owned;
    jpeg_context* context = nullptr;
    std::optional<c_file> file;
    s_decode_settings settings{};
    if (unit && reuse) {
        // The context is borrowed from the unit, so owned stays empty.
        context = static_cast<jpeg_context*>(unit->jpeg_state);
        if (!context) raise_error_arg(E_INVLUN, -(RK_UNIT + 1));
        settings.create = false;
    } else {
        context = new jpeg_context;
        context->clear();
        if (unit) {
            // A fresh read on the unit drops the previous context with its read-ahead data. From
            // here the unit owns the new one, even if this call fails.
            if (unit->jpeg_state) jpeg_context_delete(unit->jpeg_state);
            unit->jpeg_state = context;
            settings.stream = static_cast<FILE*>(unit->stream);
        } else {
            // Ownership is taken before the argument checks and the opening of the file, which can
            // throw.
            owned.context = context;
            if (arg.n_args < 2) raise_error(E_ARGFEW);
            c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
            file.emplace(path->text(), "rb");
            settings.stream = file->stream();
        }
        settings.create = true;
    }
    if (arg.n_args < image_pos + 1) raise_error(E_ARGFEW);
    settings.colors = colors;
    settings.quantize = quantize;
    settings.dither = dither;
    settings.two_pass = two_pass;
    check_jpeg(jpeg_begin_decode(context, &settings));

    jpeg_decompress_struct& d = context->decompress;
    const int64_t w = d.output_width, h = d.output_height, c = d.output_components;
    if (c < 1) raise_image_step(IMAGE_JPEG, STEP_CORRUPT_DATA);
    // A gray file or a quantized image has a single component, so the result is two-dimensional
    // even if TRUE was given.
    if (c == 1) mode = 0;
    s_scoped_cell built_owner;
    c_data& built = built_owner.cell;
    if (mode == 0) {
        const int64_t e[2] = {w, h};
        built.make_array_extents(BYTE, 2, e, true);
    } else {
        int64_t e[3];
        if (mode == 1) e[0] = c, e[1] = w, e[2] = h;
        else if (mode == 2) e[0] = w, e[1] = c, e[2] = h;
        else e[0] = w, e[1] = h, e[2] = c;
        built.make_array_extents(BYTE, 3, e, true);
    }
    int64_t row = 0, pixel = 0, component = 0;
    jpeg_interleave_layout(mode, w, h, c, row, pixel, component);
    s_image_scratch scanlines_owner;
    c_byte_buffer& scanlines = scanlines_owner.buffer;
    {
        const int block = d.rec_outbuf_height > 0 ? (d.rec_outbuf_height < 16 ? d.rec_outbuf_height : 16) : 1;
        scanlines.reserve(int64_t(block) * w * c);
        auto* target = new s_decode_target{};
        std::unique_ptr<s_decode_target> target_owner(target);
        // Without ORDER the file's top row goes last: with h = 3 and row = 12 the rows land at
        // offsets 24, 12 and 0.
        target->start = array_data(built) + (order ? 0 : (h - 1) * row);
        target->row_stride = order ? row : -row;
        target->pixel_stride = pixel;
        target->component_stride = component;
        target->mode = mode;
        target->scanlines = scanlines.data;
        check_jpeg(jpeg_decode_rows(context, target));
        if (quantize && want_table && image_output_ok(arg.args[image_pos + 1])) {
            s_scoped_cell table_owner;
            c_data& table = table_owner.cell;
            // One column per colour, as long as the number of colours really used.
            table.make_matrix(BYTE, target->n_colors, 3, true);
            for (int k = 0; k < 3; ++k)
                std::memcpy(array_data(table) + k * target->n_colors, target->colormap[k], size_t(target->n_colors));
            image_value(arg.args[image_pos + 1]).move(table);
        }
    }
    // Sets the caller's BUFFER variable to 1, so that passing it again continues with the context
    // kept on the unit.
    if (unit && buffer_kw && image_output_ok(arg.keywords[RK_BUFFER])) buffer_kw->set_long(1);
    image_value(arg.args[image_pos]).move(built);
}

// Checks and converts the image before it opens the file, because mode "wb" empties an existing
// file. The compressor lives for this call only, even with UNIT.
void sp_write_jpeg(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_WRITE_JPEG");
    image_message_buffer[0] = 0;
    int32_t order = 0, progressive = 0;
    keyword_flag(keyword(arg, WK_ORDER), order);
    keyword_flag(keyword(arg, WK_PROGRESSIVE), progressive);
    int mode = 0;
    c_data* true_kw = keyword(arg, WK_TRUE);
    if (true_kw && true_kw->is_defined()) {
        const int32_t t = to_i4_strict(*true_kw, -(WK_TRUE + 1));
        if (t < 1 || t > 3) raise_error(E_TRUE);
        mode = t;
    }
    int quality = 75;
    c_data* quality_kw = keyword(arg, WK_QUALITY);
    if (quality_kw && quality_kw->is_defined()) {
        quality = to_i4_strict(*quality_kw, -(WK_QUALITY + 1));
        if (quality < 0 || quality > 100) raise_error_arg(E_RANGE, -(WK_QUALITY + 1));
    }
    file_unit* unit = nullptr;
    c_data* unit_kw = keyword(arg, WK_UNIT);
    if (unit_kw && unit_kw->is_defined()) unit = &jpeg_unit(*unit_kw, WK_UNIT);
    const int32_t image_pos = unit ? 0 : 1;
    if (arg.n_args < image_pos + 1) raise_error(E_ARGFEW);
    c_data& image = image_value(arg.args[image_pos]);
    check_array(image, 2);
    check_numeric(image, 2);
    const c_dims& dims = *image.dims;
    int64_t w = 0, h = 0, c = 1;
    // The array's shape has to agree with TRUE: two dimensions without it, otherwise three with
    // extent 3 at the given position. TRUE=2 with 640 x 3 x 480 gives w = 640 and h = 480.
    if (mode == 0 && dims.n_dims == 2) {
        w = dims.extent(0), h = dims.extent(1);
    } else if (mode >= 1 && dims.n_dims == 3 && dims.extent(uint32_t(mode - 1)) == 3) {
        c = 3;
        if (mode == 1) w = dims.extent(1), h = dims.extent(2);
        else if (mode == 2) w = dims.extent(0), h = dims.extent(2);
        else w = dims.extent(0), h = dims.extent(1);
    } else {
        raise_error_arg(E_INVDIM, 2);
    }
    int64_t row = 0, pixel = 0, component = 0;
    jpeg_interleave_layout(mode, w, h, c, row, pixel, component);
    s_image_scratch pixels_owner;
    c_byte_buffer& pixels = pixels_owner.buffer;
    s_image_scratch row_buffer_owner;
    c_byte_buffer& row_buffer = row_buffer_owner.buffer;
    {
        // The bytes may lie in the pixels buffer, so its owner is declared outside this block and
        // outlives the encoding.
        const uint8_t* data = image_bytes(image, pixels);
        row_buffer.reserve(w * 3);
        c_string<32>* path = nullptr;
        FILE* stream = nullptr;
        std::optional<c_file> file;
        if (unit) {
            stream = static_cast<FILE*>(unit->stream);
        } else {
            if (arg.n_args < 2) raise_error(E_ARGFEW);
            path = string_arg(image_value(arg.args[0]), 1);
            file.emplace(path->text(), "wb");
            stream = file->stream();
        }
        s_context_owner owned;
        owned.context = new jpeg_context;
        owned.context->clear();
        s_encode_source source{};
        source.start = data + (order ? 0 : (h - 1) * row);
        source.row_stride = order ? row : -row;
        source.pixel_stride = pixel;
        source.component_stride = component;
        source.mode = mode;
        source.row = row_buffer.data;
        source.width = w;
        source.height = h;
        source.components = int(c);
        source.quality = quality;
        source.progressive = progressive != 0;
        source.stream = stream;
        check_jpeg(jpeg_encode(owned.context, &source));
        // Data that never reached the file is a failed write, not a quiet success.
        if (std::fflush(stream) != 0 || (file && !file->close())) raise_error(E_FILEOP);
        // libjpeg wrote to the stream directly, so the unit is given the stream's new position.
        if (unit) unit_seek(*unit, std::ftell(stream));
    }
}

// Answers 1 or 0 and fills the info argument only for 1. A file that cannot be opened or decoded
// is an answer of 0, not an error, so the status is not passed to check_jpeg.
void sf_query_jpeg(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_JPEG");
    s_query_result size{};
    bool ok = false;
    try {
        c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
        c_file file(path->text(), "rb");
        unsigned char head[2];
        // FF D8 is the marker that starts a JPEG file. The rewind is needed because libjpeg
        // expects to read it too.
        if (std::fread(head, 1, 2, file.stream()) == 2 && head[0] == 0xFF && head[1] == 0xD8 &&
            std::fseek(file.stream(), 0, SEEK_SET) == 0) {
            s_context_owner owned;
            owned.context = new jpeg_context;
            owned.context->clear();
            ok = jpeg_query_header(owned.context, file.stream(), &size) == JPEG_OK;
        }
    } catch (const c_error&) {
        ok = false;
    }
    if (ok && arg.n_args >= 2) make_query_info(image_value(arg.args[1]), 3, size.width, size.height, 0, 1, IMAGE_JPEG);
    arg.result->set_long(ok ? 1 : 0);
}

}  // namespace tl
