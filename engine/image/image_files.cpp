/*
 * Supplies the common ground of the image routines: choosing a format from a name, turning
 * failures into the format's error, building the query structure, viewing pixels as bytes and
 * calling one routine from another. The tables here are indexed by image_format or image_step, so
 * their order is part of the contract. Library messages pass through one global buffer, which
 * holds a single message at a time.
 */
#include "image/image_files.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "graphics/color_table.h"
#include "io/anonymous_struct.h"
#include "session/session.h"

#include <trio.h>
#include <tiffio.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace tl {

char image_message_buffer[image_message_capacity] = {};

namespace {

// Expanded from the same list as the image_step enum, so a step's value is also the index of its
// text.
constexpr const char* step_texts[] = {
#define TL_IMAGE_STEP(id, text) text,
#include "image/image_steps.def"
#undef TL_IMAGE_STEP
};

struct s_extension {
    const char* text;
    int32_t format;
};
// Extensions must match exactly and in upper case. BMP has no entry because the lookup falls back
// to it.
constexpr s_extension extension_map[] = {
    {"GIF", IMAGE_GIF}, {"JPG", IMAGE_JPEG}, {"JPEG", IMAGE_JPEG}, {"PNG", IMAGE_PNG},
    {"TIF", IMAGE_TIFF}, {"TIFF", IMAGE_TIFF},
};

constexpr int32_t format_errors[image_format_count] = {E_INTERN, E_GIF, E_JPEG, E_PNG, E_TIFF};

}  // namespace

int32_t image_format_of_extension(const char* upper_extension) {
    for (const s_extension& e : extension_map)
        if (std::strcmp(e.text, upper_extension) == 0) return e.format;
    return IMAGE_BMP;
}

int32_t image_format_of_name(const char* upper_name) {
    for (int32_t f = 0; f < image_format_count; ++f)
        if (std::strcmp(image_format_names[f], upper_name) == 0) return f;
    return -1;
}

int32_t image_start_format(const char* name) {
    const char* slash = std::strrchr(name, '/');
    // Searching from the last slash keeps a dot in a directory name from counting:
    // "/data.v2/picture" has no extension and gives BMP, while "a.tar.png" gives PNG.
    const char* dot = std::strrchr(slash ? slash : name, '.');
    if (!dot || dot[1] == 0) return IMAGE_BMP;
    std::string extension(dot + 1);
    for (char& c : extension) c = char(char_to_upper(static_cast<unsigned char>(c)));
    return image_format_of_extension(extension.c_str());
}

const char* image_step_text(int32_t step) { return step_texts[step]; }

void raise_image_step(int32_t format, int32_t step) { raise_image_text(format, step_texts[step]); }

void raise_image_text(int32_t format, const char* text) { raise_error_text(format_errors[format], text); }

void tiff_message_handler(const char*, const char* format, va_list arguments) {
    // The write is bounded by the buffer, so a long message is cut; each new message replaces the
    // previous one.
    trio_vsnprintf(image_message_buffer, image_message_capacity, format, arguments);
}

void tiff_install_handlers() {
    // libtiff keeps these handlers globally, so they apply to all its users in the process, not
    // just to the next file.
    TIFFSetErrorHandler(tiff_message_handler);
    TIFFSetWarningHandler(nullptr);
}

