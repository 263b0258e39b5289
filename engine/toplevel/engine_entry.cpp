/*
 * Starts the engine, hands control to the installed session entry and cleans up after it. tlmain
 * prepares the descriptors, tables and global symbols, then read_startup_options turns the
 * environment and command line into the s_startup_options that the entry's create and run receive.
 * Hooks the entry leaves null are skipped or replaced by the standard writer and exit here. Errors
 * that reach tlmain are reported and give status 1, while fail_session_start ends the process on
 * the spot.
 */
#include "toplevel/engine_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/char_tables.h"
#include "core/error.h"
#include "core/string_list.h"
#include "core/symbol_table.h"
#include "core/text_split.h"
#include "core/type_table.h"
#include "host/file_pattern.h"
#include "host/host_detect.h"
#include "host/host_env.h"
#include "host/host_files.h"
#include "host/host_time.h"
#include "host/install_layout.h"
#include "io/console_port.h"
#include "session/session.h"
#include "toplevel/console_history.h"
#include "toplevel/input_sources.h"

namespace tl {

namespace {

constexpr uint32_t symbol_table_buckets = 65536;
constexpr int32_t startup_glob_flags = 0x8000 | GLOB_TILDE;

// Build checks, in order; a later failure overwrites the number of an earlier one.
struct s_build_check {
    bool (*passes)();
    int32_t number;
};
constexpr s_build_check build_checks[] = {
    {[] { return type_table[INT].alignment == 2; }, 112},
    {[] { return type_table[LONG].alignment == 4; }, 113},
    {[] { return type_table[FLOAT].alignment == 4; }, 115},
    {[] { return read_tsc() != 0; }, 17},
};

constexpr const char* banner_product_line =
    "Tamrel Language 0.79.53 (linux amd64 m64), an interpreter for the VUV array language";
constexpr const char* banner_information_line = "Tamrel comes with ABSOLUTELY NO WARRANTY.";
constexpr const char* banner_routines_line = "Type 'help, /lib' for system routines info.";
constexpr const char* banner_window_lines[] = {
    "You can use Visual Studio Code instead of this GUI.",
    "You can change this font by 'tl_control, gui_font=dialog_pickfont()'",
};
constexpr const char* help_lines[] = {
    " -h:          this help",
    " -v:          show host info",
    " -cache=N:    sets L1 data cache size to N KByte",
    " -ncpu=N:     sets # of CPU's to N",
};

// Stands in when the entry has no write_line. Unit -2 goes to standard error and other units to
// standard output, so the banner stays out of redirected output while help and host information
// land in it. A null text writes just the line end.
void standard_write_line(int32_t lun, const char* text) {
    std::FILE* stream = lun == -2 ? stderr : stdout;
    console_order(stream);
    if (text) std::fputs(text, stream);
    std::fputc('\n', stream);
}

[[noreturn]] void standard_exit(int32_t status) {
    console_flush_all();
    std::exit(status);
}

// Without a session, window mode still refuses to start where there is no windowed console.
void check_interactive_input(const s_startup_options& startup) {
    if (startup.mode == engine_mode_console) return;
    try {
        // The object is built only to see whether its constructor throws. The error becomes a
        // message through fail_session_start, which doesn't return, so tlmain continues only when
        // the probe succeeded.
        c_input_user probe(uint32_t(startup.mode));
    } catch (const c_error& e) {
        fail_session_start(error_message_text(e, nullptr));
    }
}

// All hooks are null until install_session_entry copies an entry in, so each one is tested before
// it is called.
s_session_entry installed_entry{};

// Adds a separator only where dir doesn't already end in one. An empty dir counts as the root:
// joined("", "bin") gives "/bin".
std::string joined(std::string_view dir, std::string_view rest) {
    std::string path(dir);
    if (path.empty() || path.back() != '/') path += '/';
    path += rest;
    return path;
}

std::string option_text(const c_options& options, const char* name) {
    const char* text = options.string_option(name);
    return std::string(text, text_length(text));
}

// A list of texts released on every way out.
struct s_word_list {
    c_string_list list{};
    s_word_list() { list.init(); }
    ~s_word_list() { list.release(); }
    s_word_list(const s_word_list&) = delete;
    s_word_list& operator=(const s_word_list&) = delete;
};

// Without a match the pattern itself is returned, so a missing startup file is still named in the
// startup text instead of being dropped silently. The glob results are freed on both ways out,
// after the match has been copied into the string.
std::string first_glob_match(const std::string& pattern) {
    s_glob found{};
    std::string result = pattern;
    try {
        file_glob(found, pattern.c_str(), startup_glob_flags);
        if (found.path_count > 0) result = found.results.at(0);
    } catch (...) {
        glob_free(found);
        throw;
    }
    glob_free(found);
    return result;
}

void write_number_line(startup_line_writer write, const char* label, int64_t value, const char* unit) {
    std::string line(label);
    line += std::to_string(value);
    line += unit;
    write(-1, line.c_str());
}

// Started from the installation's bin directory, the session works in the home directory.
void leave_install_bin_dir(const s_startup_options& startup) {
    try {
        c_host_text cwd = current_dir();
        c_host_text home = home_dir();
        // The directories are compared as text, so a working directory spelled differently from
        // the prefix doesn't count as the bin directory. With no home directory known, nothing
        // changes.
        const std::string bin = joined(install_prefix(startup.install_dir.view()), "bin");
        if (!home.empty() && cwd.view() == bin) change_dir(home.c_str());
    } catch (const c_error&) {
        // the working directory stays
    }
}

// A standard descriptor the caller closed (tl64 <&-) is opened on /dev/null: otherwise the next
// pipe or file opened takes its number and is read as standard input (EOF(0), READ) or written
// with the output and the error reports.
void open_closed_standard_descriptors() {
    // Goes upward because open returns the lowest free number: with 0 and 1 closed, the first open
    // yields 0 and the next 1, and no dup2 is needed. If the number differs, dup2 moves it into
    // place and the extra descriptor is closed. Should open fail, the descriptor stays closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

void install_session_entry(const s_session_entry& entry) { installed_entry = entry; }
const s_session_entry& session_entry() { return installed_entry; }

// Returns 0 when every check passes, else the number of the last one that failed: if the INT and
// FLOAT checks both fail, the result is 115.
int32_t build_check_number() {
    int32_t number = 0;
    for (const s_build_check& check : build_checks)
        if (!check.passes()) number = check.number;
    return number;
}

// Takes the installation to be the parent of the bin directory that holds the executable:
// /opt/x/bin/prog gives /opt/x. A program outside a directory named bin raises an error, and then
// TL_DIR has to name the place.
c_host_text install_dir_from_executable(const char* exe) {
    if (!exe || !*exe) raise_error_text(E_INTERN, "TL executable not found");
    c_host_text bin = path_dirname(exe);
    c_host_text bin_name = path_basename(bin.c_str());
    if (!(bin_name == "bin")) raise_error_text(E_INTERN, "TL_DIR not set");
    c_host_text dir = path_dirname(bin.c_str());
    if (dir.empty()) raise_error_text(E_INTERN, "TL_DIR not set");
    return normalise_path(dir.c_str());
}

// Fills out in dependency order: host facts before the options that adjust them, the option object
// before anything that reads it, and the installation directory before the startup text that
// contains its path. Invalid combinations raise errors, which tlmain reports.
void read_startup_options(int argc, char** argv, int mode, s_startup_options& out) {
    out.mode = mode;
    host_detect();
    s_host_info& host = *host_info();
    host.argv = argv;
    host.argc = argc;

    // TL_OPTIONS first, so the command line overrides it.
    {
        s_word_list env_words;
        c_host_text env_options = get_env("TL_OPTIONS");
        if (!env_options.empty()) split_string(env_options.c_str(), env_words.list, " \t\f");
        std::vector<const char*> words;
        for (uint32_t i = 0; i < env_words.list.count; ++i) words.push_back(env_words.list.at(i));
        // Starts at 1 to leave out the program's own name.
        for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
        out.options = std::make_unique<c_options>(startup_option_list, uint32_t(words.size()), words.data());
    }
    const c_options& options = *out.options;

    out.e_text = c_host_text(std::string_view(option_text(options, "e")));
    out.daemon = options.int_option("daemon") != 0;
    if (options.int_option("no-history") != 0) history_enabled = 0;
    // A daemon run is accepted only in console mode.
    if (out.daemon && mode != engine_mode_console) raise_error(E_INTERN);

    host.features_in_use = host.features;
    host_limit_processors(options.int_option("ncpu"));
    host_set_l1_cache(options.int_option("cache"));
    start_clock(&host);

    // Everything that runs later sees VUV_TMPDIR with its final separator.
    if (const char* tmp = raw_getenv("VUV_TMPDIR"); tmp && *tmp && tmp[std::strlen(tmp) - 1] != '/') {
        std::string assignment = std::string("VUV_TMPDIR=") + tmp + "/";
        put_env(assignment.c_str());
    }

    // TL_DIR names the installation directory or the prefix of an installed tree.
    const c_host_text given_dir = get_env("TL_DIR");
    // Looked up even when TL_DIR is given, because the path is also kept in the options. Only
    // without TL_DIR must the executable lie in a bin directory.
    out.executable = executable_path();
    if (out.executable.empty()) raise_error_text(E_INTERN, "TL executable not found");
    if (!given_dir.empty())
        out.install_dir = install_dir_of_prefix(given_dir.c_str());
    else
        out.install_dir = install_dir_of_prefix(install_dir_from_executable(out.executable.c_str()).c_str());

    // The first non-empty source wins: the option, then TL_STARTUP, then VUV_STARTUP. The startup
    // text has one "@file" line per file, with the library's system functions ahead of the user's
    // file, so that file comes after their definitions.
    std::string startup_file = option_text(options, "VUV_STARTUP");
    if (startup_file.empty()) startup_file = std::string(get_env("TL_STARTUP").view());
    if (startup_file.empty()) startup_file = std::string(get_env("VUV_STARTUP").view());
    std::string startup_text = "@" + joined(out.install_dir.view(), "lib/system_functions.pro") + "\n";
    if (!startup_file.empty()) startup_text += "@" + first_glob_match(startup_file) + "\n";
    out.startup_text = c_host_text(std::string_view(startup_text));

    // Each positional word becomes a line of its own: the words a and b give "@a\n@b\n". Without
    // any, the text stays empty, which the check against -e below relies on.
    std::string batch_text;
    {
        s_word_list positional;
        const c_string<32>& words = options.words();
        split_string(words.text(), words.length(), positional.list, " \t");
        for (uint32_t i = 0; i < positional.list.count; ++i) {
            const char* word = positional.list.at(i);
            batch_text += "@";
            batch_text.append(word, text_length(word));
            batch_text += "\n";
        }
    }
    out.batch_text = c_host_text(std::string_view(batch_text));
    if (!out.e_text.empty() && !out.batch_text.empty()) raise_error_text(E_INTERN, "batch file with -e");

    out.output_file = c_host_text(std::string_view(option_text(options, "output")));
    out.help = options.int_option("h") != 0 || options.int_option("help") != 0;
    out.host_info = options.int_option("v") != 0;
}

void write_banner(int mode, startup_line_writer write) {
    write(-2, nullptr);
    write(-2, banner_product_line);
    write(-2, nullptr);
    write(-2, banner_information_line);
    write(-2, nullptr);
    write(-2, nullptr);
    write(-2, banner_routines_line);
    write(-2, nullptr);
    if (mode == engine_mode_window) {
        for (const char* line : banner_window_lines) {
            write(-2, line);
            write(-2, nullptr);
        }
    }
}

void write_help(startup_line_writer write) {
    for (const char* line : help_lines) write(-1, line);
    write(-1, nullptr);
}

void write_host_info(startup_line_writer write) {
    const s_host_info& h = *host_info();
    write_number_line(write, "CPU threads:        ", h.processor_count, "");
    // A speed of 0 means that it could not be determined.
    if (const int32_t mhz = host_cpu_mhz(); mhz != 0)
        write_number_line(write, "CPU speed:          ", mhz, " MHz");
    else
        write(-1, "CPU speed:          unknown");
    write_number_line(write, "L1 cache (data):    ", h.l1_data_kb, " Kbyte");
    write_number_line(write, "L2 cache:           ", h.l2_kb, " Kbyte");
    write_number_line(write, "L3 cache:           ", h.l3_kb, " Kbyte");
    write_number_line(write, "Physical memory:    ", h.memory_mb, " Mbyte");
    std::string version = "Linux version:      " + std::to_string(h.os_major) + "." + std::to_string(h.os_minor);
    if (h.sp_major != 0) version += " SP" + std::to_string(h.sp_major);
    write(-1, version.c_str());
}

// Standard error gets the message first, so it is seen even if the home directory is unknown or
// not writable. The file is opened with "w" and therefore holds only the latest failure.
void report_startup_failure(const char* message) {
    console_flush_all();
    std::fprintf(stderr, "%% Error: %s\n", message);
    std::fflush(stderr);
    c_host_text home = home_dir();
    if (home.empty()) return;
    const std::string path = joined(home.view(), ".tl_error");
    // Not being able to keep the error file must not hide the error itself.
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "%% Error: %s\n", message);
        std::fclose(f);
    }
}

void fail_session_start(const char* message) {
    console_flush_all();
    std::fprintf(stdout, "%% Error: %s\n", message);
    const s_session_entry& entry = session_entry();
    // The entry's own exit goes first. If there is none, or it returns, standard_exit ends the
    // process, so callers can count on not coming back.
    if (entry.exit_process) entry.exit_process(1);
    standard_exit(1);
}

int tlmain(int argc, char** argv, char** envp, int mode) {
    (void)envp;
    // Must come before anything that may open a file, or that file could take a standard
    // descriptor's number.
    open_closed_standard_descriptors();
    init_char_tables();
    start_clock(nullptr);
    // Computed here but raised only inside the try block, so that a failed check is reported like
    // any other startup error.
    const int32_t check = build_check_number();
    c_symbol_table symbols;
    symbols.init(symbol_table_buckets);
    install_global_symbols(&symbols);

    // Stays 0 unless the run leaves another status or a c_error or std::exception sets 1. Any
    // other exception skips the assignment after the run and so ends with 0.
    int status = 0;
    try {
        if (check != 0) raise_error_number(E_BASIC, check);
        s_startup_options startup;
        read_startup_options(argc, argv, mode, startup);
        leave_install_bin_dir(startup);

        const s_session_entry& entry = session_entry();
        if (entry.create)
            entry.create(startup);
        else
            check_interactive_input(startup);

        // Chosen after create has run. entry refers to the installed entry itself, so a writer
        // installed during create is picked up here.
        const startup_line_writer write = entry.write_line ? entry.write_line : &standard_write_line;
        if (!startup.daemon) write_banner(mode, write);
        if (startup.help) {
            write_help(write);
            if (mode == engine_mode_window) {
                // Keeps the help window up and responsive for about ten seconds, since the process
                // exits right afterwards. The pointer is tested again each round, so the wait ends
                // early once console_window is null.
                for (int i = 0; i < 10 && console_window; ++i) {
                    if (console_window->process_events) console_window->process_events();
                    sleep_seconds(1, 0);
                }
            }
            if (entry.exit_process) entry.exit_process(0);
            // Leaves through std::exit, so the cleanup at the end of this function doesn't run on
            // this path.
            standard_exit(0);
        }
        if (startup.host_info) write_host_info(write);
        if (entry.run) entry.run(startup);
        // A run that ended without EXIT: the status it left (1 when an error stopped a given run).
        status = process_exit_status;
    } catch (const c_error& e) {
        report_startup_failure(error_message_text(e, nullptr));
        status = 1;
    } catch (const std::exception& e) {
        report_startup_failure(e.what());
        status = 1;
    } catch (...) {
        // other exceptions end the engine quietly, as the language's control events do
    }
    console_flush_all();
    // The global pointer is cleared before the table is destroyed, because it refers to a local of
    // this function and must not outlive it.
    install_global_symbols(nullptr);
    symbols.destroy();
    return status;
}

}  // namespace tl
