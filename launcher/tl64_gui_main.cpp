// tl64_gui: the windowed program. The engine runs in window mode on the console window.
#include "gui_console.h"
#include "toplevel/engine_entry.h"

int main(int argc, char** argv) {
    tl::install_window_console();
    return tl::tlmain(argc, argv, nullptr, tl::engine_mode_window);
}
