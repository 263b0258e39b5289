// READ_PNG, QUERY_PNG and WRITE_PNG over libpng. libpng reports errors through png_error_raise,
// which leaves the library by longjmp to the small frame that called it; that frame holds no
// object with a destructor, and its caller frees the library structures and raises E_PNG.

#include "image/image_files.h"
#include "image/image_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/c_file.h"

#include <png.h>

#include <csetjmp>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tl {


namespace {

using routine_args::keyword;

// Reads PNG files into byte or 16-bit arrays, answers header queries and writes 8-bit PNG to a
// file or into a byte vector. A read goes through png_signature_ok, png_read_header,
// png_prepare_rows and png_read_rows in that order; png_write_all does a whole write. These
// functions share an s_png_state, which holds the libpng structures, the header values and the
// error text, and whose destructor frees the structures on every way out. Their status goes to
// check_png, except in the query, which reports failure as 0.
enum : int32_t { KW_READ_ORDER = 0 };
// Slots in kw_write_png; 3 is left out because it belongs to verbose.
enum : int32_t { KW_BUFFER = 0, KW_ORDER = 1, KW_TRANSPARENT = 2, KW_XRES = 4, KW_YRES = 5 };

// Outcome of a guarded libpng section.
enum : int32_t { PNG_OK = 0, PNG_LIBRARY = 1, PNG_NO_READ = 2, PNG_NO_WRITE = 3, PNG_NO_INFO = 4, PNG_BAD_TYPE = 5 };

// The memory stream of BUFFER, grown by realloc so that nothing throws inside libpng.
struct s_png_memory {
    // Allocated by realloc and freed by the destructor; copying is deleted since two owners would
    // free it twice. length stays at or below capacity.
    uint8_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    s_png_memory() = default;
    s_png_memory(const s_png_memory&) = delete;
    s_png_memory& operator=(const s_png_memory&) = delete;
    ~s_png_memory() { std::free(data); }
};

struct s_png_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Tells the destructor which libpng destroy function fits; it has to be set before the write
    // structure is created.
    bool writing = false;
    // The text of the last libpng error, cut to 255 characters.
    char message[256] = {};
    // Header and palette as read.
    png_uint_32 width = 0, height = 0;
    // The file's own values at first; png_prepare_rows later replaces channels with the count its
    // transformations yield.
    int color_type = 0, bit_depth = 0, channels = 0;
    int has_palette = 0, n_palette = 0;
    uint8_t palette[3][256] = {};
    int has_sbit = 0;
    // Significant bits in the order red, green, blue, gray, alpha.
    uint8_t sbit[5] = {};
    size_t row_bytes = 0;
    FILE* stream = nullptr;
    s_png_memory* memory = nullptr;

