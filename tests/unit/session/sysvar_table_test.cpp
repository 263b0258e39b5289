/*
 * Checks the predefined system variables: their index order, types, values and protection bits,
 * and how install directory, host figures and environment shape them. A test changes the inputs or
 * the environment first, then calls define(), which fills the message registry, the variable table
 * and the structure registry that the checks read back by name. Because define() refuses to run
 * over structures already registered, tests that define twice empty all three tables in between.
 * The last fixture uses the same tables but sends assignments through the executor, to see which
 * are converted and which are refused.
 */
#include "session/system_variables.h"

#include "core/error.h"
#include "exec/machine_test_util.h"
#include "session/scratch_dir.h"
#include "session/sysvar_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The three environment variables feed !PATH and !DLM_PATH when define() runs. They are unset
// before each test so that settings in the shell running the tests cannot change the expected
// values.
struct Sysvars : SysvarFixture {
    c_env_guard env;
    void SetUp() override {
        SysvarFixture::SetUp();
        for (const char* v : {"TL_PATH", "VUV_PATH", "TL_DLM_PATH"}) env.unset(v);
    }
    // Names in index order.
    std::vector<std::string> names_by_index() {
        // The name table is walked in its own entry order, and each name is put at the index
        // stored with it. at() throws if an index lies beyond count(), and an index given out
        // twice leaves another slot empty, which the comparison with the expected list then shows.
        std::vector<std::string> out(table.count());
        for (uint32_t i = 0; i < table.sysvar_names.count; ++i) {
            const auto& e = table.sysvar_names.entry(i);
            out.at(e.value) = e.name;
        }
        return out;
    }
};

TEST_F(Sysvars, CatalogueOrderIsIndexOrder) {
    define();
    const std::vector<std::string> expected = {
        "!NULL", "!TL", "!PATH", "!DLM_PATH", "!DIR", "!HELP_PATH", "!CONST", "!PI", "!DPI", "!DTOR", "!RADEG",
        "!ORDER", "!DEBUG_PROCESS_EVENTS", "!C", "!MAP", "!MORE", "!MSG_PREFIX", "!PROMPT", "!STIME", "!QUIET",
        "!QUIET_RESOLVE", "!EDIT_INPUT", "!EXCEPT", "!ERR", "!ERROR", "!ERR_STRING", "!SYSERR_STRING",
        "!JOURNAL", "!TRUE", "!FALSE", "!VERSION", "!VALUES", "!WARN", "!COLOR", "!CPU", "!D", "!MOUSE", "!P",
        "!X", "!Y", "!Z", "!ERROR_STATE", "!MAKE_DLL"};
    EXPECT_EQ(names_by_index(), expected);
    for (uint32_t i = 0; i < table.count(); ++i) {
        EXPECT_EQ(table.cell(i).storage_kind(), uint32_t(STORAGE_SYSVAR)) << expected[i];
        // A null cell is accepted beside the defined ones because !NULL, at index 0, holds the
        // null value.
        EXPECT_TRUE(table.cell(i).is_defined() || table.cell(i).is_null()) << expected[i];
    }
}

