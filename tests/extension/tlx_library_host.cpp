// Starts the engine the way the launchers do and, inside the live session, opens the extension
// written against libtamrelx (the path given), builds an argument frame as the engine fills one
// for a built-in routine and runs the extension on it. Afterwards the frame's result and the text
// the engine wrote on its output unit are checked.
// Exit status: the number of failed checks.
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "extension/tlx_exports.h"
#include "toplevel/engine_entry.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

tl::s_session_entry engine_entry;
const char* extension_path = nullptr;
int extension_failures = -1;

// An engine cell held by the host.
struct c_cell {
    alignas(tl::tlx_cell_alignment) unsigned char bytes[tl::tlx_cell_size];
    c_cell() { tl::tlx_data_ctor(bytes); }
    ~c_cell() { tl::tlx_data_undef(bytes); }
    c_cell(const c_cell&) = delete;
    c_cell& operator=(const c_cell&) = delete;
    tl::c_data* cell() { return reinterpret_cast<tl::c_data*>(bytes); }
};

using run_fn = int (*)(const void* frame);

int run_extension() {
    void* library = dlopen(extension_path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    auto run = reinterpret_cast<run_fn>(dlsym(library, "tlx_library_run"));
    if (!run) {
        std::fprintf(stderr, "FAIL: no tlx_library_run\n");
        return 1;
    }
    // Positional 3 and "two"; keyword ALPHA given, BETA not; a result cell.
    c_cell first, second, alpha, result;
    const int32_t three = 3;
    const double one_and_half = 1.5;
    tl::tlx_data_set_i4(first.bytes, &three);
    tl::tlx_data_set_string(second.bytes, "two");
    tl::tlx_data_set_f8(alpha.bytes, &one_and_half);
    tl::c_data* positional[] = {first.cell(), second.cell()};
    tl::c_data* keywords[] = {alpha.cell(), nullptr};
    const char* names[] = {tl::global_symbols->intern_cstr("ALPHA"), tl::global_symbols->intern_cstr("BETA")};
    tl::c_arg frame;
    frame.init();
    frame.n_args = 2;
    frame.args = positional;
    frame.n_keywords = 2;
    frame.keywords = keywords;
    frame.keyword_names = names;
    frame.result = result.cell();
    int failures = run(&frame);
    int32_t answer = 0;
    tl::tlx_data_get_i4(result.bytes, &answer);
    const bool result_ok = answer == 99;
    std::fprintf(stderr, "%s: the extension set the frame's result\n", result_ok ? "ok" : "FAIL");
    return failures + (result_ok ? 0 : 1);
}

void run_in_session(const tl::s_startup_options& startup) {
    extension_failures = run_extension();
    engine_entry.run(startup);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tlx_library_host EXTENSION OUTPUT_FILE\n");
        return 2;
    }
    extension_path = argv[1];
    engine_entry = tl::session_entry();
    tl::s_session_entry probing = engine_entry;
    probing.run = run_in_session;
    tl::install_session_entry(probing);

    std::string output_option = std::string("-output=") + argv[2];
    std::string program = argv[0];
    std::string statement = "-e=print, 'session ends'";
    char* engine_args[] = {program.data(), statement.data(), output_option.data(), nullptr};
    tl::tlmain(3, engine_args, nullptr, tl::engine_mode_console);
    if (extension_failures < 0) {
        std::fprintf(stderr, "FAIL: the engine never ran the extension\n");
        return 1;
    }

    std::ifstream file(argv[2]);
    std::stringstream text;
    text << file.rdbuf();
    const std::string expected = "% Compiled routine: TLX_LIBRARY_TWICE\nfrom libtamrelx\nsession ends\n";
    const bool output_ok = text.str().find(expected) != std::string::npos;
    std::fprintf(stderr, "%s: engine output\n", output_ok ? "ok" : "FAIL");
    if (!output_ok) std::fprintf(stderr, "--- got:\n%s---\n", text.str().c_str());
    return extension_failures + (output_ok ? 0 : 1);
}