    s_png_state() = default;
    s_png_state(const s_png_state&) = delete;
    s_png_state& operator=(const s_png_state&) = delete;
    // Copes with a half-built state: a structure that was not created is passed as null, which
    // libpng's destroy functions accept.
    ~s_png_state() {
        if (writing)
            png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        else if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// The error pointer is the state given when the structure was created. The text is copied before
// the jump, and the function must not return, as libpng cannot continue after an error.
void png_error_raise(png_structp png, png_const_charp message) {
    auto* state = static_cast<s_png_state*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to stderr.
void png_warning_ignore(png_structp, png_const_charp) {}

void png_write_to_buffer(png_structp png, png_bytep data, png_size_t length) {
    auto* memory = static_cast<s_png_memory*>(png_get_io_ptr(png));
    // Grows by a quarter beyond the need to limit the number of reallocations. With length and
    // capacity 96, writing 10 bytes asks for 96 + 10 + 24 = 130, rounded up to 136.
    if (memory->length + length > memory->capacity) {
        size_t want = memory->length + length + memory->capacity / 4;
        want = (want + 7) & ~size_t(7);
        // The result goes into a separate pointer, so that on failure the old block is still owned
        // by memory and gets freed. png_error then jumps out and does not come back here.
        auto* grown = static_cast<uint8_t*>(std::realloc(memory->data, want));
        if (!grown) png_error(png, "out of memory");
        memory->data = grown;
        memory->capacity = want;
    }
    std::memcpy(memory->data + memory->length, data, length);
    memory->length += length;
}

// Header, transformations and palette of an open file whose signature was checked.
int32_t png_read_header(s_png_state* s) {
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, png_error_raise, png_warning_ignore);
    if (!s->png) return PNG_NO_READ;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return PNG_NO_INFO;
    // The creation steps above report failure by returning null; from here on, errors of the
    // library arrive at this point.
    if (setjmp(png_jmpbuf(s->png))) return PNG_LIBRARY;
    png_init_io(s->png, s->stream);
    // png_signature_ok has already consumed the 8 signature bytes; without this libpng would look
    // for them in the data that follows.
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);
    s->width = png_get_image_width(s->png, s->info);
    s->height = png_get_image_height(s->png, s->info);
    s->color_type = png_get_color_type(s->png, s->info);
    s->bit_depth = png_get_bit_depth(s->png, s->info);
    s->channels = png_get_channels(s->png, s->info);
    png_colorp palette = nullptr;
    int n = 0;
    // A PLTE chunk may also come with a truecolour image as a suggested palette, so has_palette
    // does not imply palette indices. The entries are copied because they belong to libpng.
    if (png_get_PLTE(s->png, s->info, &palette, &n) & PNG_INFO_PLTE) {
        s->has_palette = 1;
        s->n_palette = n > 256 ? 256 : n;
        for (int i = 0; i < s->n_palette; ++i) {
            s->palette[0][i] = palette[i].red;
            s->palette[1][i] = palette[i].green;
            s->palette[2][i] = palette[i].blue;
        }
    }
    png_color_8p sbit = nullptr;
    if (png_get_sBIT(s->png, s->info, &sbit) & PNG_INFO_sBIT) {
        s->has_sbit = 1;
        s->sbit[0] = sbit->red;
        s->sbit[1] = sbit->green;
        s->sbit[2] = sbit->blue;
        s->sbit[3] = sbit->gray;
        const bool no_alpha = s->color_type == PNG_COLOR_TYPE_GRAY || s->color_type == PNG_COLOR_TYPE_RGB ||
                              s->color_type == PNG_COLOR_TYPE_PALETTE;
        // Types without an alpha channel report 0 here, whatever the structure holds.
        s->sbit[4] = no_alpha ? 0 : sbit->alpha;
    }
    return PNG_OK;
}

// The transformations of the reader's table; the channel count they give.
int32_t png_prepare_rows(s_png_state* s) {
    // The jump target set in png_read_header ended with that frame, so each guarded function has
    // to set it again.
    if (setjmp(png_jmpbuf(s->png))) return PNG_LIBRARY;
    switch (s->color_type) {
    case PNG_COLOR_TYPE_GRAY:
        // Scales the values to the full byte range, so a 1-bit white becomes 255.
        if (s->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s->png);
        s->channels = 1;
        break;
    case PNG_COLOR_TYPE_RGB:
        s->channels = 3;
        // A transparent colour turns into an alpha channel, so such an RGB file gives four
        // channels.
        if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(s->png);
            s->channels = 4;
        }
        break;
    case PNG_COLOR_TYPE_PALETTE:
        // Only unpacks to one byte per pixel. The values are palette indices and must not be
        // scaled as gray levels are.
        if (s->bit_depth < 8) png_set_packing(s->png);
        s->channels = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: s->channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: s->channels = 4; break;
    default: return PNG_BAD_TYPE;
    }
    // PNG stores 16-bit samples high byte first; the swap gives little-endian words.
    if (s->bit_depth == 16) png_set_swap(s->png);
    png_set_interlace_handling(s->png);
    // The transformations have to be requested before this call, which applies them to info; the
    // row size asked for next is then that of the converted rows.
    png_read_update_info(s->png, s->info);
    s->row_bytes = png_get_rowbytes(s->png, s->info);
    return PNG_OK;
}

int32_t png_read_rows(s_png_state* s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s->png))) return PNG_LIBRARY;
    // Interlaced files are read in several passes over the image, so pointers to all rows are
    // needed at once.
    png_read_image(s->png, rows);
    return PNG_OK;
}

struct s_png_output {
    png_uint_32 width, height;
    int color_type;
    bool with_phys;
    png_uint_32 x_ppm, y_ppm;
    int n_palette;
    png_color palette[256];
    bool with_alpha;
    png_byte alpha[256];
    png_bytepp rows;
};

