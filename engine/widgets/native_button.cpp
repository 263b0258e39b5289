/*
 * Shows a picture on a push button through a centred label, choosing the decoding by the shape of
 * the value: a string names a file, two dimensions are a packed bitmap and three are colour
 * planes. Each branch builds a pixmap that the common end hands to the label.
 */
#include "widgets/native_button.h"

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "widgets/widget_button.h"

#include <QBitmap>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace tl {

// Stretches on both sides of the label, in a column inside a row, keep it centred as the button
// grows. The button owns the label and, after setLayout, the layouts.
c_native_button_image::c_native_button_image(c_widget_button* w, QWidget* parent)
    : QPushButton(parent), widget(w), label(new QLabel(this)) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    column->addWidget(label);
    column->addStretch();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addLayout(column);
    row->addStretch();
    setLayout(row);
}

void c_native_button_image::set_image(const c_data& value) {
    QPixmap pixmap;
    if (value.is_scalar() && value.type() == STRING) {
        const c_string<32>* name = value.string_object();
        const QImage image(QString::fromUtf8(name->text(), qsizetype(name->length())));
        pixmap = QPixmap(image.size());
        // An unreadable file gives a null image; no painter is opened, and the label receives an
        // empty pixmap.
        if (!image.isNull()) {
            QPainter painter(&pixmap);
            painter.drawImage(0, 0, image);
        }
        if (widget) {
            widget->image_width = image.width();
            widget->image_height = image.height();
        }
    } else if (value.is_array() && value.dims && value.dims->n_dims == 2) {
        // The first extent counts bytes of 8 pixels, lowest bit leftmost: a 2 by 16 array gives 16
        // by 16 pixels.
        const int32_t w = int32_t(value.dims->extent(0)), h = int32_t(value.dims->extent(1));
        pixmap = QBitmap::fromData(QSize(8 * w, h), static_cast<const uchar*>(value.address()), QImage::Format_MonoLSB);
    } else if (value.is_array() && value.dims && value.dims->n_dims == 3) {
        const int64_t w = value.dims->extent(0), h = value.dims->extent(1);
        const auto* bytes = static_cast<const uint8_t*>(value.address());
        QImage image(int(w), int(h), QImage::Format_RGB888);
        // The array's first row is the bottom of the picture.
        for (int64_t row = 0; row < h; ++row) {
            uchar* line = image.scanLine(int(row));
            // Colours lie in separate planes. With w = 4 and h = 3, green of x = 1 in row 0 is
            // byte 1 + 2 * 4 + 1 * 12 = 21.
            const int64_t source = h - 1 - row;
            for (int64_t x = 0; x < w; ++x)
                for (int64_t k = 0; k < 3; ++k) line[3 * x + k] = bytes[x + source * w + k * w * h];
        }
        pixmap = QPixmap(image.size());
        QPainter painter(&pixmap);
        painter.drawImage(0, 0, image);
    } else {
        // Other values leave the present picture in place.
        return;
    }
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
}

}  // namespace tl
