/*
 * Turns a delay in seconds into a single-shot Qt timer of whole milliseconds.
 */
#include "widgets/widget_timer.h"

#include "widgets/widget.h"

#include <QTimer>

#include <cmath>

namespace tl {

void widget_start_timer(c_widget& w, double seconds) {
    if (std::isnan(seconds) || seconds < 0) return;
    if (seconds == 0) seconds = 0.0015;
    const double ms = std::trunc(seconds * 1000.0);
    // Clamped before the cast, as converting an out-of-range double to int is undefined. 0.0015 s
    // becomes 1 ms.
    QTimer::singleShot(ms > 2147483647.0 ? 2147483647 : int(ms), &w, &c_widget::timer_slot);
}

}  // namespace tl
