// The process's one Qt application, its screen table and the bounded event pump. Started by
// the first window, widget, dialog, screen query or the windowed console; a session reset
// shuts the table down and a later start reuses the application with a fresh table.
#pragma once

#include "graphics/screen_info.h"

#include <cstdint>

class QEventLoop;

namespace tl {

// Mode 0 starts (once), mode 1 shuts down (the application object stays), others do nothing.
void start_qt_application(int32_t mode);
inline void start_qt_application() { start_qt_application(0); }
int32_t qt_application_started();
// The windowed console starts Qt: no display is a display error there, never the offscreen
// platform.
void set_qt_window_mode();

// The screen table (count records) and the primary screen's index.
const s_screen_info* qt_screen_table(int32_t& count, int32_t& primary);
// The primary record (zeros before a start).
s_screen_info primary_screen();

// Events for at most the given time; a call while another runs does nothing.
void process_gui_events(double seconds);
inline void gui_process_events(double seconds) { process_gui_events(seconds); }
// Waits for events for at most the given time and handles them; does nothing while a pump runs.
void wait_gui_events(double seconds);

// A critical or fatal Qt message since the last check raises E_INTERN now, in engine code.
void raise_pending_qt_message();

// The session's end: mode 1.
void qt_shutdown();

}  // namespace tl