void make_query_info(c_data& info, int32_t channels, int64_t width, int64_t height, int32_t has_palette,
                     int32_t pixel_type, int32_t format, const s_query_extras* extras) {
    const s_query_extras none{};
    const s_query_extras& x = extras ? *extras : none;
    // A deque keeps its elements in place when it grows. tags holds pointers to the cells, and a
    // growing vector would leave them dangling.
    std::deque<s_scoped_cell> cells;
    std::vector<std::pair<const char*, c_data*>> tags;
    auto cell = [&](const char* name) -> c_data& {
        cells.emplace_back();
        tags.emplace_back(name, &cells.back().cell);
        return cells.back().cell;
    };
    auto longs = [&](const char* name, std::initializer_list<int32_t> v) {
        c_data& c = cell(name);
        c.make_vector(LONG, int64_t(v.size()), false);
        std::memcpy(c.value.block.data, v.begin(), v.size() * sizeof(int32_t));
    };
    auto floats = [&](const char* name, const float* v) {
        c_data& c = cell(name);
        c.make_vector(FLOAT, 2, false);
        std::memcpy(c.value.block.data, v, 2 * sizeof(float));
    };
    // The order of these calls fixes the tag indexes. sf_query_image reads the first six by number
    // and expects TYPE at 6, or at 7 for PNG, so new tags belong after TYPE.
    cell("CHANNELS").set_long(channels);
    longs("DIMENSIONS", {int32_t(width), int32_t(height)});
    cell("HAS_PALETTE").set_int(int16_t(has_palette));
    cell("IMAGE_INDEX").set_long(0);
    cell("NUM_IMAGES").set_long(1);
    cell("PIXEL_TYPE").set_int(int16_t(pixel_type));
    if (format == IMAGE_PNG) set_byte_vector(cell("SBIT_VALUES"), 5, x.sbit);
    const int32_t named = format >= 1 && format <= 4 ? format : IMAGE_BMP;
    cell("TYPE").set_string_cstr(image_format_names[named]);
    if (format == IMAGE_TIFF) {
        cell("BITS_PER_SAMPLE").set_long(x.bits_per_sample);
        cell("ORIENTATION").set_long(x.orientation);
        cell("PLANAR_CONFIG").set_long(x.planar_config);
        cell("PHOTOMETRIC").set_long(x.photometric);
        floats("POSITION", x.position);
        floats("RESOLUTION", x.resolution);
        cell("UNITS").set_long(x.units);
        longs("TILE_SIZE", {x.tile_size[0], x.tile_size[1]});
        cell("DESCRIPTION").set_string_cstr(x.description);
        cell("DOCUMENT_NAME").set_string_cstr(x.document_name);
        cell("DATE_TIME").set_string_cstr(x.date_time);
        cell("VERSION").set_long(x.version);
    }
    set_anonymous_struct(info, tags);
}

const uint8_t* image_bytes(c_data& image, c_byte_buffer& scratch) {
    return image_bytes_n(image, image.n_elements(), scratch);
}

const uint8_t* image_bytes_n(c_data& image, int64_t n, c_byte_buffer& scratch) {
    const int32_t t = image.type();
    // For byte types the pointer leads into the image itself and scratch is untouched. Otherwise
    // it leads into scratch and is good only until that buffer is reused or released.
    if (t == BYTE || t == SBYTE) return array_data(image);
    scratch.reserve(n);
    convert_elements(n, t, array_data(image), BYTE, scratch.data);
    return scratch.data;
}

void image_current_colors(c_arg& arg, uint8_t* red, uint8_t* green, uint8_t* blue) {
    c_session* session = arg.session ? arg.session : global_session;
    // With no current device the default one is selected first, so the call can change the
    // session's state. Each output must have room for 256 bytes.
    if (session && !session->current_device) session->device_select(nullptr);
    color_table_get(static_cast<c_device*>(session ? session->current_device : nullptr), 0, 256, red, green, blue);
}

void call_image_routine(c_arg& caller, image_routine routine, std::initializer_list<c_data*> positional,
                        c_data** keywords, int32_t n_keywords, c_data* result) {
    // Room for eight positional values; longer lists must use the overload below, which takes the
    // caller's own array.
    c_data* args[8] = {};
    int32_t n = 0;
    for (c_data* p : positional) args[n++] = p;
    call_image_routine(caller, routine, n, args, keywords, n_keywords, result);
}

void call_image_routine(c_arg& caller, image_routine routine, int32_t n_positional, c_data** positional,
                        c_data** keywords, int32_t n_keywords, c_data* result) {
    c_arg frame;
    frame.init();
    frame.n_args = n_positional;
    frame.args = positional;
    // The count is forced to 0 without a keyword array, so the called routine sees no slots to
    // read.
    frame.n_keywords = keywords ? n_keywords : 0;
    frame.keywords = keywords;
    frame.result = result;
    frame.heap = caller.heap;
    frame.session = caller.session;
    frame.machine = caller.machine;
    // No calling instruction: argument positions of this frame are not the caller's.
    frame.routine = caller.routine;
    // Errors are not caught here. The format trial in sf_query_image and the -1 result of
    // sf_read_image depend on their passing through.
    routine(frame);
}

}  // namespace tl
