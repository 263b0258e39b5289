/*
 * Checks how the engine's start reads its command line and environment, and which texts it writes.
 * The fixture tests send a list of words through read_startup_options, then look at the options
 * struct and at state outside it: the history flag, the host record and the environment. That
 * state outlives a test, so the fixture puts it back afterwards. The text tests pass capture as
 * the writer and compare the unit and text pairs it collects in one shared vector, which has to be
 * cleared before each writer runs.
 */
#include "toplevel/engine_entry.h"

#include "core/error.h"
#include "host/host_detect.h"
#include "session/scratch_dir.h"
#include "toplevel/console_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_env_guard;
using test::c_scratch_dir;
using test::read_file;

// Returns the c_error that f throws by value, so code and text can be checked after the throw;
// c_error(0) means that nothing was thrown. An exception of another type passes through and fails
// the test.
template <typename F>
c_error caught(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e;
    }
    return c_error(0);
}

TEST(EngineEntry, BuildChecksPass) { EXPECT_EQ(build_check_number(), 0); }

TEST(EngineEntry, InstallDirIsTheParentOfBin) {
    // The program's own name does not matter: tl64 and tl64_gui both lose their name and the bin
    // directory, leaving /opt/tamrel.
    EXPECT_EQ(install_dir_from_executable("/opt/tamrel/bin/tl64"), "/opt/tamrel");
    EXPECT_EQ(install_dir_from_executable("/opt/tamrel/bin/tl64_gui"), "/opt/tamrel");
    const struct {
        const char* exe;
        const char* text;
    } failures[] = {
        {"", "TL executable not found"},
        {"/opt/tamrel/BIN/tl64", "TL_DIR not set"},  // case counts
        {"/opt/tamrel/lib/tl64", "TL_DIR not set"},
    };
    // The code is E_INTERN in every case, so the text is what tells an empty path from a path
    // whose directory is not exactly bin.
    for (const auto& f : failures) {
        const c_error e = caught([&] { install_dir_from_executable(f.exe); });
        EXPECT_EQ(e.code, E_INTERN) << f.exe;
        EXPECT_STREQ(e.text, f.text) << f.exe;
    }
}

// Options read from a given command line, with the environment and the host restored.
struct StartupTest : ::testing::Test {
    c_scratch_dir dir;
    c_env_guard env;
    // Copied before a test can read -no-history, which sets the flag to 0.
    int32_t saved_history = history_enabled;
    // Gives each test the same start: a fixed TL_DIR, and none of the variables that would add
    // options, a startup file or a temporary directory. The expected texts then do not depend on
    // the shell that runs the tests.
    StartupTest() {
        env.set("TL_DIR", "/opt/tamrel");
        for (const char* name : {"TL_OPTIONS", "TL_STARTUP", "VUV_STARTUP", "VUV_TMPDIR"}) env.unset(name);
    }
    // Reading options changes the flag and the host record in place. The flag comes back from its
    // copy, the host record from a new detection.
    ~StartupTest() override {
        history_enabled = saved_history;
        host_detect();
    }
    // The program name is inserted before any pointer is taken, because inserting can move the
    // strings. argv points into words, so words must stay unchanged until the call returns. The
    // closing null is not counted: "a.pro" and "b" give a count of 3 and four pointers.
    void read(std::vector<std::string> words, s_startup_options& out, int mode = engine_mode_console) {
        words.insert(words.begin(), "tl64");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        read_startup_options(int(words.size()), argv.data(), mode, out);
    }
    // Drops the options and keeps the error; a command line that reads without failure gives code
    // 0.
    c_error failure(std::vector<std::string> words, int mode = engine_mode_console) {
        return caught([&] {
            s_startup_options out;
            read(words, out, mode);
        });
    }
};

TEST_F(StartupTest, StartupAndBatchTexts) {
    s_startup_options out;
    read({"a.pro", "b"}, out);
    EXPECT_EQ(out.install_dir, "/opt/tamrel");
    EXPECT_EQ(out.startup_text, "@/opt/tamrel/lib/system_functions.pro\n");
    EXPECT_EQ(out.batch_text, "@a.pro\n@b\n");
    EXPECT_TRUE(out.e_text.empty());
    EXPECT_FALSE(out.daemon || out.help || out.host_info);
}

TEST_F(StartupTest, InstallDirFromAPrefixInTlDir) {
    dir.make_dir("share");
    dir.make_dir("share/tamrel");
    dir.make_dir("share/tamrel/lib");
    dir.write_file("share/tamrel/lib/system_functions.pro", "");
    // TL_DIR may name the prefix or the installation directory below it; both must lead to
    // share/tamrel.
    for (const std::string& given : {dir.path(), dir.path() + "/share/tamrel"}) {
        env.set("TL_DIR", given.c_str());
        s_startup_options out;
        read({}, out);
        EXPECT_EQ(out.install_dir, dir.path() + "/share/tamrel") << given;
        EXPECT_EQ(out.startup_text, "@" + dir.path() + "/share/tamrel/lib/system_functions.pro\n") << given;
    }
}

TEST_F(StartupTest, StartupFileOptionBeforeEnvironment) {
    env.set("TL_STARTUP", "/env/start.pro");
    s_startup_options a;
    read({}, a);
    EXPECT_EQ(a.startup_text, "@/opt/tamrel/lib/system_functions.pro\n@/env/start.pro\n");
    s_startup_options b;
    // TL_STARTUP is still set here, so the single extra line shows that the option replaces the
    // environment's file and does not add to it.
    read({"-VUV_STARTUP=/opt/mine.pro"}, b);
    EXPECT_EQ(b.startup_text, "@/opt/tamrel/lib/system_functions.pro\n@/opt/mine.pro\n");
}