TEST_F(Sysvars, ScalarValuesTypesAndProtection) {
    define();
    // Each row uses either value or text, depending on its type. Holding the FLOAT figures as
    // double loses nothing: the float literal widens exactly, and float(c.value) gives back the
    // same bits for the exact comparison below.
    const struct {
        const char* name;
        int32_t type;
        double value;        // numbers
        const char* text;    // STRING
        uint32_t protection;
    } cases[] = {
        {"!PI", FLOAT, double(3.14159274f), nullptr, sysvar_read_only},
        {"!DPI", DOUBLE, 3.141592653589793, nullptr, sysvar_read_only},
        {"!DTOR", FLOAT, double(0.0174532924f), nullptr, sysvar_read_only},
        {"!RADEG", FLOAT, double(57.2957802f), nullptr, sysvar_read_only},
        {"!ORDER", LONG, 0, nullptr, sysvar_fixed},
        {"!DEBUG_PROCESS_EVENTS", LONG, 1, nullptr, sysvar_fixed},
        {"!C", LONG, 0, nullptr, sysvar_shape_fixed},
        {"!MORE", INT, 0, nullptr, sysvar_fixed},
        {"!QUIET", LONG, 0, nullptr, sysvar_fixed},
        {"!QUIET_RESOLVE", LONG, 1, nullptr, sysvar_fixed},
        {"!EDIT_INPUT", INT, 1, nullptr, sysvar_fixed},
        {"!EXCEPT", INT, 1, nullptr, sysvar_fixed},
        {"!ERR", LONG, 0, nullptr, sysvar_fixed},
        {"!ERROR", LONG, 0, nullptr, sysvar_fixed},
        {"!JOURNAL", LONG, 0, nullptr, sysvar_fixed},
        {"!TRUE", BYTE, 1, nullptr, sysvar_fixed},
        {"!FALSE", BYTE, 0, nullptr, sysvar_fixed},
        {"!PROMPT", STRING, 0, "TL> ", sysvar_fixed},
        {"!MSG_PREFIX", STRING, 0, "", sysvar_fixed},
        {"!DIR", STRING, 0, "", sysvar_fixed},
        {"!HELP_PATH", STRING, 0, "", sysvar_fixed},
        {"!STIME", STRING, 0, "", sysvar_fixed},
        {"!ERR_STRING", STRING, 0, "", sysvar_fixed},
        {"!SYSERR_STRING", STRING, 0, "", sysvar_fixed},
    };
    for (const auto& c : cases) {
        const c_data& v = var(c.name);
        // This has to stop the test, since the switch reads the value union directly and those
        // members mean nothing for a cell that is not a scalar.
        ASSERT_TRUE(v.is_scalar()) << c.name;
        EXPECT_EQ(v.type(), c.type) << c.name;
        // MISC_MASK cuts the protection out of the flags word, so the other flag bits do not
        // disturb the comparison.
        EXPECT_EQ(v.flags & c_data::MISC_MASK, c.protection) << c.name;
        switch (c.type) {
        case FLOAT: EXPECT_EQ(v.value.f4, float(c.value)) << c.name; break;
        case DOUBLE: EXPECT_EQ(v.value.f8, c.value) << c.name; break;
        case LONG: EXPECT_EQ(v.value.i4, int32_t(c.value)) << c.name; break;
        case INT: EXPECT_EQ(v.value.i2, int16_t(c.value)) << c.name; break;
        case BYTE:
            EXPECT_EQ(v.value.u1, uint8_t(c.value)) << c.name;
            // The only BYTE rows are !TRUE and !FALSE, which must be marked boolean as well as
            // hold 1 and 0.
            EXPECT_TRUE(v.is_boolean()) << c.name;
            break;
        case STRING: EXPECT_EQ(text_of(v), c.text) << c.name; break;
        default: ADD_FAILURE();
        }
    }
    // !NULL has no type for the switch above, so it is checked apart from the table.
    const c_data& null = var("!NULL");
    EXPECT_TRUE(null.is_null());
    EXPECT_EQ(null.flags & c_data::MISC_MASK, sysvar_read_only);
}

