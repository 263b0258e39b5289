// What the image-file routines share: the format table and extension map, the query structure
// and its builder, the shared message buffer and the library message handlers, the step texts
// of failures, BYTE views of images, the current colour table and calls from one image routine
// to another.
#pragma once

#include "core/byte_buffer.h"
#include "exec/arg_frame.h"

#include <cstdarg>
#include <cstdint>
#include <initializer_list>

namespace tl {

class c_data;

// Formats in the order QUERY_IMAGE tries them.
enum image_format : int32_t { IMAGE_BMP = 0, IMAGE_GIF = 1, IMAGE_JPEG = 2, IMAGE_PNG = 3, IMAGE_TIFF = 4 };
inline constexpr int32_t image_format_count = 5;
inline constexpr const char* image_format_names[image_format_count] = {"BMP", "GIF", "JPEG", "PNG", "TIFF"};

// The format an upper-case extension suggests; BMP for anything unknown.
int32_t image_format_of_extension(const char* upper_extension);
// Where QUERY_IMAGE starts: the format of the text after the last "." past the last "/"
// (case ignored), BMP without one.
int32_t image_start_format(const char* name);
// The format of an upper-case format name, -1 for none.
int32_t image_format_of_name(const char* upper_name);

enum image_step : int32_t {
#define TL_IMAGE_STEP(id, text) id,
#include "image/image_steps.def"
#undef TL_IMAGE_STEP
};
const char* image_step_text(int32_t step);
// The format's error (E_BMP's stand-in E_INTERN, E_GIF, E_JPEG, E_PNG, E_TIFF) with the step's text.
[[noreturn]] void raise_image_step(int32_t format, int32_t step);
// The same with a library's own text.
[[noreturn]] void raise_image_text(int32_t format, const char* text);

// The latest JPEG or TIFF library message.
inline constexpr int32_t image_message_capacity = 256;
extern char image_message_buffer[image_message_capacity];

// libtiff's error handler: the message into the shared buffer, nothing printed.
void tiff_message_handler(const char* module, const char* format, va_list arguments);
// Error handler installed, warnings off.
void tiff_install_handlers();

// Values a query function fills beyond the shared tags.
struct s_query_extras {
    uint8_t sbit[5] = {};  // PNG
    int32_t bits_per_sample = 0, orientation = 0, planar_config = 0, photometric = 0;
    float position[2] = {}, resolution[2] = {};
    int32_t units = 0;
    int32_t tile_size[2] = {};
    const char* description = "";
    const char* document_name = "";
    const char* date_time = "";
    int32_t version = 0;
};

// info becomes a new anonymous structure of the query tags of the format (SBIT_VALUES for PNG,
// the TIFF tags for TIFF); a format outside 1..4 is named BMP.
void make_query_info(c_data& info, int32_t channels, int64_t width, int64_t height, int32_t has_palette,
                     int32_t pixel_type, int32_t format, const s_query_extras* extras = nullptr);

// Scratch bytes released on every way out.
struct s_image_scratch {
    c_byte_buffer buffer;
    s_image_scratch() = default;
    s_image_scratch(const s_image_scratch&) = delete;
    s_image_scratch& operator=(const s_image_scratch&) = delete;
    ~s_image_scratch() { buffer.release(); }
};

// The image's elements as bytes: BYTE and SBYTE as they lie, other numeric types converted.
const uint8_t* image_bytes(c_data& image, c_byte_buffer& scratch);
// The first n elements of a numeric array as bytes.
const uint8_t* image_bytes_n(c_data& image, int64_t n, c_byte_buffer& scratch);

// Entries 0..255 of the current colour table (the default device selected when none is).
void image_current_colors(c_arg& arg, uint8_t* red, uint8_t* green, uint8_t* blue);

// The cell a value stands for (references followed).
c_data& image_value(c_data* cell);
// A positional argument or keyword written only when a named variable was passed.
bool image_output_ok(const c_data* cell);

// A BYTE vector of n bytes.
void set_byte_vector(c_data& out, int64_t n, const uint8_t* bytes);

using image_routine = void (*)(c_arg&);
// Runs another image routine with a frame of its own: the positional values, its keyword slots
// (null entries stay empty) and the result cell; heap, session and executor from the caller.
void call_image_routine(c_arg& caller, image_routine routine, std::initializer_list<c_data*> positional,
                        c_data** keywords, int32_t n_keywords, c_data* result);
void call_image_routine(c_arg& caller, image_routine routine, int32_t n_positional, c_data** positional,
                        c_data** keywords, int32_t n_keywords, c_data* result);

}  // namespace tl