TEST_F(StartupTest, FlagsAndValues) {
    env.set("TL_OPTIONS", "-ncpu=1 -e=x");
    s_startup_options out;
    // The two sources merge option by option: -e is given in both and the command line wins, while
    // -ncpu=1 comes from TL_OPTIONS alone and still counts. The value of -e may follow as the next
    // word or after an equals sign.
    read({"-32", "-v", "-help", "-e", "print, 2", "-no-history", "-output=log.txt"}, out);
    EXPECT_EQ(out.e_text, "print, 2");  // the command line overrides TL_OPTIONS
    EXPECT_TRUE(out.help);
    EXPECT_TRUE(out.host_info);
    EXPECT_EQ(out.output_file, "log.txt");
    EXPECT_EQ(history_enabled, 0);
    EXPECT_EQ(host_info()->processor_count, 1);
    EXPECT_EQ(host_info()->thread_count, 1);
}

TEST_F(StartupTest, CacheSizeIsBounded) {
    // Detecting first keeps a size set by an earlier test out of the expected value.
    host_detect();
    const int32_t detected = host_info()->l1_data_kb;
    const struct {
        const char* word;
        int32_t kb;
    } cases[] = {{"-cache=1000", 256}, {"-cache=64", 64}, {"-cache=0", detected}, {"-cache=-5", detected}};
    // The order matters: -cache=0 runs after -cache=64 and expects the detected size, so a read
    // must not keep the size set by the one before. 1000 is cut to 256, and sizes of 0 or less are
    // ignored.
    for (const auto& c : cases) {
        s_startup_options out;
        read({c.word}, out);
        EXPECT_EQ(host_info()->l1_data_kb, c.kb) << c.word;
    }
}

TEST_F(StartupTest, TemporaryDirectoryGetsItsSeparator) {
    env.set("VUV_TMPDIR", "/tmp/q");
    s_startup_options out;
    read({}, out);
    // Looked up in the environment and not in out, because reading the options rewrites the
    // variable itself.
    EXPECT_STREQ(getenv("VUV_TMPDIR"), "/tmp/q/");
}

TEST_F(StartupTest, Failures) {
    const struct {
        std::vector<std::string> words;
        int mode;
        int32_t code;
        const char* text;
    } cases[] = {
        {{"-e=print,1", "y.pro"}, engine_mode_console, E_INTERN, "batch file with -e"},
        {{"-x"}, engine_mode_console, E_NOOPT, "-x"},
        {{"-daemon"}, engine_mode_window, E_INTERN, ""},
    };
    for (const auto& c : cases) {
        const c_error e = failure(c.words, c.mode);
        EXPECT_EQ(e.code, c.code) << c.words[0];
        EXPECT_STREQ(e.text, c.text) << c.words[0];
    }
}

TEST_F(StartupTest, DaemonInConsoleMode) {
    s_startup_options out;
    read({"-daemon"}, out);
    EXPECT_TRUE(out.daemon);
}

// capture is a plain function and has no state of its own, so its results are kept here.
std::vector<std::pair<int32_t, std::string>> written;
// A null text cannot become a std::string, so it is stored as a marker that a test can compare.
void capture(int32_t lun, const char* text) { written.emplace_back(lun, text ? text : "<end>"); }

TEST(StartupTexts, HelpLines) {
    written.clear();
    write_help(&capture);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {-1, " -h:          this help"},
        {-1, " -v:          show host info"},
        {-1, " -cache=N:    sets L1 data cache size to N KByte"},
        {-1, " -ncpu=N:     sets # of CPU's to N"},
        {-1, "<end>"},
    };
    EXPECT_EQ(written, expected);
}

TEST(StartupTexts, BannerOnErrorUnit) {
    written.clear();
    write_banner(engine_mode_console, &capture);
    // Stops on a wrong count, since the entries up to written[6] are read below.
    ASSERT_EQ(written.size(), 8u);
    for (const auto& [lun, text] : written) EXPECT_EQ(lun, -2);
    EXPECT_EQ(written[0].second, "<end>");
    // rfind with position 0 tests only the start of the line, so what follows the prefix is left
    // open.
    EXPECT_EQ(written[1].second.rfind("Tamrel Language 0.79.53 (linux amd64 m64)", 0), 0u);
    EXPECT_EQ(written[6].second, "Type 'help, /lib' for system routines info.");
    written.clear();
    write_banner(engine_mode_window, &capture);
    EXPECT_EQ(written.size(), 12u);
}

TEST(StartupTexts, HostInfoLabels) {
    written.clear();
    write_host_info(&capture);
    const char* labels[] = {"CPU threads:        ", "CPU speed:          ", "L1 cache (data):    ",
                            "L2 cache:           ", "L3 cache:           ", "Physical memory:    ",
                            "Linux version:      "};
    ASSERT_EQ(written.size(), std::size(labels));
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i].second.rfind(labels[i], 0), 0u) << i;
    EXPECT_EQ(written[0].second, "CPU threads:        " + std::to_string(host_info()->processor_count));
}

TEST(StartupFailure, GoesIntoTheErrorFile) {
    c_scratch_dir home;
    c_env_guard env;
    // The error file is made below HOME, so the scratch directory keeps the test out of the real
    // one.
    env.set("HOME", home.path());
    testing::internal::CaptureStderr();
    // The text goes in bare; the leading "% Error: " and the line end are added, the same for the
    // file and for standard error.
    report_startup_failure("internal error: batch file with -e");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(home.at(".tl_error")), "% Error: internal error: batch file with -e\n");
    EXPECT_EQ(err, "% Error: internal error: batch file with -e\n");
}

}  // namespace
}  // namespace tl