TEST_F(Sysvars, StructureVariables) {
    // Both directories must be set before define(), which builds the texts from them: install_dir
    // reappears in !TL.DIR and in the -I and -L options of !MAKE_DLL, temp_dir in
    // COMPILE_DIRECTORY.
    inputs.install_dir = "/opt/tamrel";
    inputs.temp_dir = "/var/tmp/";
    define();
    const struct {
        const char* var;
        const char* tag;
        const char* text;
    } texts[] = {
        {"!TL", "RELEASE", "0.79.53"},
        {"!TL", "DIR", "/opt/tamrel"},
        {"!VERSION", "ARCH", "amd64"},
        {"!VERSION", "OS", "linux"},
        {"!VERSION", "OS_FAMILY", "unix"},
        {"!VERSION", "OS_NAME", "Linux"},
        {"!VERSION", "RELEASE", "8.7.1"},
        {"!VERSION", "BUILD_DATE", "Apr 9 2023"},
        {"!MAKE_DLL", "COMPILE_DIRECTORY", "/var/tmp/"},
        {"!MAKE_DLL", "COMPILER_NAME", "g++"},
        {"!MAKE_DLL", "CC", "%G -m64 -c -O3 -fPIC -I/opt/tamrel/include %X %C -o %O"},
        {"!MAKE_DLL", "LD", "%G -m64 -shared -L/opt/tamrel/lib -o %L %O %X -ltamrelx"},
        {"!ERROR_STATE", "NAME", "VUV_M_SUCCESS"},
        {"!ERROR_STATE", "BLOCK", "VUV_MBLK_CORE"},
        {"!ERROR_STATE", "SYS_CODE_TYPE", ""},
        {"!ERROR_STATE", "MSG_PREFIX", "% "},
    };
    for (const auto& t : texts) EXPECT_EQ(tag_string(t.var, t.tag), t.text) << t.var << "." << t.tag;

    EXPECT_EQ(tag_element<int16_t>("!VERSION", "MEMORY_BITS"), 64);
    EXPECT_EQ(tag_element<int16_t>("!VERSION", "FILE_OFFSET_BITS"), 64);
    // The system code is an array of two elements, so the template's element count is checked here
    // rather than a single value.
    EXPECT_EQ(tag_template("!ERROR_STATE", "SYS_CODE").n_elements(), 2);

    const struct {
        const char* var;
        uint32_t protection;
        uint32_t n_tags;
    } structs[] = {
        {"!TL", sysvar_read_only, 2},     {"!CONST", sysvar_read_only, 36}, {"!VERSION", sysvar_read_only, 8},
        {"!VALUES", sysvar_read_only, 4}, {"!WARN", sysvar_read_only, 3},   {"!CPU", sysvar_fixed, 6},
        {"!ERROR_STATE", sysvar_fixed, 8}, {"!MAP", sysvar_read_only, 3},   {"!MAKE_DLL", sysvar_fixed, 4},
    };
    for (const auto& s : structs) {
        const c_data& v = var(s.var);
        // desc() is used on the next lines and only has a meaning for a structure, hence the
        // ASSERT.
        ASSERT_EQ(v.type(), STRUCT) << s.var;
        EXPECT_EQ(v.flags & c_data::MISC_MASK, s.protection) << s.var;
        EXPECT_EQ(v.desc()->n_tags, s.n_tags) << s.var;
        // Named like the variable, and ordinary definitions.
        EXPECT_STREQ(v.desc()->name.text(), s.var);
        EXPECT_EQ(v.desc()->flags & struct_mark_system, 0u) << s.var;
    }
}

