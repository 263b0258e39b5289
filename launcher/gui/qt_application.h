// The process's one Qt application and its table of screens, started by whichever front end
// needs Qt first and kept until the process ends.
#pragma once

#include <cstdint>

namespace tl {

struct s_qt_screen {
    int32_t available_width;
    int32_t available_height;
};

// Creates the application once (or adopts one that exists) and records the screens. A display
// that cannot be opened ends the process as a session error: "% Error: can not open display: "
// and the display's name on standard output, status 1.
void start_qt_application();
// The primary screen's record; zeros when no screen is recorded.
s_qt_screen primary_screen();
// Qt events for at most the given milliseconds (0: the pending ones); nothing before the start.
void process_qt_events(int32_t milliseconds);
// Frees the screen table (the session's end).
void qt_shutdown();

}  // namespace tl
