// The image-file routines: readers, writers and queries of BMP, GIF, JPEG, PNG and TIFF files
// and the format-independent QUERY_IMAGE, READ_IMAGE and WRITE_IMAGE.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_query_image[];
extern const char* const kw_read_bmp[];
extern const char* const kw_read_image[];
extern const char* const kw_read_png[];
extern const char* const kw_read_tiff[];
extern const char* const kw_read_jpeg[];
extern const char* const kw_write_bmp[];
extern const char* const kw_write_gif[];
extern const char* const kw_write_image[];
extern const char* const kw_write_jpeg[];
extern const char* const kw_write_png[];
extern const char* const kw_write_tiff[];

void sf_query_bmp(c_arg& arg);
void sf_query_gif(c_arg& arg);
void sf_query_image(c_arg& arg);
void sf_query_jpeg(c_arg& arg);
void sf_query_png(c_arg& arg);
void sf_query_tiff(c_arg& arg);
void sf_read_bmp(c_arg& arg);
void sf_read_image(c_arg& arg);
void sf_read_png(c_arg& arg);
void sf_read_tiff(c_arg& arg);
void sp_read_gif(c_arg& arg);
void sp_read_jpeg(c_arg& arg);
void sp_read_png(c_arg& arg);
void sp_write_bmp(c_arg& arg);
void sp_write_gif(c_arg& arg);
void sp_write_image(c_arg& arg);
void sp_write_jpeg(c_arg& arg);
void sp_write_png(c_arg& arg);
void sp_write_tiff(c_arg& arg);

}  // namespace tl
