// tl64: the console program. All of it is the engine's; the mode says console.
#include "toplevel/engine_entry.h"

int main(int argc, char** argv) { return tl::tlmain(argc, argv, nullptr, tl::engine_mode_console); }