TEST_F(Sysvars, ConstantsAndSpecialValues) {
    define();
    // The names stand in tag order, because the loop compares them by position. Index 12 is the
    // tag I, the imaginary unit and the one complex constant; the other 35 are plain doubles.
    const char* order[] = {"ALPHA", "AU",  "C",  "DTOR",   "E",      "EPS0",  "EULER", "F",       "G",
                           "GN",    "H",   "HBAR", "I",    "K",      "LY",    "M_EARTH", "M_SUN", "ME",
                           "MN",    "MP",  "MU0", "N0",    "NA",     "P0",    "PARSEC", "PHI",    "PI",
                           "R",     "R_EARTH", "RTOD", "RE", "RYDBERG", "SIGMA", "T0",  "U",       "VM"};
    const c_struct_desc* d = var("!CONST").desc();
    for (uint32_t i = 0; i < 36; ++i) {
        EXPECT_STREQ(d->tag_name(i), order[i]);
        EXPECT_EQ(d->tag_template(i).type(), i == 12 ? DCOMPLEX : DOUBLE) << order[i];
    }
    EXPECT_EQ(tag_element<double>("!CONST", "C"), 299792458.0);
    EXPECT_EQ(tag_element<double>("!CONST", "ALPHA"), 0.0072973525693);
    EXPECT_EQ(tag_element<double>("!CONST", "VM"), 0.022413969545014);
    // A DCOMPLEX value is two doubles in a row, so reading the tag as double gives the real part
    // at element 0 and the imaginary part at element 1: 0 and 1.
    EXPECT_EQ(tag_element<double>("!CONST", "I", 0), 0.0);
    EXPECT_EQ(tag_element<double>("!CONST", "I", 1), 1.0);

    // The special values are read as integers of the same size to compare exact bit patterns. A
    // comparison as floating point could not work for the NaNs, since a NaN is unequal even to
    // itself.
    EXPECT_EQ(tag_element<uint32_t>("!VALUES", "F_INFINITY"), 0x7F800000u);
    EXPECT_EQ(tag_element<uint32_t>("!VALUES", "F_NAN"), 0x7FFFFFFFu);
    EXPECT_EQ(tag_element<uint64_t>("!VALUES", "D_INFINITY"), 0x7FF0000000000000u);
    EXPECT_EQ(tag_element<uint64_t>("!VALUES", "D_NAN"), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_TRUE(std::isnan(tag_element<float>("!VALUES", "F_NAN")));

    for (const char* w : {"OBS_ROUTINES", "OBS_SYSVARS", "PARENS"}) {
        EXPECT_EQ(tag_template("!WARN", w).type(), BYTE);
        EXPECT_EQ(tag_element<uint8_t>("!WARN", w), 0);
    }
    EXPECT_EQ(tag_element<int32_t>("!MAP", "PROJECTION"), 0);
    EXPECT_EQ(tag_template("!MAP", "P0LAT").type(), DOUBLE);
}

TEST_F(Sysvars, CpuFromTheHostFigures) {
    // Not every feature bit turns the vector flag on: 0x20, 0x1 and 0x100 each give 1, while 0x400
    // and an empty mask give 0. The processor count varies independently and must come through
    // unchanged.
    const struct {
        uint32_t features;
        int32_t processors;
        int32_t vector;
    } cases[] = {{0x20, 3, 1}, {0x1, 1, 1}, {0x100, 64, 1}, {0x400, 2, 0}, {0, 8, 0}};
    for (const auto& c : cases) {
        inputs.host_features = c.features;
        inputs.processors = c.processors;
        define();
        EXPECT_EQ(tag_element<int32_t>("!CPU", "HW_VECTOR"), c.vector) << c.features;
        EXPECT_EQ(tag_element<int32_t>("!CPU", "VECTOR_ENABLE"), c.vector);
        EXPECT_EQ(tag_element<int32_t>("!CPU", "HW_NCPU"), c.processors);
        EXPECT_EQ(tag_element<int32_t>("!CPU", "TPOOL_NTHREADS"), c.processors);
        // The element limits are 64-bit tags, unlike the 32-bit ones above, and must be read with
        // that width. They stay the same for all rows, whatever the processor count.
        EXPECT_EQ(tag_element<int64_t>("!CPU", "TPOOL_MIN_ELTS"), 100000);
        EXPECT_EQ(tag_element<int64_t>("!CPU", "TPOOL_MAX_ELTS"), 0);
        // A reset empties both tables; the next run has the same indices.
        table.clear();
        // define() also fills the message registry, so that is emptied along with the variables.
        // The structure registry is destroyed and initialised again because a second define() over
        // the old structures raises E_INTERN.
        messages.clear();
        registry.destroy();
        registry.init();
    }
}

TEST_F(Sysvars, SearchPathFromInstallDirAndEnvironment) {
    // The only routine file lies in lib/sub. The default path is therefore expected to name
    // lib/sub and not lib, which holds no .pro file of its own.
    c_scratch_dir scratch;
    scratch.make_dir("lib");
    scratch.make_dir("lib/sub");
    scratch.write_file("lib/sub/a.pro", "");
    const std::string lib = scratch.at("lib");
    // The rows fix the precedence. An empty TL_PATH counts as unset, and a filled one wins over
    // VUV_PATH, so "a:b" with "c" gives "a:b". Semicolons are accepted as separators and repeats
    // are dropped: "c;d;c" becomes "c:d". With no install directory and no variables the path is
    // empty.
    const struct {
        const char* install;  // null: the scratch directory
        const char* tl_path;  // null: unset
        const char* vuv_path;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, lib + "/sub"},
        {nullptr, "", nullptr, lib + "/sub"},
        {nullptr, "a:b", "c", "a:b"},
        {nullptr, nullptr, "c;d;c", "c:d"},
        {"", nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        inputs.install_dir = c.install ? c.install : scratch.path();
        // A null entry has to unset the variable explicitly, since the value from the previous row
        // is still in the environment. Without this the fourth row would see "a:b" from the third.
        if (c.tl_path) env.set("TL_PATH", c.tl_path);
        else env.unset("TL_PATH");
        if (c.vuv_path) env.set("VUV_PATH", c.vuv_path);
        else env.unset("VUV_PATH");
        define();
        EXPECT_EQ(text_of(var("!PATH")), c.expected);
        EXPECT_EQ(var("!PATH").flags & c_data::MISC_MASK, sysvar_fixed);
        table.clear();
        messages.clear();
        registry.destroy();
        registry.init();
    }
}

// An installed tree keeps its routine library in <prefix>/share/tamrel, its headers and libraries
// in <prefix>/include and <prefix>/lib.
TEST_F(Sysvars, MakeDllNamesTheInstalledHeadersAndLibraries) {
    // The directory ends in share/tamrel, so the compiler options must use the prefix in front of
    // it: /usr/local/share/tamrel gives /usr/local/include and /usr/local/lib. StructureVariables
    // covers a directory without that ending, where include and lib sit directly below it.
    inputs.install_dir = "/usr/local/share/tamrel";
    define();
    EXPECT_EQ(tag_string("!MAKE_DLL", "CC"), "%G -m64 -c -O3 -fPIC -I/usr/local/include %X %C -o %O");
    EXPECT_EQ(tag_string("!MAKE_DLL", "LD"), "%G -m64 -shared -L/usr/local/lib -o %L %O %X -ltamrelx");
    table.clear();
    messages.clear();
    registry.destroy();
    registry.init();
}

TEST_F(Sysvars, DlmPath) {
    inputs.install_dir = "/opt/tl";
    define();
    // With TL_DLM_PATH unset, the value is derived from the install directory by adding lib64.
    EXPECT_EQ(text_of(var("!DLM_PATH")), "/opt/tl/lib64");
    table.clear();
    messages.clear();
    registry.destroy();
    registry.init();
    // The environment is read while the variables are defined, so the new setting must be in place
    // before the second define(). It replaces the derived directory altogether.
    env.set("TL_DLM_PATH", "/x/dlm");
    define();
    EXPECT_EQ(text_of(var("!DLM_PATH")), "/x/dlm");
}

TEST_F(Sysvars, DefiningAgainKeepsIndexValueAndProtection) {
    define();
    // Defining an existing name is a lookup: it returns index 17, the place of !PROMPT in the
    // catalogue counted from 0, and must not reset the cell.
    const uint32_t prompt = table.define_sysvar_cstr("!PROMPT");
    EXPECT_EQ(prompt, 17u);
    const uint32_t before = table.count();
    // The second argument is the length of the name, 7 characters here. The lower-case spelling
    // must reach the same variable, with no new cell added.
    EXPECT_EQ(table.define_sysvar("!prompt", 7), prompt);
    EXPECT_EQ(table.count(), before);
    EXPECT_EQ(text_of(table.cell(prompt)), "TL> ");
    EXPECT_EQ(table.cell(prompt).flags & c_data::MISC_MASK, sysvar_fixed);

    // New names get undefined cells of the system-variable kind.
    const uint32_t fresh = table.define_sysvar("!mine", 5);
    EXPECT_EQ(fresh, before);
    EXPECT_EQ(table.cell(fresh).flags, 0x00B00110u);
    EXPECT_EQ(table.find("!MINE"), &table.cell(fresh));
    EXPECT_EQ(table.find("!Prompt"), &table.cell(prompt));
    // The two lookups treat an unknown name differently: find() returns null, whereas sysvar()
    // raises E_NOSYS and reports the name in the spelling the caller used.
    EXPECT_EQ(table.find("!NOSUCH"), nullptr);
    try {
        table.sysvar("!nosuch");
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOSYS);
        EXPECT_STREQ(e.text, "!nosuch");
    }
}

