// Images and pixmaps that Qt could not make (the memory was refused, or the size is beyond what
// Qt can address) end in the out-of-memory error with the bytes asked for, never in a null
// image that painters, scan lines and copies would then use.
#pragma once

#include <QImage>
#include <QPixmap>

#include <cstdint>

namespace tl {

// The bytes of an image of width x height pixels of the given depth, rows padded to 32 bits as
// Qt pads them; the largest 64-bit count when it is larger.
int64_t qt_image_bytes(int64_t width, int64_t height, int32_t bits_per_pixel);

// Whether those bytes fit in the machine's memory and swap together; no request beyond them can
// be met, so none is tried.
bool within_machine_memory(int64_t width, int64_t height, int32_t bits_per_pixel);
// E_OOM with those bytes, without trying, when they do not.
void refuse_beyond_memory(int64_t width, int64_t height, int32_t bits_per_pixel);

// E_OOM with those bytes when an image of at least one pixel was asked for and none was made.
void require_image(const QImage& image, int64_t width, int64_t height, int32_t bits_per_pixel);
void require_pixmap(const QPixmap& pixmap, int64_t width, int64_t height);
// E_OOM for a painter that could not start on its image or pixmap of the given bytes.
void require_painter(const QPainter& painter, int64_t bytes);

}  // namespace tl
