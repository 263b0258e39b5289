// The engine entry tl::tlmain: the launchers' one call into the engine. It prepares the
// process-wide state, reads the options and the environment, then hands over to the session
// through s_session_entry; the banner, -h and -v are served in between.
#pragma once

#include <cstdint>
#include <memory>

#include "core/options.h"
#include "host/host_text.h"

namespace tl {

inline constexpr int engine_mode_console = 0;
inline constexpr int engine_mode_window = 1;

// Names and kinds of the command-line options ("=s" text, "=i" integer, else a flag).
inline constexpr const char* startup_option_list =
    "e=s,h,v,cache=i,ncpu=i,print,help,daemon,fg,no-history,host=s,port=s,logfile=s,output=s,VUV_STARTUP=s,";

// What the command line and the environment asked for.
struct s_startup_options {
    int32_t mode = engine_mode_console;
    std::unique_ptr<c_options> options;  // every option; COMMAND_LINE_ARGS reads extra_arguments()
    c_host_text executable;              // absolute path of the running program
    c_host_text install_dir;             // TL_DIR
    c_host_text startup_text;            // "@<TL_DIR>/lib/system_functions.pro\n" [+ "@<start-up file>\n"]
    c_host_text batch_text;              // "@<word>\n" for each positional word
    c_host_text e_text;                  // -e
    c_host_text output_file;             // -output: units -2 and -1 write there
    bool daemon = false;                 // nothing is run, no banner
    bool help = false;                   // -h or -help
    bool host_info = false;              // -v
};

// The session side of the start. Each entry may be null; tlmain then does what is said here.
struct s_session_entry {
    // Makes the session (executive-command table, $NULL$, $MAIN$, units, interactive input,
    // heap, executor, compiler, session_init). Its failures are session errors, which it
    // reports itself and ends the process with status 1 (see fail_session_start). It may take
    // over startup.options: tlmain does not read it afterwards.
    // Null: nothing is made; in window mode the interactive input's check still runs.
    void (*create)(s_startup_options& startup);
    // One line on unit -2 or -1; a null text writes a line end. Null: standard error for -2,
    // standard output for -1.
    void (*write_line)(int32_t lun, const char* text);
    // session_run, then session_destroy (also when something escapes the run). Null: nothing.
    void (*run)(const s_startup_options& startup);
    // Ends the process (-h), never returning. Null: both console streams flushed, then exit.
    void (*exit_process)(int32_t status);
};

// The entry tlmain uses; the session installs its own before the launcher calls tlmain (for
// example from a static initialiser of the library).
void install_session_entry(const s_session_entry& entry);
const s_session_entry& session_entry();

// The exported entry. argv[0] is the program path; envp is not read; mode 1 windowed, 0
// console. Returns 0, or 1 after a start-up failure written to ~/.tl_error.
int tlmain(int argc, char** argv, char** envp, int mode);

// ---- the steps, usable on their own ----

// 0 when the build checks pass, else the number of the (last) failed check.
int32_t build_check_number();
// Options (TL_OPTIONS words first), host limits, VUV_TMPDIR, installation directory and the
// start-up texts. Raises the start-up failures (E_NOOPT, E_INTERN ...).
void read_startup_options(int argc, char** argv, int mode, s_startup_options& out);
// The installation directory of a program at exe: the parent of the "bin" directory holding
// it. E_INTERN "TL executable not found" for an empty path, "TL_DIR not set" otherwise.
c_host_text install_dir_from_executable(const char* exe);

// The texts; each line goes through write(lun, text), a null text being a line end.
using startup_line_writer = void (*)(int32_t lun, const char* text);
void write_banner(int mode, startup_line_writer write);
void write_help(startup_line_writer write);
void write_host_info(startup_line_writer write);

// "% Error: " and the message into <home>/.tl_error and onto standard error.
void report_startup_failure(const char* message);
// A session error before unit -2 exists: "% Error: " and the message on standard output,
// then the process ends with status 1.
[[noreturn]] void fail_session_start(const char* message);

}  // namespace tl
