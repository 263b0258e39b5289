// The widget routines' bodies, reached from the engine through the Qt side's entry table.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

void widget_routine(int32_t routine, c_arg& arg);
void sf_widget_event_body(c_arg& arg);
void sp_widget_control_body(c_arg& arg);

}  // namespace tl
