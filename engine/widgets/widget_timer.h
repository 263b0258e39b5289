// WIDGET_CONTROL, TIMER: one single shot per request, received by the widget object, so a
// timer of a widget deleted meanwhile never fires.
#pragma once

namespace tl {

class c_widget;

// Negative or NaN starts nothing; exactly 0 is taken as 0.0015 s.
void widget_start_timer(c_widget& w, double seconds);

}  // namespace tl