TEST_F(Sysvars, CellsNeverMove) {
    define();
    // Other code may hold the address of a cell, as the table's own error_state pointer does. Both
    // addresses are taken before 300 further definitions, and growth of the table must leave them
    // valid.
    c_data* first = &table.cell(0);
    c_data* state = table.error_state;
    for (int i = 0; i < 300; ++i) table.define_sysvar_cstr(("!EXTRA" + std::to_string(i)).c_str());
    EXPECT_EQ(&table.cell(0), first);
    EXPECT_EQ(&var("!ERROR_STATE"), state);
    // The catalogue supplies 43 variables, and each of the 300 new names adds exactly one.
    EXPECT_EQ(table.count(), 43u + 300u);
}

TEST_F(Sysvars, DefinitionNeedsAClearedStructureTable) {
    define();
    // The variables and messages are emptied but the structure registry is deliberately left
    // filled, so the second define() meets its own earlier structures and must raise E_INTERN.
    table.clear();
    messages.clear();
    try {
        define();
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_EQ(e.arg_flags, 0u);
    }
}

// ---- assignments through the executor ------------------------------------------------------------

struct SysvarAssign : MachineTest {
    s_sysvar_env env;
    void SetUp() override {
        MachineTest::SetUp();
        // The base SetUp has already run, so global_symbols is the name table the machine works
        // with. Passing it on lets the variables and the machine share one set of names, unlike
        // SysvarFixture, which brings its own table.
        env.set_up(global_symbols);
        env.define();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the variable tables go, and the saved name
        // table is put back, before the base fixture cleans up.
        env.tear_down();
        MachineTest::TearDown();
    }
    void assign(const char* name, c_data& value) { machine->assign_sysvar(name, value, env.var(name)); }
};