// Emits the complete file through one guarded frame. The chunks for resolution, palette and
// transparency have to be set before png_write_info, which writes them ahead of the pixels.
int32_t png_write_all(s_png_state* s, const s_png_output* o) {
    s->writing = true;
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, png_error_raise, png_warning_ignore);
    if (!s->png) return PNG_NO_WRITE;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return PNG_NO_INFO;
    if (setjmp(png_jmpbuf(s->png))) return PNG_LIBRARY;
    if (s->memory)
        png_set_write_fn(s->png, s->memory, png_write_to_buffer, nullptr);
    else
        png_init_io(s->png, s->stream);
    png_set_IHDR(s->png, s->info, o->width, o->height, 8, o->color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (o->with_phys) png_set_pHYs(s->png, s->info, o->x_ppm, o->y_ppm, PNG_RESOLUTION_METER);
    // Without a palette the alpha values are ignored too. tRNS gets one alpha value for each of
    // the n_palette entries.
    if (o->n_palette > 0) {
        png_set_PLTE(s->png, s->info, o->palette, o->n_palette);
        if (o->with_alpha) png_set_tRNS(s->png, s->info, o->alpha, o->n_palette, nullptr);
    }
    png_write_info(s->png, s->info);
    png_write_image(s->png, o->rows);
    png_write_end(s->png, nullptr);
    return PNG_OK;
}

// E_PNG for a guarded section's failure.
void check_png(int32_t status, const s_png_state& s) {
    switch (status) {
    case PNG_OK: return;
    case PNG_LIBRARY: raise_image_text(IMAGE_PNG, s.message);
    case PNG_NO_READ: raise_image_step(IMAGE_PNG, STEP_READ_STRUCT);
    case PNG_NO_WRITE: raise_image_step(IMAGE_PNG, STEP_WRITE_STRUCT);
    case PNG_NO_INFO: raise_image_step(IMAGE_PNG, STEP_INFO_STRUCT);
    default: raise_error_text(E_NOTIMP, "");
    }
}

// Opens the file and checks the signature: false when it is no PNG file.
bool png_signature_ok(FILE* stream) {
    // Leaves the stream just behind the signature, where png_read_header expects it.
    png_byte head[8];
    return std::fread(head, 1, 8, stream) == 8 && png_sig_cmp(head, 0, 8) == 0;
}

}  // namespace

