// tl64_gui: the windowed program. All of it is the engine's; the mode says windowed.
#include "session/engine_entry.h"

int main(int argc, char** argv) { return tl::tlmain(argc, argv, nullptr, tl::engine_mode_window); }
