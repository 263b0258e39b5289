// The dispatcher: takes records off the widget event queue and hands each event to the event
// procedures and functions of its widget and the widget's ancestors.
#pragma once

#include <cstdint>

namespace tl {

class c_machine;
struct s_widget_event;

// With a null record a process-wide one is used. Returns the last handler run's result (1 at
// the start); an event that reached the top unconsumed is left in the record as E_SEND.
int32_t dispatch_widget_events(c_machine& m, s_widget_event* record, int32_t no_wait, int32_t mask,
                               int32_t keep_going);
// The console's wait for input: whatever is queued, for every widget, without waiting.
void dispatch_console_widget_events();

}  // namespace tl