// Sizes the result from the converted header values and lets libpng write straight into it through
// row pointers. The result and the palette outputs are assigned only after the rows have been
// read.
void sf_read_png(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_READ_PNG");
    int32_t order = 0;
    keyword_flag(keyword(arg, KW_READ_ORDER), order);
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    c_file file(path->text(), "rb");
    if (!png_signature_ok(file.stream())) raise_image_step(IMAGE_PNG, STEP_CHECK);
    s_png_state s;
    s.stream = file.stream();
    check_png(png_read_header(&s), s);
    check_png(png_prepare_rows(&s), s);
    const int32_t type = s.bit_depth == 16 ? UINT : BYTE;
    const int64_t element = type == UINT ? 2 : 1;
    const int64_t w = s.width, h = s.height, c = s.channels;
    // libpng writes row_bytes for each row into the array, so a different size would run past its
    // end or leave gaps.
    if (size_t(w * c * element) != s.row_bytes) raise_image_text(IMAGE_PNG, "row size");
    s_scoped_cell built_owner;
    c_data& built = built_owner.cell;
    if (c == 1) {
        const int64_t extents[2] = {w, h};
        built.make_array_extents(type, 2, extents, true);
    } else {
        const int64_t extents[3] = {c, w, h};
        built.make_array_extents(type, 3, extents, true);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    uint8_t* base = array_data(built);
    // Without ORDER the file's top row becomes the last array row: with h = 3 the rows go to 2, 1
    // and 0.
    for (int64_t i = 0; i < h; ++i) rows[size_t(i)] = base + (order ? i : h - 1 - i) * int64_t(s.row_bytes);
    check_png(png_read_rows(&s, rows.data()), s);
    file.close();
    // The palette outputs change only once the image has been read.
    if (arg.n_args >= 2 && s.has_palette) {
        // Palette outputs may stop early: with three arguments just red and green are set.
        for (int32_t k = 0; k < 3 && k + 1 < arg.n_args; ++k)
            if (image_output_ok(arg.args[k + 1]))
                set_byte_vector(image_value(arg.args[k + 1]), s.n_palette, s.palette[k]);
    }
    arg.result->move(built);
}

// The procedure form: its second argument receives the function's result, and the palette outputs
// move down one place, from 2, 3, 4 to 1, 2, 3. The array has room for no more than five
// arguments.
void sp_read_png(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_READ_PNG");
    c_data* positional[4] = {arg.args[0], nullptr, nullptr, nullptr};
    int32_t n = 1;
    for (int32_t i = 2; i < arg.n_args; ++i) positional[n++] = arg.args[i];
    call_image_routine(arg, sf_read_png, n, positional, arg.keywords, arg.n_keywords, &image_value(arg.args[1]));
}

void sf_query_png(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_PNG");
    // Declared outside the try block because the header values are used after the file is closed.
    s_png_state s;
    bool ok = false;
    try {
        c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
        c_file file(path->text(), "rb");
        if (png_signature_ok(file.stream())) {
            s.stream = file.stream();
            ok = png_read_header(&s) == PNG_OK;
        }
    } catch (const c_error&) {
        ok = false;
    }
    if (ok && arg.n_args >= 2) {
        s_query_extras extras;
        std::memcpy(extras.sbit, s.sbit, 5);
        // The values are those of the file, before any conversion: a palette image counts as one
        // channel. Type code 1 stands for depths up to 8 bits, 2 for 16.
        make_query_info(image_value(arg.args[1]), s.channels, s.width, s.height, s.has_palette,
                        s.bit_depth <= 8 ? 1 : 2, IMAGE_PNG, &extras);
    }
    arg.result->set_long(ok ? 1 : 0);
}

// Gathers palette, transparency, resolution and shape, converts the pixels to bytes and writes
// them to the file or to BUFFER. The file is opened last, so bad arguments do not empty an
// existing one.
void sp_write_png(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_WRITE_PNG");
    c_data& image = image_value(arg.args[1]);
    check_array(image, 2);
    check_numeric(image, 2);
    // The colour vectors come as a set of three, so the call has either two or five arguments.
    if (arg.n_args > 2 && arg.n_args != 5) raise_error(E_ARGFEW);
    std::vector<uint8_t> colors[3];
    int n_palette = 0;
    if (arg.n_args == 5) {
        // The shortest vector sets the palette length, at most 256: lengths 256, 200 and 300 give
        // 200. The vectors are converted in a second loop, once this length is known.
        int64_t n = 256;
        for (int32_t k = 0; k < 3; ++k) {
            c_data& v = image_value(arg.args[k + 2]);
            check_array(v, k + 3);
            check_numeric(v, k + 3);
            if (v.n_elements() < n) n = v.n_elements();
        }
        for (int32_t k = 0; k < 3; ++k) {
            s_image_scratch scratch_owner;
            c_byte_buffer& scratch = scratch_owner.buffer;
            const uint8_t* bytes = image_bytes_n(image_value(arg.args[k + 2]), n, scratch);
            colors[k].assign(bytes, bytes + n);
        }
        n_palette = int(n);
    }
    c_data* buffer = keyword(arg, KW_BUFFER);
    // When BUFFER can receive the result, the file name argument is not looked at.
    const bool to_memory = arg.keywords && arg.keywords[KW_BUFFER] && image_output_ok(arg.keywords[KW_BUFFER]);
    int32_t order = 0;
    keyword_flag(keyword(arg, KW_ORDER), order);
    std::vector<uint8_t> alpha;
    if (n_palette > 0 && arg.keywords && arg.keywords[KW_TRANSPARENT]) {
        c_data& t = image_value(arg.keywords[KW_TRANSPARENT]);
        // Unlike an undefined resolution keyword, which counts as absent, an undefined TRANSPARENT
        // is an error.
        if (!t.is_defined()) raise_error_arg(E_UNDEF, -(KW_TRANSPARENT + 1));
        check_numeric(t, -(KW_TRANSPARENT + 1));
        const int64_t m = t.n_elements() < n_palette ? t.n_elements() : n_palette;
        // Entries without a value stay opaque: three values with a palette of 256 set entries 0 to
        // 2 and leave the rest at 255. Surplus values are ignored.
        alpha.assign(size_t(n_palette), 255);
        {
            s_image_scratch scratch_owner;
            c_byte_buffer& scratch = scratch_owner.buffer;
            if (t.is_array()) {
                const uint8_t* bytes = image_bytes_n(t, m, scratch);
                std::memcpy(alpha.data(), bytes, size_t(m));
            } else {
                s_scoped_cell one_owner;
                c_data& one = one_owner.cell;
                set_array_from_scalar(one, t);
                const uint8_t* bytes = image_bytes_n(one, 1, scratch);
                // A scalar sets the alpha of palette entry 0.
                alpha[0] = bytes[0];
            }
        }
    }
    int32_t resolution[2] = {0, 0};
    bool given[2] = {false, false};
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t slot = k == 0 ? KW_XRES : KW_YRES;
        c_data* r = keyword(arg, slot);
        if (!r || !r->is_defined()) continue;
        const int32_t v = to_i4_strict(*r, -(slot + 1));
        // Pixels per inch to pixels per metre, truncated; the chunk holds 31 bits.
        const double per_metre = double(v) * 39.37007874015748;
        if (v <= 0 || per_metre > 2147483647.0) raise_error_arg(E_RANGE, -(slot + 1));
        // 300 pixels per inch give 11811.02, stored as 11811; the test above keeps the value
        // positive and within int32_t.
        resolution[k] = int32_t(per_metre);
        given[k] = true;
    }
    const c_dims& d = *image.dims;
    int64_t w = 0, h = 0, c = 1;
    int color_type = PNG_COLOR_TYPE_GRAY;
    if (d.n_dims == 3) {
        if (d.extent(0) != 3) raise_error_arg(E_INVDIM, 2);
        w = d.extent(1);
        h = d.extent(2);
        c = 3;
        color_type = PNG_COLOR_TYPE_RGB;
        // An RGB image drops the palette, and png_write_all then leaves out transparency as well.
        n_palette = 0;
    } else if (d.n_dims == 2) {
        w = d.extent(0);
        h = d.extent(1);
        color_type = n_palette > 0 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    } else {
        raise_error_arg(E_INVDIM, 2);
    }
    s_image_scratch scratch_owner;
    c_byte_buffer& scratch = scratch_owner.buffer;
    {
        const uint8_t* pixels = image_bytes(image, scratch);
        auto* out = new s_png_output{};
        std::unique_ptr<s_png_output> owned(out);
        out->width = png_uint_32(w);
        out->height = png_uint_32(h);
        out->color_type = color_type;
        // A resolution given for one axis serves for both.
        if (given[0] || given[1]) {
            out->with_phys = true;
            out->x_ppm = png_uint_32(given[0] ? resolution[0] : resolution[1]);
            out->y_ppm = png_uint_32(given[1] ? resolution[1] : resolution[0]);
        }
        out->n_palette = n_palette;
        for (int i = 0; i < n_palette; ++i) out->palette[i] = {colors[0][size_t(i)], colors[1][size_t(i)], colors[2][size_t(i)]};
        out->with_alpha = !alpha.empty();
        if (out->with_alpha) std::memcpy(out->alpha, alpha.data(), alpha.size());
        std::vector<png_bytep> rows(static_cast<size_t>(h));
        const int64_t row_bytes = w * c;
        // Row pointers into the converted pixels, reversed unless ORDER is set. libpng takes them
        // without const but only reads the rows.
        for (int64_t i = 0; i < h; ++i)
            rows[size_t(i)] = const_cast<png_bytep>(pixels + (order ? i : h - 1 - i) * row_bytes);
        out->rows = rows.data();
        // Declared before s, so it outlives the write structure that points to it, and its
        // destructor frees the bytes even if check_png raises.
        s_png_memory memory;
        s_png_state s;
        int32_t status;
        if (to_memory) {
            s.memory = &memory;
            status = png_write_all(&s, out);
        } else {
            c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
            c_file file(path->text(), "wb");
            s.stream = file.stream();
            status = png_write_all(&s, out);
            // Data that never reached the file is a failed write, not a quiet success.
            if (!file.close() && status == PNG_OK) raise_error(E_FILEOP);
        }
        // In the file case this runs after the file has been closed. BUFFER is set only once the
        // status is good, so a failed write leaves the caller's variable unchanged.
        check_png(status, s);
        if (to_memory) set_byte_vector(image_value(buffer), int64_t(memory.length), memory.data);
    }
}

}  // namespace tl