TEST_F(SysvarAssign, ConversionsAndRefusals) {
    c_data value;
    // The variable keeps its type and the value is converted to it: FLOAT 2.0 arrives as LONG 2.
    // The protection bits and the storage kind of the cell must survive the assignment.
    value.set_float(2.0f);
    assign("!ORDER", value);
    EXPECT_EQ(env.var("!ORDER").type(), LONG);
    EXPECT_EQ(env.var("!ORDER").value.i4, 2);
    EXPECT_EQ(env.var("!ORDER").flags & c_data::MISC_MASK, sysvar_fixed);
    EXPECT_EQ(env.var("!ORDER").storage_kind(), uint32_t(STORAGE_SYSVAR));

    value.set_string_cstr("X> ");
    assign("!PROMPT", value);
    EXPECT_EQ(s_sysvar_env::text_of(env.var("!PROMPT")), "X> ");

    // Conversion to INT alone would store 5. The result is 2, so this variable also limits the
    // values it takes.
    value.set_long(5);
    assign("!EXCEPT", value);
    EXPECT_EQ(env.var("!EXCEPT").value.i2, 2);

    c_data copy;
    // A copy of !COLOR has the right type and shape by construction, so only the protection of the
    // variable can be the reason for its refusal.
    copy.assign(env.var("!COLOR"));
    const struct {
        const char* name;
        c_data* value;
        int32_t code;
    } refused[] = {{"!PI", &value, E_FIXVAL}, {"!COLOR", &copy, E_FIXVAL}, {"!ORDER", nullptr, E_FIXSIZE}};
    c_data pair;
    pair.make_vector(LONG, 2, false);
    for (const auto& r : refused) {
        try {
            assign(r.name, r.value ? *r.value : pair);
            ADD_FAILURE() << r.name;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, r.code) << r.name;
        }
    }
    // A refused assignment must leave the old value in place.
    EXPECT_EQ(env.var("!PI").value.f4, 3.14159274f);
    value.release();
    copy.release();
    pair.release();
}

}  // namespace
}  // namespace tl::test
