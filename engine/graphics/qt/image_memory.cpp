/*
 * Works out the bytes a picture needs and raises E_OOM with that count, either before an
 * allocation (refuse_beyond_memory) or after one that failed (the require functions).
 */
#include "graphics/qt/image_memory.h"

#include "core/error.h"
#include "core/memory.h"

#include <QPainter>

#include <limits>

namespace tl {

int64_t qt_image_bytes(int64_t width, int64_t height, int32_t bits_per_pixel) {
    if (width <= 0 || height <= 0) return 0;
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    int64_t bits = 0, bytes = 0;
    // Leaves room for the + 31 below, so rounding up cannot overflow.
    if (__builtin_mul_overflow(width, int64_t(bits_per_pixel), &bits) || bits > most - 31) return most;
    // Rows are rounded up to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes.
    if (__builtin_mul_overflow((bits + 31) / 32 * 4, height, &bytes)) return most;
    return bytes;
}

bool within_machine_memory(int64_t width, int64_t height, int32_t bits_per_pixel) {
    // The count is never negative, so the cast keeps its value.
    return uint64_t(qt_image_bytes(width, height, bits_per_pixel)) <= machine_memory_bytes();
}

void refuse_beyond_memory(int64_t width, int64_t height, int32_t bits_per_pixel) {
    if (!within_machine_memory(width, height, bits_per_pixel))
        raise_error_number(E_OOM, qt_image_bytes(width, height, bits_per_pixel));
}

void require_image(const QImage& image, int64_t width, int64_t height, int32_t bits_per_pixel) {
    // A size of zero or less gives a null image rightly and passes.
    if (image.isNull() && width > 0 && height > 0)
        raise_error_number(E_OOM, qt_image_bytes(width, height, bits_per_pixel));
}

void require_pixmap(const QPixmap& pixmap, int64_t width, int64_t height) {
    // A pixmap whose pixels were refused still reports its size; it has nothing to paint on.
    if ((pixmap.isNull() || !pixmap.paintEngine()) && width > 0 && height > 0)
        raise_error_number(E_OOM, qt_image_bytes(width, height, 32));
}

void require_painter(const QPainter& painter, int64_t bytes) {
    // QPainter's constructor returns no status; an inactive painter is the sign that it failed.
    if (!painter.isActive()) raise_error_number(E_OOM, bytes);
}

}  // namespace tl
