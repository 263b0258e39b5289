// READ_TIFF, QUERY_TIFF and WRITE_TIFF over libtiff. Rows keep the file's order. libtiff's errors
// land in the shared message buffer; the routines raise E_TIFF with the step that failed. Every
// size the reader computes is 64-bit and checked, and no strip is read past the bytes the
// image still needs.

#include "image/image_files.h"
#include "image/image_routines.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/c_file.h"
#include "system/system_args.h"

#include <tiffio.h>

#include <cstring>
#include <vector>

namespace tl {


namespace {

using routine_args::keyword;

// The values are slot numbers in the routine's keyword list; an error about a slot names it as
// -(slot + 1), since positive positions belong to arguments.
enum : int32_t { RK_CHANNELS, RK_IMAGE_INDEX, RK_INTERLEAVE, RK_ORDER, RK_ORIENTATION, RK_PLANARCONFIG };
enum : int32_t {
    WK_BLUE, WK_COMPRESSION, WK_DOUBLE, WK_FLOAT, WK_GREEN, WK_L64, WK_LONG, WK_ORIENTATION,
    WK_PLANARCONFIG, WK_RED, WK_SHORT, WK_XRESOL, WK_YRESOL
};

// Closes the handle on every way out.
struct s_tiff {
    TIFF* handle = nullptr;
    s_tiff() = default;
    s_tiff(const s_tiff&) = delete;
    s_tiff& operator=(const s_tiff&) = delete;
    ~s_tiff() {
        if (handle) TIFFClose(handle);
    }
};

// Does not return, so callers carry on without testing for the failure again; step tells which
// operation went wrong.
[[noreturn]] void tiff_fail(int32_t step) { raise_image_step(IMAGE_TIFF, step); }

// The element type of a sample format and depth, -1 "bps", -2 "sample".
int32_t tiff_element_type(uint16_t format, uint16_t bits) {
    switch (format) {
    case SAMPLEFORMAT_UINT:
        switch (bits) {
        // Depths below 8 map to a byte type because tiff_unpack widens them to one byte per sample
        // after reading.
        case 1: case 2: case 4: case 8: return BYTE;
        case 16: return UINT;
        case 32: return ULONG;
        default: return -1;
        }
    case SAMPLEFORMAT_INT:
        switch (bits) {
        case 1: case 8: return SBYTE;
        case 16: return INT;
        case 32: return LONG;
        default: return -1;
        }
    case SAMPLEFORMAT_IEEEFP:
        return bits == 32 ? FLOAT : (bits == 64 ? DOUBLE : -1);
    default: return -2;
    }
}

// a * b, false on overflow past 2^62.
bool mul_checked(int64_t a, int64_t b, int64_t& out) {
    if (a < 0 || b < 0) return false;
    // Dividing the limit avoids forming a product that could overflow. a and b are copies, so out
    // may be one of the operands, as in tiff_layout; on false, out keeps its old value.
    if (a != 0 && b > (int64_t(1) << 62) / a) return false;
    out = a * b;
    return true;
}

// Ten pixels of 3 samples at 1 bit make one 30-bit row of 4 bytes when contiguous, but three
// planes with rows of 2 bytes when separate.
struct s_tiff_layout {
    int64_t width, height, samples, bits;
    int64_t row_bytes;    // one row of one plane (contiguous: all samples)
    int64_t planes;       // 1 contiguous, samples separate
    int64_t total_bytes;  // what the image needs from the strips
};

// Sizes of a directory; "size" when one is 0 or overflows.
s_tiff_layout tiff_layout(uint32_t w, uint32_t h, uint16_t spp, uint16_t bits, uint16_t planar) {
    // Anything but PLANARCONFIG_SEPARATE counts as contiguous, including the 0 used when the tag
    // is absent.
    s_tiff_layout l{w, h, spp, bits, 0, planar == PLANARCONFIG_SEPARATE ? int64_t(spp) : 1, 0};
    const int64_t per_row = planar == PLANARCONFIG_SEPARATE ? 1 : int64_t(spp);
    int64_t bits_per_row = 0, rows = 0;
    if (!mul_checked(l.width, per_row, bits_per_row) || !mul_checked(bits_per_row, l.bits, bits_per_row))
        tiff_fail(STEP_SIZE);
    l.row_bytes = (bits_per_row + 7) / 8;
    if (!mul_checked(l.height, l.planes, rows) || !mul_checked(rows, l.row_bytes, l.total_bytes)) tiff_fail(STEP_SIZE);
    int64_t elements = 0;
    // The sample count needs its own check: at 1 bit it can be eight times total_bytes, and the
    // unpacked image takes a byte per sample.
    if (!mul_checked(l.width * 1, l.height, elements) || !mul_checked(elements, l.samples, elements))
        tiff_fail(STEP_SIZE);
    if (l.total_bytes == 0 || elements == 0) tiff_fail(STEP_SIZE);
    return l;
}

// Reads the strips in order into `target` until `need` bytes are there.
void tiff_read_strips(TIFF* t, uint8_t* target, int64_t need) {
    const tstrip_t n = TIFFNumberOfStrips(t);
    const int64_t strip_size = TIFFStripSize(t);
    int64_t have = 0;
    for (tstrip_t s = 0; s < n && have < need; ++s) {
        // The last read is cut to what is left: need = 1000 with 400-byte strips asks for 400, 400
        // and 200. target must hold need bytes.
        const int64_t limit = strip_size < need - have ? strip_size : need - have;
        const tmsize_t got = TIFFReadEncodedStrip(t, s, target + have, tmsize_t(limit));
        if (got <= 0) tiff_fail(STEP_READ);
        // Advancing by the decoded size lets a shorter last strip of one plane be followed
        // directly by the next plane.
        have += got;
    }
    if (have < need) tiff_fail(STEP_READ);
}

// Packed samples of `bits` (1, 2 or 4) into one byte each, in place from the last sample
// backwards: rows of row_bytes packed bytes become rows of per_row samples.
void tiff_unpack(uint8_t* data, int64_t rows, int64_t per_row, int64_t row_bytes, int64_t bits) {
    const unsigned mask = (1u << bits) - 1;
    // Going backwards keeps unread bytes intact: an unpacked row is at least as long as its packed
    // one, so the write position stays at or after the byte being read. data must have room for
    // rows * per_row bytes.
    for (int64_t y = rows - 1; y >= 0; --y) {
        const uint8_t* in = data + y * row_bytes;
        uint8_t* out = data + y * per_row;
        for (int64_t x = per_row - 1; x >= 0; --x) {
            const int64_t bit = x * bits;
            // The first sample sits in the high bits: with bits = 2 and x = 5, bit is 10, so byte
            // 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
            out[x] = uint8_t((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
}

template <typename T>
T tiff_field_or(TIFF* t, ttag_t tag, T fallback) {
    // TIFFGetField writes through an untyped variadic pointer, so T must be the exact type libtiff
    // stores for the tag; a wrong width would overrun v or leave part of it unset.
    T v{};
    return TIFFGetField(t, tag, &v) ? v : fallback;
}

// The type keyword's sample type, its depth and sample format.
struct s_sample_kind {
    int32_t type;
    uint16_t bits, format;
    int32_t raw_a, raw_b;  // image types written as they lie
};
// sp_write_tiff picks a row by position, with BYTE first as the default. raw_a equals type
// throughout; raw_b in the integer rows is the other signedness of the same size, so a -1 in an
// INT image written as UINT appears as 65535.
constexpr s_sample_kind sample_kinds[] = {
    {BYTE, 8, SAMPLEFORMAT_UINT, BYTE, SBYTE},      {UINT, 16, SAMPLEFORMAT_UINT, UINT, INT},
    {ULONG, 32, SAMPLEFORMAT_UINT, ULONG, LONG},    {ULONG64, 64, SAMPLEFORMAT_UINT, ULONG64, LONG64},
    {FLOAT, 32, SAMPLEFORMAT_IEEEFP, FLOAT, FLOAT}, {DOUBLE, 64, SAMPLEFORMAT_IEEEFP, DOUBLE, DOUBLE},
};
// Indexed by the COMPRESSION keyword, so the range 0 to 4 checked in sp_write_tiff must match the
// length of this table.
constexpr uint16_t compression_codes[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_JPEG,
                                          COMPRESSION_ADOBE_DEFLATE};

// A keyword integer in [low, high], else E_RANGE naming it; fallback when absent.
int32_t ranged_keyword(c_arg& arg, int32_t slot, int32_t low, int32_t high, int32_t fallback) {
    c_data* v = keyword(arg, slot);
    if (!v || !v->is_defined()) return fallback;
    const int32_t n = to_i4_strict(*v, -(slot + 1));
    if (n < low || n > high) raise_error_arg(E_RANGE, -(slot + 1));
    return n;
}

}  // namespace

// Works in stages: find the directory, turn its fields into an element type and sizes, build the
// palette, decode the strips into a local cell, then hand out the results. tiff_layout must accept
// the sizes before any pixel memory is allocated.
void sf_read_tiff(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_READ_TIFF");
    // The three palette outputs come together or not at all, so 2 or 3 arguments are refused.
    if (arg.n_args != 1 && arg.n_args != 4) raise_error(E_ARGFEW);
    int32_t index = 0;
    c_data* index_kw = keyword(arg, RK_IMAGE_INDEX);
    if (index_kw && index_kw->is_defined()) {
        index = to_i4_strict(*index_kw, -(RK_IMAGE_INDEX + 1));
        if (index < 0) raise_error_arg(E_RANGE, -(RK_IMAGE_INDEX + 1));
    }
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    image_message_buffer[0] = 0;
    tiff_install_handlers();
    s_tiff t;
    t.handle = TIFFOpen(path->text(), "rm");
    if (!t.handle) tiff_fail(STEP_OPEN);
    // The open already loaded directory 0, so index = 2 takes two more reads; running past the
    // last directory raises.
    for (int32_t i = 0; i < index; ++i)
        if (TIFFReadDirectory(t.handle) != 1) tiff_fail(STEP_DIRECTORY);
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bits = 0;
    // SamplesPerPixel and BitsPerSample have the format's defaults (1): writers often leave
    // them out of one-sample files.
    if (!TIFFGetField(t.handle, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.handle, TIFFTAG_IMAGELENGTH, &h) ||
        !TIFFGetFieldDefaulted(t.handle, TIFFTAG_SAMPLESPERPIXEL, &spp) ||
        !TIFFGetFieldDefaulted(t.handle, TIFFTAG_BITSPERSAMPLE, &bits))
        tiff_fail(STEP_NOT_ENOUGH_INFO);
    const uint16_t format = tiff_field_or<uint16_t>(t.handle, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    const uint16_t photometric = tiff_field_or<uint16_t>(t.handle, TIFFTAG_PHOTOMETRIC, 0);
    const uint16_t planar = tiff_field_or<uint16_t>(t.handle, TIFFTAG_PLANARCONFIG, 0);
    // A result of 0 shows that the tag was absent; sf_query_tiff reports 1 in that case.
    const uint16_t orientation = tiff_field_or<uint16_t>(t.handle, TIFFTAG_ORIENTATION, 0);
    const int32_t type = tiff_element_type(format, bits);
    if (type == -1) tiff_fail(STEP_BPS);
    if (type == -2) tiff_fail(STEP_SAMPLE);
    uint8_t palette[3][256] = {};
    int64_t n_palette = 0;
    if (photometric == PHOTOMETRIC_PALETTE) {
        if (bits > 8) tiff_fail(STEP_PALETTE_DEPTH);
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(t.handle, TIFFTAG_COLORMAP, &red, &green, &blue)) tiff_fail(STEP_COLORMAP_MISSING);
        n_palette = int64_t(1) << bits;
        const uint16_t* maps[3] = {red, green, blue};
        // Colour maps are 16-bit, yet maps whose values all lie below 256 are taken as 8-bit and
        // kept; otherwise the high byte is used, 65535 giving 255. The three maps are judged
        // together so that the colours keep their proportions.
        bool small = true;
        for (const uint16_t* m : maps)
            for (int64_t i = 0; i < n_palette; ++i) small = small && m[i] < 256;
        for (int k = 0; k < 3; ++k)
            for (int64_t i = 0; i < n_palette; ++i)
                palette[k][i] = uint8_t(small ? maps[k][i] : maps[k][i] >> 8);
    }
    const s_tiff_layout l = tiff_layout(w, h, spp, bits, planar);
    s_scoped_cell built_owner;
    c_data& built = built_owner.cell;
    if (spp == 1) {
        const int64_t e[2] = {l.width, l.height};
        built.make_array_extents(type, 2, e, true);
    } else {
        const int64_t e[3] = {l.samples, l.width, l.height};
        built.make_array_extents(type, 3, e, true);
    }
    const int64_t element = type_size(type);
    // These describe the data as tiff_unpack sees it: 3 planes of 100 rows are 300 rows of width
    // samples, while contiguous data is 100 rows of 3 * width.
    const int64_t rows = l.height * l.planes;
    const int64_t per_row = l.width * (l.planes == 1 ? l.samples : 1);
    if (l.planes == 1) {
        tiff_read_strips(t.handle, array_data(built), l.total_bytes);
        // The array has a byte per sample, so the packed data fits in its front part and can be
        // widened in place.
        if (l.bits < 8) tiff_unpack(array_data(built), rows, per_row, l.row_bytes, l.bits);
    } else {
        // Separate planes are read whole, then interleaved like a contiguous image.
        std::vector<uint8_t> planes(size_t(l.width * l.height * l.samples * element));
        tiff_read_strips(t.handle, planes.data(), l.total_bytes);
        if (l.bits < 8) tiff_unpack(planes.data(), rows, per_row, l.row_bytes, l.bits);
        const int64_t plane_elements = l.width * l.height;
        uint8_t* out = array_data(built);
        // Sample s of pixel i moves from s * plane_elements + i to i * samples + s: with 3
        // samples, pixel 2 of plane 1 becomes element 7.
        for (int64_t s = 0; s < l.samples; ++s)
            for (int64_t i = 0; i < plane_elements; ++i)
                std::memcpy(out + (i * l.samples + s) * element, planes.data() + (s * plane_elements + i) * element,
                            size_t(element));
    }
    // The outputs change only once the image has been read.
    for (int32_t slot : {int32_t(RK_ORDER), int32_t(RK_ORIENTATION), int32_t(RK_PLANARCONFIG)}) {
        if (!arg.keywords || slot >= arg.n_keywords || !image_output_ok(arg.keywords[slot])) continue;
        image_value(arg.keywords[slot]).set_long(slot == RK_PLANARCONFIG ? planar : orientation);
    }
    if (arg.n_args == 4) {
        for (int k = 0; k < 3; ++k) {
            if (!image_output_ok(arg.args[k + 1])) continue;
            // An image without a palette clears the outputs, so old colours do not survive the
            // call.
            if (n_palette > 0)
                set_byte_vector(image_value(arg.args[k + 1]), n_palette, palette[k]);
            else
                image_value(arg.args[k + 1]).set_null();
        }
    }
    arg.result->move(built);
}

// A bad header, a failed open in libtiff or an unsupported format gives 0 rather than an error;
// the second argument is written only with a result of 1.
void sf_query_tiff(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_TIFF");
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    s_query_extras x;
    {
        c_file file(path->text(), "rb");
        unsigned char head[4];
        if (std::fread(head, 1, 4, file.stream()) != 4 ||
            !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) {
            arg.result->set_long(0);
            return;
        }
        // The byte order mark decides which byte is the high one: II followed by 42, 0 and MM
        // followed by 0, 42 both give version 42.
        x.version = head[0] == 'I' ? head[2] | (head[3] << 8) : (head[2] << 8) | head[3];
    }
    bool ok = false;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0;
    std::string description, document, date;
    try {
        image_message_buffer[0] = 0;
        // Null handlers keep a failed open silent. libtiff's handlers are process-wide, so they
        // are put back right after the open, before the handle is tested.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        s_tiff t;
        t.handle = TIFFOpen(path->text(), "rm");
        tiff_install_handlers();
        if (t.handle) {
            TIFF* f = t.handle;
            w = tiff_field_or<uint32_t>(f, TIFFTAG_IMAGEWIDTH, 0);
            h = tiff_field_or<uint32_t>(f, TIFFTAG_IMAGELENGTH, 0);
            const uint16_t format = tiff_field_or<uint16_t>(f, TIFFTAG_SAMPLEFORMAT, 1);
            spp = tiff_field_or<uint16_t>(f, TIFFTAG_SAMPLESPERPIXEL, 1);
            const uint16_t bits = tiff_field_or<uint16_t>(f, TIFFTAG_BITSPERSAMPLE, 1);
            x.bits_per_sample = bits;
            x.photometric = tiff_field_or<uint16_t>(f, TIFFTAG_PHOTOMETRIC, 0);
            x.orientation = tiff_field_or<uint16_t>(f, TIFFTAG_ORIENTATION, 1);
            x.planar_config = tiff_field_or<uint16_t>(f, TIFFTAG_PLANARCONFIG, 0);
            x.position[0] = tiff_field_or<float>(f, TIFFTAG_XPOSITION, 0.0f);
            x.position[1] = tiff_field_or<float>(f, TIFFTAG_YPOSITION, 0.0f);
            x.resolution[0] = tiff_field_or<float>(f, TIFFTAG_XRESOLUTION, 1.0f);
            x.resolution[1] = tiff_field_or<float>(f, TIFFTAG_YRESOLUTION, 1.0f);
            x.units = tiff_field_or<uint16_t>(f, TIFFTAG_RESOLUTIONUNIT, 2);
            x.tile_size[0] = int32_t(tiff_field_or<uint32_t>(f, TIFFTAG_TILEWIDTH, 1));
            x.tile_size[1] = int32_t(tiff_field_or<uint32_t>(f, TIFFTAG_TILELENGTH, 1));
            // The text belongs to the open handle, which closes at the end of the try block, so it
            // is copied into strings declared outside it.
            const char* text = nullptr;
            if (TIFFGetField(f, TIFFTAG_IMAGEDESCRIPTION, &text) && text) description = text;
            text = nullptr;
            if (TIFFGetField(f, TIFFTAG_DOCUMENTNAME, &text) && text) document = text;
            text = nullptr;
            if (TIFFGetField(f, TIFFTAG_DATETIME, &text) && text) date = text;
            // Accepts the same format and depth pairs as tiff_element_type, with 1, 2 and 3 for
            // unsigned, signed and floating samples; a change there must be repeated here.
            const bool depth_ok = format == 3 ? (bits == 32 || bits == 64)
                                              : (bits == 1 || bits == 8 || bits == 16 || bits == 32 ||
                                                 (format == 1 && (bits == 2 || bits == 4)));
            if (format >= 1 && format <= 3 && depth_ok) {
                // Called for its checks alone; a c_error about a zero or oversized image ends in
                // the catch as result 0.
                tiff_layout(w, h, spp, bits, uint16_t(x.planar_config));
                ok = true;
            }
        }
    } catch (const c_error&) {
        ok = false;
    }
    if (ok && arg.n_args >= 2) {
        x.description = description.c_str();
        x.document_name = document.c_str();
        x.date_time = date.c_str();
        make_query_info(image_value(arg.args[1]), spp, w, h, 0, 1, IMAGE_TIFF, &x);
    }
    arg.result->set_long(ok ? 1 : 0);
}

// Settles the options and the pixel source before the file is opened, then writes contiguous
// strips or separate scanlines. Pixels come from the second argument or, without it, from RED,
// GREEN and BLUE, which are interleaved first so that both writing loops see one layout.
void sp_write_tiff(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_WRITE_TIFF");
    c_data* image = nullptr;
    if (arg.n_args >= 2) {
        image = &image_value(arg.args[1]);
        check_array(*image, 2);
        check_numeric(*image, 2);
        if (image->dims->n_dims != 2 && image->dims->n_dims != 3) raise_error_arg(E_INVDIM, 2);
    }
    const int32_t chosen = routine_args::exclusive_keyword_slot(arg, {WK_SHORT, WK_LONG, WK_L64, WK_FLOAT, WK_DOUBLE});
    const s_sample_kind& kind = sample_kinds[chosen == WK_SHORT    ? 1
                                             : chosen == WK_LONG   ? 2
                                             : chosen == WK_L64    ? 3
                                             : chosen == WK_FLOAT  ? 4
                                             : chosen == WK_DOUBLE ? 5
                                                                   : 0];
    const int32_t planar_kw = ranged_keyword(arg, WK_PLANARCONFIG, 1, 2, 1);
    const uint16_t compression = compression_codes[ranged_keyword(arg, WK_COMPRESSION, 0, 4, 0)];
    int32_t orientation = 1;
    if (keyword_is_set(keyword(arg, WK_ORIENTATION))) {
        orientation = ranged_keyword(arg, WK_ORIENTATION, 0, 8, 1);
        if (orientation == 0) orientation = 1;
    }
    const int32_t xres = ranged_keyword(arg, WK_XRESOL, 0, 0x7fffffff, 100);
    const int32_t yres = ranged_keyword(arg, WK_YRESOL, 0, 0x7fffffff, 100);

    // The samples in the sample type, pixel interleaved: [samples, width, height].
    int64_t width = 0, height = 0, samples = 1;
    s_scoped_cell planes_cell_owner;
    c_data& planes_cell = planes_cell_owner.cell;
    const int64_t element = type_size(kind.type);
    if (image) {
        const c_dims& d = *image->dims;
        if (d.n_dims == 2) {
            width = d.extent(0), height = d.extent(1);
        } else {
            samples = d.extent(0), width = d.extent(1), height = d.extent(2);
        }
    } else {
        // Three separate colour arrays are accepted only with PLANARCONFIG 2.
        if (planar_kw != 2) raise_error(E_ARGFEW);
        c_data* colors[3] = {keyword(arg, WK_RED), keyword(arg, WK_GREEN), keyword(arg, WK_BLUE)};
        const int32_t slots[3] = {WK_RED, WK_GREEN, WK_BLUE};
        for (int k = 0; k < 3; ++k) {
            if (!colors[k]) raise_error_arg(E_UNDEF, -(slots[k] + 1));
            check_array(*colors[k], -(slots[k] + 1));
            colors[k]->dims->require_ndims(2, -(slots[k] + 1));
            check_numeric(*colors[k], -(slots[k] + 1));
            if (k > 0 && (colors[k]->dims->extent(0) != colors[0]->dims->extent(0) ||
                          colors[k]->dims->extent(1) != colors[0]->dims->extent(1)))
                raise_error_arg(E_INVDIM, -(slots[k] + 1));
        }
        width = colors[0]->dims->extent(0), height = colors[0]->dims->extent(1), samples = 3;
        const int64_t e[3] = {3, width, height};
        planes_cell.make_array_extents(kind.type, 3, e, true);
        // One buffer serves the three planes in turn: a plane is converted there, then its
        // elements are spread to every third position of planes_cell.
        std::vector<uint8_t> plane(size_t(width * height * element));
        for (int k = 0; k < 3; ++k) {
            convert_elements(width * height, colors[k]->type(), array_data(*colors[k]), kind.type, plane.data());
            for (int64_t i = 0; i < width * height; ++i)
                std::memcpy(array_data(planes_cell) + (i * 3 + k) * element, plane.data() + i * element, size_t(element));
        }
        // planes_cell already has the sample type, so raw becomes true below and nothing is
        // converted twice.
        image = &planes_cell;
    }
    // A two-dimensional image has one sample, so it is written contiguous even with PLANARCONFIG
    // 2.
    const bool separate = planar_kw == 2 && image->dims->n_dims == 3;
    const bool raw = image->type() == kind.raw_a || image->type() == kind.raw_b;

    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    image_message_buffer[0] = 0;
    tiff_install_handlers();
    s_tiff t;
    // Mode w truncates an existing file, so the argument checks have to stay above this line.
    t.handle = TIFFOpen(path->text(), "w");
    if (!t.handle) tiff_fail(STEP_OPEN);
    TIFF* f = t.handle;
    // The tags describing the layout have to be set before the first write, when libtiff fixes
    // them.
    TIFFSetField(f, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(f, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(f, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(f, TIFFTAG_SAMPLEFORMAT, kind.format);
    TIFFSetField(f, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(f, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(f, TIFFTAG_ORIENTATION, uint16_t(orientation));
    TIFFSetField(f, TIFFTAG_XRESOLUTION, float(xres));
    TIFFSetField(f, TIFFTAG_YRESOLUTION, float(yres));
    TIFFSetField(f, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(f, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(f, TIFFTAG_IMAGELENGTH, uint32_t(height));
    const uint8_t* source = array_data(*image);
    const int64_t source_element = type_size(image->type());
    s_image_scratch scratch_owner;
    c_byte_buffer& scratch = scratch_owner.buffer;
    {
        if (!separate) {
            const int64_t row_bytes = width * samples * element;
            // Strips are kept near 64000 bytes: row_bytes = 3000 gives 21 + 1 = 22 rows. The added
            // 1 leaves one row when a row exceeds 64000 bytes, and a short image becomes a single
            // strip.
            const int64_t rows_per_strip = height < 64000 / row_bytes + 1 ? height : 64000 / row_bytes + 1;
            TIFFSetField(f, TIFFTAG_ROWSPERSTRIP, uint32_t(rows_per_strip));
            tstrip_t strip = 0;
            for (int64_t y = 0; y < height; y += rows_per_strip, ++strip) {
                const int64_t rows = height - y < rows_per_strip ? height - y : rows_per_strip;
                const int64_t n = rows * width * samples;
                const uint8_t* data = source + y * width * samples * source_element;
                if (!raw) {
                    scratch.reserve(n * element);
                    convert_elements(n, image->type(), data, kind.type, scratch.data);
                    data = scratch.data;
                }
                if (TIFFWriteEncodedStrip(f, strip, const_cast<uint8_t*>(data), tmsize_t(n * element)) <= 0)
                    tiff_fail(STEP_WRITE);
            }
        } else {
            // One row per strip makes every scanline a strip of its own, so the loop can switch
            // planes within a row without returning to a half-encoded strip.
            TIFFSetField(f, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
            scratch.reserve(width * element);
            std::vector<uint8_t> converted(size_t(width * element));
            for (int64_t y = 0; y < height; ++y) {
                for (int64_t s = 0; s < samples; ++s) {
                    for (int64_t x = 0; x < width; ++x) {
                        const uint8_t* v = source + ((y * width + x) * samples + s) * source_element;
                        if (raw)
                            std::memcpy(scratch.data + x * element, v, size_t(element));
                        else
                            convert_elements(1, image->type(), v, kind.type, scratch.data + x * element);
                    }
                    if (TIFFWriteScanline(f, scratch.data, uint32_t(y), uint16_t(s)) < 0) tiff_fail(STEP_WRITE);
                }
            }
        }
    }
    // The TIFFClose in the destructor reports nothing, so pending writes are flushed here, where a
    // failure can still raise.
    if (!TIFFFlush(f)) tiff_fail(STEP_WRITE);
}

}  // namespace tl
