// The keyword lists of the image-file routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "image/image_routines.h"

namespace tl {

// Holds the keyword names that the image readers, writers and QUERY_IMAGE accept, as
// null-terminated arrays. A name's place in its list is its slot number: the routines fetch a
// keyword by that index, so the enums in jpeg_files.cpp and png_files.cpp have to follow these
// orders. The lists are alphabetical, so adding a name shifts the slots of the names after it.
const char* const kw_read_bmp[] = {"rgb", nullptr};
const char* const kw_write_bmp[] = {"rgb", nullptr};
const char* const kw_write_gif[] = {"close", "delay_time", "multiple", "repeat_count", nullptr};
const char* const kw_query_image[] = {"channels", "dimensions", "has_palette", "image_index", "num_images",
                                      "pixel_type", "supported_read", "supported_write", "type", nullptr};
const char* const kw_read_image[] = {"buffer", "channels", "colors", "dither", "grayscale", "image_index",
                                     "interleave", "order", "orientation", "rgb", "true", "two_pass_quantize",
                                     "unit", nullptr};
const char* const kw_write_image[] = {"append", "compression", "order", "orientation", "quality", "rgb", "true",
                                      "unit", "xresol", "yresol", nullptr};
// Slots 0 (buffer) to 7 (unit) are RK_BUFFER to RK_UNIT in jpeg_files.cpp.
const char* const kw_read_jpeg[] = {"buffer", "colors", "dither", "grayscale", "order", "true",
                                    "two_pass_quantize", "unit", nullptr};
const char* const kw_write_jpeg[] = {"order", "progressive", "quality", "true", "unit", nullptr};
const char* const kw_read_png[] = {"order", nullptr};
// verbose takes slot 3, which is why KW_XRES and KW_YRES are 4 and 5.
const char* const kw_write_png[] = {"buffer", "order", "transparent", "verbose", "xresolution", "yresolution",
                                    nullptr};
const char* const kw_read_tiff[] = {"channels", "image_index", "interleave", "order", "orientation",
                                    "planarconfig", nullptr};
const char* const kw_write_tiff[] = {"blue", "compression", "double", "float", "green", "l64", "long",
                                     "orientation", "planarconfig", "red", "short", "xresol", "yresol", nullptr};

}  // namespace tl
