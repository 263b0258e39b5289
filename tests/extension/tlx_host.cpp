// Starts the engine the way the launchers do and, while its session lives, hands over to the
// extension library, then lets the session run a statement and end. Afterwards the text the
// engine wrote on its output units is checked.
// Exit status: the number of failed checks.
#include "toplevel/engine_entry.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int tlx_sample_run();

namespace {

tl::s_session_entry engine_entry;
int sample_failures = -1;

void run_sample_in_session(const tl::s_startup_options& startup) {
    sample_failures = tlx_sample_run();
    engine_entry.run(startup);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tlx_host OUTPUT_FILE\n");
        return 2;
    }
    engine_entry = tl::session_entry();
    tl::s_session_entry probing = engine_entry;
    probing.run = run_sample_in_session;
    tl::install_session_entry(probing);

    std::string output_option = std::string("-output=") + argv[1];
    std::string program = argv[0];
    // Not -daemon: a daemon session searches no routine files. The -e text ends the session.
    std::string statement = "-e=print, 'session ends'";
    char* engine_args[] = {program.data(), statement.data(), output_option.data(), nullptr};
    tl::tlmain(3, engine_args, nullptr, tl::engine_mode_console);
    if (sample_failures < 0) {
        std::fprintf(stderr, "FAIL: the engine never ran the extension\n");
        return 1;
    }

    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    const std::string expected =
        "           5from the extension\n% Compiled routine: TLX_PROBE_TWICE\nprinted by tlx_print_nl\nsession ends\n";
    const bool output_ok = text.str().find(expected) != std::string::npos;
    std::fprintf(stderr, "%s: engine output\n", output_ok ? "ok" : "FAIL");
    if (!output_ok) std::fprintf(stderr, "--- got:\n%s---\n", text.str().c_str());
    return sample_failures + (output_ok ? 0 : 1);
}
