// The routine registry: registration of built-in records, aliases, module slots and the guard
// against user routines a built-in hides, lambdas, the search for routine files with its
// directory cache, resolution (with a stand-in compiler) and RESOLVE_ALL.
#include "session/session_test_util.h"

#include "compiler/compile_services.h"
#include "compiler/compiler.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/char_tables.h"
#include "exec/arg_frame.h"
#include "exec/compile_driver.h"
#include "exec/link_pass.h"
#include "exec/machine_hooks.h"
#include "toplevel/builtin_table.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The bodies are empty because the tests tell these routines apart by address alone.
void sf_test_one(c_arg&) {}
void sf_test_two(c_arg&) {}
void sp_test(c_arg&) {}

// Keyword lists end with a null pointer. An entry may carry a part after a slash, as
// "implied/print" does; the name before the slash is what the registration test looks up.
const char* const kw_test_strtok[] = {"extract", "length", "preserve_null", nullptr};
const char* const kw_test_print[] = {"format", "implied/print", nullptr};

// Kind 2 makes a function and kind 1 a procedure, and the names carry a three-letter prefix that
// registration drops. The rows are in name order and end with a null name. The test of table order
// picks rows 0, 6 and 8 by index, so a row added above them means changing those numbers.
const routine_record test_routines[] = {
    {"sf_abs", 2, 1, 1, nullptr, sf_test_one, 0x14, 0},
    {"sf_call_method", 2, 2, routine_any_count, nullptr, sf_test_one, routine_no_operator, ROUTINE_ANY_KEYWORD},
    {"sf_hash::keys", 2, 1, 1, nullptr, sf_test_two, routine_no_operator, 0},
    {"sf_strtok", 2, 1, 2, kw_test_strtok, sf_test_two, routine_no_operator, 0},
    {"sf_strtok", 2, 0, 0, nullptr, sf_test_one, routine_no_operator, 0},  // a second record: ignored
    {"sp_call_method", 1, 2, routine_any_count, nullptr, sp_test, routine_no_operator, ROUTINE_ANY_KEYWORD},
    {"sp_print", 1, 0, routine_any_count, kw_test_print, sp_test, routine_no_operator, 0},
    {"sx_other", 3, 0, 0, nullptr, sp_test, routine_no_operator, 0},  // neither kind: skipped
    {nullptr, 0, 0, 0, nullptr, nullptr, routine_no_operator, 0},
};

// A session whose routine tables hold just the "$NULL$" slots. Tests register the small table
// above when they need built-ins, and the helpers look a name up in the table of its kind.
class RegistryTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // What session start-up makes first: the "$NULL$" slots.
        s().function_slot_checked("$NULL$");
        // Made before anything else, "$NULL$" gets index 0 in both tables. That leaves 0 free to
        // mean "not defined" in lookups and to serve as the place for routines that a built-in
        // hides.
        s().procedure_slot_checked("$NULL$");
    }
    // Gives null for an unknown name. The name must be in upper case, as the tables hold it, since
    // the lookup uses the interned text as given.
    c_syscall* builtin(int32_t kind, const char* name) {
        const int32_t i = s().table_of(kind).find(intern(name));
        return i < 0 ? nullptr : (kind == 2 ? s().system_function(i) : s().system_procedure(i));
    }
    c_module* module(int32_t kind, const char* name) {
        const int32_t i = s().table_of(kind).find(intern(name));
        return i < 0 ? nullptr : (kind == 2 ? s().function_module(i) : s().procedure_module(i));
    }
    // Compares the text of the keywords, so it does not depend on the list holding interned
    // pointers.
    bool has_keyword(const c_syscall& unit, const char* name) {
        for (const char* k : unit.keywords)
            if (std::strcmp(k, name) == 0) return true;
        return false;
    }
};

TEST_F(RegistryTest, RegistersRecordsAsFunctionsAndProcedures) {
    register_routine_table(s(), test_routines);
    c_syscall* abs = builtin(2, "ABS");
    ASSERT_NE(abs, nullptr);
    // The operator code is carried over from the record: 0x14 in the row for sf_abs.
    EXPECT_EQ(abs->inline_opcode, 0x14u);
    EXPECT_EQ(abs->name, intern("ABS"));
    c_syscall* strtok = builtin(2, "STRTOK");
    ASSERT_NE(strtok, nullptr);
    EXPECT_EQ(strtok->implementation, &sf_test_two);  // the first record of a name wins
    EXPECT_EQ(strtok->max_args, 2u);
    EXPECT_TRUE(has_keyword(*strtok, intern("EXTRACT")));
    EXPECT_TRUE(has_keyword(*strtok, intern("PRESERVE_NULL")));
    c_syscall* print = builtin(1, "PRINT");
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(has_keyword(*print, intern("IMPLIED")));
    // One name in two tables.
    ASSERT_NE(builtin(2, "CALL_METHOD"), nullptr);
    ASSERT_NE(builtin(1, "CALL_METHOD"), nullptr);
    // Functions and procedures are separate tables, so the same name gives two units that share
    // nothing but the spelling.
    EXPECT_NE(builtin(2, "CALL_METHOD"), static_cast<c_syscall*>(builtin(1, "CALL_METHOD")));
    EXPECT_NE(builtin(2, "HASH::KEYS"), nullptr);
    EXPECT_EQ(s().table_of(1).find(intern("OTHER")), -1);
    EXPECT_EQ(s().table_of(2).find(intern("OTHER")), -1);
    // Maxima over all records: "any number" counts as 0.
    EXPECT_EQ(s().max_arguments, 2u);
    // The first STRTOK record sets both maxima, with 2 arguments and 3 keywords. PRINT has 2
    // keywords, and its unlimited argument count does not raise the maximum.
    EXPECT_EQ(s().max_keywords, 3u);
    // Built-ins are defined; $NULL$ never is.
    EXPECT_GT(s().find_function(intern("ABS")), 0);
    // The name is in the table, but its index is 0, the same answer as for a name that is not
    // defined.
    EXPECT_EQ(s().find_function(intern("$NULL$")), 0);
}

TEST_F(RegistryTest, AliasesShareTheBuiltInImplementation) {
    register_routine_table(s(), test_routines);
    // The alias takes a slot and a name of its own and points back to its source through aliased.
    const int32_t i = s().alias_function("STRSPLIT", "STRTOK");
    c_syscall* alias = s().system_function(i);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->implementation, builtin(2, "STRTOK")->implementation);
    EXPECT_EQ(alias->aliased, builtin(2, "STRTOK"));
    EXPECT_EQ(alias->name, intern("STRSPLIT"));
    EXPECT_NE(i, s().functions.find(intern("STRTOK")));
    // Three refusals share one code: a source that does not exist, a new name that is already
    // taken, and a source that is a user routine and not a built-in.
    EXPECT_EQ(error_code_of([&] { s().alias_function("NEWNAME", "NOSUCH"); }), E_UNDEF);
    EXPECT_EQ(error_code_of([&] { s().alias_function("STRSPLIT", "STRTOK"); }), E_UNDEF);
    s().function_slot("USERFN");
    EXPECT_EQ(error_code_of([&] { s().alias_function("OTHER", "USERFN"); }), E_UNDEF);
}

// A method the table defines as an alias of another method of its class is a method of its own;
// a class's alias of the same method of a class above it only stands for what it inherits.
TEST_F(RegistryTest, AMethodAliasOfTheTableIsNoInheritedStandIn) {
    register_routine_table(s(), test_routines);
    // Source and alias belong to the same class, so NAMES counts as a method of HASH in its own
    // right and both lookups find it.
    const int32_t names = s().alias_function("HASH::NAMES", "HASH::KEYS");
    EXPECT_FALSE(is_inherited_stand_in(s().functions.at(names)));
    EXPECT_EQ(s().find_function(intern("HASH::NAMES")), names);
    EXPECT_EQ(machine_hooks.find_routine(&s(), "HASH::NAMES", 2), names);
    const int32_t keys = s().functions.find(intern("HASH::KEYS"));
    // MYHASH::KEYS stands directly for HASH::KEYS. MYHASH::NAMES stands for HASH::NAMES, which is
    // an alias itself, and must still be seen as inherited and not as a method of MYHASH.
    for (const char* below : {"MYHASH::KEYS", "MYHASH::NAMES"}) {
        const int32_t slot = machine_hooks.routine_slot(&s(), below, 2);
        machine_hooks.make_alias(&s(), 2, slot, std::strstr(below, "NAMES") ? names : keys);
        EXPECT_TRUE(is_inherited_stand_in(s().functions.at(slot))) << below;
        EXPECT_EQ(s().find_function(intern(below)), 0) << below;
    }
}

TEST_F(RegistryTest, ModuleSlotsKeepTheirIndex) {
    const int32_t a = s().function_slot("MYFUNC");
    // Slot names are folded to upper case, so either spelling leads to the same slot.
    EXPECT_EQ(s().function_slot("myfunc"), a);
    EXPECT_EQ(s().function_slot_checked("MYFUNC"), a);
    c_module* m = s().function_module(a);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->call_kind, 2u);
    // A stamp of 0 marks a module that has a slot but no compiled code yet. The lookup treats it
    // as not defined until the stamp changes.
    EXPECT_EQ(m->compile_stamp, 0u);
    // Not compiled yet: not defined.
    EXPECT_EQ(s().find_function(intern("MYFUNC")), 0);
    // Setting the stamp by hand is enough to make the routine count as defined, and its index
    // stays the one handed out before.
    m->compile_stamp = 1;
    EXPECT_EQ(s().find_function(intern("MYFUNC")), a);
    const int32_t p = s().procedure_slot("MYPRO");
    EXPECT_EQ(s().procedure_module(p)->call_kind, 1u);
}

TEST_F(RegistryTest, CompilingARoutineABuiltInHoldsGoesToNull) {
    register_routine_table(s(), test_routines);
    // The checked form hands back slot 0, so the compiler has a module to fill while the built-in
    // keeps its own slot. The only sign of this is the message.
    EXPECT_EQ(s().procedure_slot_checked("PRINT"), 0);
    EXPECT_EQ(output(-2), "module is hidden by system routine: PRINT\n");
    EXPECT_NE(builtin(1, "PRINT"), nullptr);
    // Slot 0 of the procedure table still holds a procedure module, ready to take the code.
    EXPECT_EQ(s().procedure_module(0)->call_kind, 1u);
}

TEST_F(RegistryTest, UserRoutineIndexRefusesBuiltIns) {
    register_routine_table(s(), test_routines);
    const char* name = "handler";
    const int32_t i = s().user_routine_index(name, 1);
    // The pointers can be compared directly, because interning the same text twice gives the same
    // address. The name was rewritten in place, from "handler" to its interned upper-case form.
    EXPECT_EQ(name, intern("HANDLER"));
    EXPECT_NE(s().procedure_module(i), nullptr);
    const char* print = "PRINT";
    // A built-in cannot serve as a user callback, so the index is refused with an error and not
    // with a special value.
    EXPECT_EQ(error_code_of([&] { s().user_routine_index(print, 1); }), E_CALLBACK);
}

TEST_F(RegistryTest, LambdasAreNamedInOrderOfCreationAndShared) {
    bool added = false;
    // A lambda is known by its text and kind together. Asking again for the same pair gives the
    // first slot and sets added to false.
    const int32_t f1 = s().lambda_slot("x:x*2", 2, added);
    EXPECT_TRUE(added);
    const int32_t p2 = s().lambda_slot("x:print,x", 1, added);
    EXPECT_EQ(s().lambda_slot("x:x*2", 2, added), f1);
    EXPECT_FALSE(added);
    // One counter numbers both kinds, so the function is F1 and the procedure created next is P2,
    // not P1.
    EXPECT_EQ(s().function_module(f1)->name, intern("VUV$LAMBDAF1"));
    EXPECT_EQ(s().function_module(f1)->id, 1u);
    EXPECT_EQ(s().procedure_module(p2)->name, intern("VUV$LAMBDAP2"));
    // Three requests, but two lambdas: the repeated one does not move the counter.
    EXPECT_EQ(s().lambda_counter, 2u);
}

// This check keeps paths and wildcards out of the file search. A name starts with a letter, "_" or
// "$", and may have one "::" with a proper name on both sides. It needs no session, hence the
// plain TEST.
TEST(RoutineFileName, OnlyRoutineNamesBecomeFileNames) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"MYFUNC", true},   {"list_ex::add", true}, {"$X1", true},   {"_a", true},  {"1ABC", false},
                 {"A::B::C", false}, {"A:B", false},         {"A::", false},  {"", false},   {"../x", false},
                 {"a*", false},      {"a/b", false},         {"a b", false},  {"::A", false}};
    for (const auto& c : cases) EXPECT_EQ(is_routine_file_name(c.name), c.ok) << c.name;
}

// ---- the search for files ----

class SearchTest : public RegistryTest {
protected:
    std::string lib;
    void SetUp() override {
        RegistryTest::SetUp();
        scratch_.make_dir("lib");
        lib = scratch_.at("lib");
        scratch_.write_file("lib/myfunc.pro", "");
        scratch_.write_file("lib/MyOther.pro", "");
        scratch_.make_dir("lib/dir.pro");
        // Keeps the progress messages out of the captured output. Tests that check those messages
        // set it back to 0.
        set_sysvar_long("!QUIET_RESOLVE", 1);
        set_sysvar_text("!PATH", lib);
    }
};

TEST_F(SearchTest, FindsFilesAlongThePath) {
    // The list starts with a directory that does not exist, followed by an empty element between
    // two colons. Neither may stop the search from reaching lib.
    const std::string list = "/nonexistent::" + lib;
    EXPECT_EQ(s().find_in_path(list.c_str(), "myfunc.pro", FIND_USE_CACHE, 0), lib + "/myfunc.pro");
    // The lower-cased name first, then a file differing only in case.
    EXPECT_EQ(s().find_in_path(list.c_str(), "myother.pro", FIND_USE_CACHE, 0), lib + "/MyOther.pro");
    // With FIND_KEEP_NAME the answer keeps the spelling that was asked for, although the file
    // found on disk is MyOther.pro.
    EXPECT_EQ(s().find_in_path(list.c_str(), "myother.pro", FIND_USE_CACHE | FIND_KEEP_NAME, 0), lib + "/myother.pro");
    EXPECT_EQ(s().find_in_path(list.c_str(), "missing.pro", FIND_USE_CACHE, 0), "");
    // A directory is never the answer.
    EXPECT_EQ(s().find_in_path(list.c_str(), "dir.pro", 0, 0), "");
}

TEST_F(SearchTest, RelativeDirectoriesGoToTheFileSystem) {
    // Makes the scratch directory the current one, so that the relative "lib" below means
    // something.
    ASSERT_TRUE(scratch_.enter());
    EXPECT_EQ(s().find_in_path("lib", "myother.pro", FIND_USE_CACHE, 0), "lib/MyOther.pro");
    // The cache was asked for but not filled. A relative directory depends on the current one, so
    // a stored listing could later describe a different place.
    EXPECT_EQ(s().dir_caches.size(), 0u);
    // With FIND_NAME_FIRST the name is tried by itself, so an empty path list is no obstacle.
    EXPECT_EQ(s().find_in_path("", "lib/myfunc.pro", FIND_NAME_FIRST, 0), "lib/myfunc.pro");
}

TEST_F(SearchTest, TheDirectoryCacheSeesTheDirectoryAsItWas) {
    // This first search is not just a check for a missing file: it stores the listing that makes
    // the next search miss the new file.
    EXPECT_EQ(s().find_in_path(lib.c_str(), "later.pro", FIND_USE_CACHE, 0), "");
    scratch_.write_file("lib/later.pro", "");
    EXPECT_EQ(s().find_in_path(lib.c_str(), "later.pro", FIND_USE_CACHE, 0), "");
    // Switching the cache off finds the file at once.
    s().path_cache_enabled = 0;
    EXPECT_EQ(s().find_in_path(lib.c_str(), "later.pro", FIND_USE_CACHE, 0), lib + "/later.pro");
    s().path_cache_enabled = 1;
    // Clearing drops the old listing, so the last search reads the directory again and finds the
    // file with the cache in use.
    EXPECT_EQ(s().clear_path_cache(), 0);
    EXPECT_EQ(s().find_in_path(lib.c_str(), "later.pro", FIND_USE_CACHE, 0), lib + "/later.pro");
}

TEST_F(SearchTest, AnAbsoluteNameIsTriedOnlyAsItStands) {
    const std::string absolute = lib + "/myfunc.pro";
    EXPECT_EQ(s().find_in_path("/nonexistent", absolute.c_str(), 0, 0), absolute);
    // A file of that name does exist in lib. The search must not strip the directory and look for
    // the rest along the path.
    EXPECT_EQ(s().find_in_path(lib.c_str(), "/nonexistent/myfunc.pro", FIND_USE_CACHE, 0), "");
}

TEST_F(SearchTest, SourceFilesWithMessages) {
    set_sysvar_long("!QUIET_RESOLVE", 0);
    EXPECT_EQ(s().find_source_file("myfunc.pro", false, nullptr, 0), lib + "/myfunc.pro");
    // With the second argument true a missing file gives an empty path; the same search with false
    // raises E_NOFILE below.
    EXPECT_EQ(s().find_source_file("nofile.pro", true, nullptr, 0), "");
    // Each search writes one line: first the name, then the path, or nothing when the search
    // fails.
    EXPECT_EQ(output(-1), "% Searching for file myfunc.pro ... " + lib + "/myfunc.pro\n" +
                              "% Searching for file nofile.pro ... \n");
    EXPECT_EQ(error_code_of([&] { s().find_source_file("nofile.pro", false, nullptr, 0); }), E_NOFILE);
    // A name that is missing altogether raises an error even when missing files are tolerated. A
    // lone carriage return counts as no name too.
    EXPECT_EQ(error_code_of([&] { s().find_source_file("", true, nullptr, 0); }), E_EMPTY);
    EXPECT_EQ(error_code_of([&] { s().find_source_file("\r", true, nullptr, 0); }), E_EMPTY);
}

TEST_F(SearchTest, BatchFilesTryTheProSuffixFirst) {
    scratch_.write_file("lib/job", "");
    scratch_.write_file("lib/job.pro", "");
    // Both job and job.pro exist at this point, so the answer shows which of them is tried first.
    EXPECT_EQ(s().find_batch_or_source("job", false, 0), lib + "/job.pro");
    // A name that already ends in the suffix is found as it stands.
    EXPECT_EQ(s().find_batch_or_source("myfunc.pro", false, 0), lib + "/myfunc.pro");
    scratch_.write_file("lib/plain", "");
    // With no plain.pro in the directory, the search falls back to the bare name.
    EXPECT_EQ(s().find_batch_or_source("plain", false, 0), lib + "/plain");
    EXPECT_EQ(error_code_of([&] { s().find_batch_or_source("none", false, 0); }), E_NOFILE);
    // In daemon mode the same name is no longer found, although both files are still there.
    s().daemon = 1;
    EXPECT_EQ(s().find_batch_or_source("job", true, 0), "");
}

TEST_F(SearchTest, ClassDefinitionsByProcedureOrFile) {
    scratch_.write_file("lib/shape__define.pro", "");
    // The class name is lowered and "__define.pro" added, so Shape leads to shape__define.pro.
    EXPECT_TRUE(s().class_define_available("Shape"));
    EXPECT_FALSE(s().class_define_available("Circle"));
    // The slot has never been compiled, and no file exists for this class. A known procedure name
    // is enough for the class to count as available.
    s().procedure_slot("CIRCLE__DEFINE");
    EXPECT_TRUE(s().class_define_available("circle"));
}

// ---- resolution ----

// The stand-in compiler: every routine a file is searched for comes into being, except in
// files named "empty*.pro".
std::vector<std::string> compiled_paths;
void fake_compile(c_session& s, const char* path, int32_t kind, const char* upper_name, bool) {
    // The path is noted before the check for empty files, so the tests can count those
    // compilations as well.
    compiled_paths.emplace_back(path);
    // Returning here leaves the routine undefined after a compilation that raised nothing, the
    // case where resolution has to look again for itself.
    if (std::strstr(path, "/empty")) return;
    const int32_t i = kind == 2 ? s.function_slot(upper_name) : s.procedure_slot(upper_name);
    c_module* m = kind == 2 ? s.function_module(i) : s.procedure_module(i);
    // The stamp is what turns the slot into a defined routine; no code is made.
    m->compile_stamp = 1;
}

class ResolveTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // The list is global and would still hold the paths of the test before.
        compiled_paths.clear();
        s().compile_routine_file = fake_compile;
        scratch_.write_file("lib/list_ex__add.pro", "");
        scratch_.write_file("lib/empty.pro", "");
    }
};

TEST_F(ResolveTest, ResolvesFromTheLowerCasedFileName) {
    set_sysvar_long("!QUIET_RESOLVE", 0);
    // The given spelling does not matter: the message and the module use MYFUNC, the file search
    // uses myfunc.pro.
    const int32_t i = s().resolve_routine("MyFunc", 2, 0, false);
    EXPECT_GT(i, 0);
    EXPECT_EQ(s().function_module(i)->name, intern("MYFUNC"));
    EXPECT_EQ(output(-1), "% Resolving function MYFUNC\n% Searching for file myfunc.pro ... " + lib +
                              "/myfunc.pro\n");
    ASSERT_EQ(compiled_paths.size(), 1u);
    // Already defined: with flag 2 nothing is searched.
    EXPECT_EQ(s().resolve_routine("MYFUNC", 2, 2, false), i);
    EXPECT_EQ(compiled_paths.size(), 1u);
}

TEST_F(ResolveTest, MethodsAreFoundInClassDoubleUnderscoreFiles) {
    const int32_t i = s().resolve_routine("LIST_EX::ADD", 1, 0, false);
    EXPECT_GT(i, 0);
    ASSERT_EQ(compiled_paths.size(), 1u);
    // For a method the name is lowered and its "::" becomes "__", so LIST_EX::ADD leads to
    // list_ex__add.pro.
    EXPECT_EQ(compiled_paths[0], lib + "/list_ex__add.pro");
}

TEST_F(ResolveTest, FailuresRaiseUnlessNoErrorIsSet) {
    // The messages repeat the name as the caller spelled it, so "empty" stays in lower case. The
    // third name would lead to a file that exists if it were treated as a path.
    const struct {
        const char* name;
        int32_t kind;
        const char* message;
    } cases[] = {
        {"NOPE", 2, "can not resolve: function NOPE"},
        {"empty", 1, "can not resolve: procedure empty"},  // found, but still not defined
        {"../lib/myfunc", 2, "can not resolve: function ../lib/myfunc"},  // never a path
        {"my*", 2, "can not resolve: function my*"},
    };
    for (const auto& c : cases) {
        // Every case runs twice: with errors suppressed the answer is 0, and without that the same
        // failure raises.
        EXPECT_EQ(s().resolve_routine(c.name, c.kind, 0, true), 0) << c.name;
        try {
            s().resolve_routine(c.name, c.kind, 0, false);
            // Reached only if nothing was thrown; otherwise a missing error would pass unnoticed.
            ADD_FAILURE() << c.name;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_RESOLVE);
            EXPECT_STREQ(error_message_text(e, nullptr), c.message);
        }
    }
    // Eight calls were made, but three of the names never led to a file. The two calls for "empty"
    // are all that reached the compiler.
    EXPECT_EQ(compiled_paths.size(), 2u);  // only empty.pro was found, twice
}

TEST_F(ResolveTest, DaemonModeFindsNothing) {
    s().daemon = 1;
    EXPECT_EQ(s().resolve_routine("MYFUNC", 2, 0, true), 0);
    EXPECT_EQ(error_code_of([&] { s().resolve_routine("MYFUNC", 2, 0, false); }), E_RESOLVE);
}

TEST_F(ResolveTest, ResolveAllReportsWhatItCouldNotFind) {
    c_data none;
    s().resolve_all(true, &none);  // nothing referenced: the empty string
    EXPECT_EQ(none.type(), STRING);
    EXPECT_TRUE(none.is_scalar());
    none.release();

    // A reference count above 0 on a module that is not compiled marks it as called but missing,
    // which is what RESOLVE_ALL looks for.
    for (const char* name : {"MYFUNC", "GONE"}) s().function_module(s().function_slot(name))->reference_count = 1;
    s().procedure_module(s().procedure_slot("EMPTY"))->reference_count = 1;
    c_data unresolved;
    s().resolve_all(true, &unresolved);
    ASSERT_TRUE(unresolved.is_array());
    // Three routines are referenced. MYFUNC has a file and is resolved, so two names are left, the
    // function GONE ahead of the procedure EMPTY.
    ASSERT_EQ(unresolved.n_elements(), 2);
    auto* names = static_cast<c_string<32>*>(unresolved.value.block.data);
    EXPECT_TRUE(names[0].equals_cstr("GONE"));
    EXPECT_TRUE(names[1].equals_cstr("EMPTY"));
    EXPECT_GT(s().find_function(intern("MYFUNC")), 0);
    // The array of names belongs to the caller, who releases it.
    unresolved.release();
    // Without CONTINUE_ON_ERROR the first failure raises.
    EXPECT_EQ(error_code_of([&] { s().resolve_all(false, nullptr); }), E_RESOLVE);
}

// Resolution through the real compiler: the routine is compiled into its slot.
TEST_F(SearchTest, ResolvesThroughTheCompiler) {
    fill_char_tables();
    s().compiler = new c_compiler;
    s().compile_driver = new c_compile_driver(*s().compiler);
    scratch_.write_file("lib/plusone.pro", "function plusone, x\n  return, x + 1\nend\n");
    // The wanted function is second in its file, after a procedure that nobody asked for by name.
    scratch_.write_file("lib/twice.pro", "pro helper\nend\nfunction twice, x\n  return, 2 * x\nend\n");
    const int32_t i = s().resolve_routine("PLUSONE", 2, 0, false);
    ASSERT_GT(i, 0);
    EXPECT_GT(s().function_module(i)->compile_stamp, 0u);
    EXPECT_EQ(s().function_module(i)->call_kind, 2u);
    // The whole file: both routines.
    EXPECT_GT(s().resolve_routine("TWICE", 2, 1, false), 0);
    EXPECT_GT(s().find_procedure(intern("HELPER")), 0);
    // Once resolution is over, the compiler no longer holds on to an input.
    EXPECT_EQ(s().compiler->current_input(), nullptr);
    // The path is already known from the first compilation, so registering it again gives back its
    // number, 0, and not a new one.
    EXPECT_EQ(s().register_source_file((lib + "/plusone.pro").c_str()), 0u);
}

// ---- the services the executor, the link pass and the compiler reach ----

TEST_F(RegistryTest, HooksReachTheSessionTables) {
    register_routine_table(s(), test_routines);
    c_session* session = &s();
    // A unit number out of range raises an error, so callers need not test for null in that case.
    EXPECT_EQ(error_code_of([&] { machine_hooks.unit_by_lun(session, -3); }), E_RANGE);
    EXPECT_EQ(machine_hooks.unit_by_lun(session, 128)->lun, 128);
    EXPECT_EQ(machine_hooks.segment_table(session), s().segment_table.data);
    // The hook takes a name in any case, unlike the table lookup, which needs the interned
    // upper-case form.
    EXPECT_GT(machine_hooks.find_routine(session, "abs", 2), 0);
    EXPECT_EQ(machine_hooks.find_routine(session, "NOSUCH", 2), 0);
    const int32_t user = machine_hooks.routine_slot(session, "USERPRO", 1);
    // The two link hooks divide a table between them: for one index, one gives the module and the
    // other gives null. That is how the link pass can tell the kinds apart.
    EXPECT_EQ(link_hooks.user_routine(session, user, 1), s().procedure_module(user));
    EXPECT_EQ(link_hooks.system_routine(session, user, 1), nullptr);
    const int32_t print = s().procedures.find(intern("PRINT"));
    EXPECT_EQ(link_hooks.system_routine(session, print, 1), s().system_procedure(print));
    EXPECT_EQ(link_hooks.routine_count(session, 1), s().procedures.size());

    // TL_ALIAS of a built-in into a slot that nothing calls yet.
    const int32_t copy = machine_hooks.routine_slot(session, "SHOW", 1);
    machine_hooks.make_alias(session, 1, copy, print);
    ASSERT_NE(s().system_procedure(copy), nullptr);
    // The copy shares the implementation of PRINT but goes by the name of its own slot.
    EXPECT_EQ(s().system_procedure(copy)->implementation, &sp_test);
    EXPECT_EQ(s().system_procedure(copy)->name, intern("SHOW"));

    s_routine_slot slot;
    ASSERT_TRUE(compiler_hooks.find_routine("STRTOK", 2, slot));
    EXPECT_EQ(slot.builtin, 1);
    EXPECT_EQ(slot.max_args, 2);
    // A routine named like a built-in is compiled into the $NULL$ module of slot 0, as a
    // procedure, and PRINT stays the built-in.
    compiler_hooks.routine_slot("print", 1, true, slot);
    EXPECT_EQ(slot.builtin, 0);
    EXPECT_EQ(slot.index, 0);
    EXPECT_EQ(slot.module, s().procedure_module(0));
    EXPECT_EQ(output(-2), "module is hidden by system routine: PRINT\n");
    EXPECT_EQ(s().procedures.find(intern("PRINT")), print);
    EXPECT_EQ(link_hooks.system_routine(session, print, 1), s().system_procedure(print));
    // With the third argument false this is a lookup for a call; an unknown name gets a fresh
    // module slot.
    compiler_hooks.routine_slot("newfn", 2, false, slot);
    EXPECT_EQ(slot.builtin, 0);
    EXPECT_EQ(slot.module, s().function_module(slot.index));

    const char* names[] = {intern("A"), intern("B")};
    // The name is given in lower case and stored as BLK, as the lookups below show.
    s_common_block* block = compiler_hooks.create_common("blk", names, 2, intern("$MAIN$"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->segment, 15u);
    EXPECT_EQ(block->names.size, 2u);
    EXPECT_EQ(compiler_hooks.find_common("BLK"), block);
    EXPECT_EQ(compiler_hooks.find_common("OTHER"), nullptr);
    // The segment number is an index into the session's segment table: entry 15 holds the address
    // of the block's first variable, so code can reach the variables through that number.
    EXPECT_EQ(s().segment_table.data[15], s().find_common(intern("BLK"))->store.variables.data);
}

// TL_ALIAS on a name that is an alias already: the slot takes the new routine whatever it held,
// no unit that code may hold is freed, and calls linked to the old routine follow.
TEST_F(RegistryTest, AnAliasIsPointedAgainWhateverItsSlotHeld) {
    register_routine_table(s(), test_routines);
    c_session* session = &s();
    const int32_t print = s().procedures.find(intern("PRINT"));
    const int32_t other = s().procedures.find(intern("CALL_METHOD"));
    // UP plays the compiled routine: two cleared code units and a stamp that is not 0, which makes
    // it count as defined.
    const int32_t up = s().procedure_slot("UP");
    c_module* up_module = s().procedure_module(up);
    up_module->code.resize(2);
    for (code_unit& u : up_module->code) u.clear();
    up_module->compile_stamp = 1;
    // A compiled caller of the alias, linked to whatever it stood for.
    const int32_t alias = s().procedure_slot("PALIAS");
    c_module* caller = s().procedure_module(s().procedure_slot("CALLER"));
    // The length of a call without arguments or keywords; the caller's code is that one call.
    const int32_t length = call_layout::call_length(false, 0, 0);
    caller->code.resize(uint64_t(length));
    for (code_unit& u : caller->code) u.clear();
    caller->code[0].set_header(OP_USERPRO, length);
    // The unit starts out holding a slot index. Linking must replace it with a pointer to the
    // routine itself, which is what the checks below look for.
    caller->code[call_layout::routine_unit].set_routine_index(alias);
    // A value other than 0 that linking has to reset. A cache filled for the old routine would be
    // wrong for the new one.
    caller->code[call_layout::keyword_cache_unit(0)].word[0] = 7;
    // Checks the call site as a whole: the opcode for the kind of routine, the pointer to it and
    // an emptied keyword cache. If any of them stayed behind, the call would mix the old routine
    // with the new.
    auto site_calls = [&](uint32_t op, const void* routine) {
        return caller->code[0].opcode() == op && caller->code[call_layout::routine_unit].pointer<void>() == routine &&
               caller->code[call_layout::keyword_cache_unit(0)].word[0] == 0;
    };

    machine_hooks.make_alias(session, 1, alias, up);
    // Asking for the alias gives the module of UP itself, not a copy of it.
    EXPECT_EQ(s().procedure_module(alias), up_module);
    EXPECT_TRUE(site_calls(OP_USERPRO, up_module));
    // Kept so that the next step can show that the slot's entry is not replaced. A called slot
    // keeps its module and notes the built-in in builtin_alias.
    c_prog* entry = s().procedures.at(alias);
    machine_hooks.make_alias(session, 1, alias, print);
    EXPECT_EQ(s().procedures.at(alias), entry);
    EXPECT_EQ(static_cast<c_module*>(entry)->builtin_alias, s().system_procedure(print));
    // The call changes kind along with its target, from OP_USERPRO to OP_SYSPRO.
    EXPECT_TRUE(site_calls(OP_SYSPRO, s().system_procedure(print)));
    machine_hooks.make_alias(session, 1, alias, up);
    // The note must be cleared when the alias goes back to a user routine, or the slot would still
    // stand for PRINT.
    EXPECT_EQ(static_cast<c_module*>(entry)->builtin_alias, nullptr);
    EXPECT_TRUE(site_calls(OP_USERPRO, up_module));

    // A slot nothing calls takes a copy of the built-in; pointed again, the copy is replaced and
    // kept, to a built-in or to a compiled routine.
    const int32_t show = s().procedure_slot("SHOW");
    machine_hooks.make_alias(session, 1, show, print);
    // Remembered in order to find this copy again in the retired list at the end.
    c_syscall* first = s().system_procedure(show);
    ASSERT_NE(first, nullptr);
    // Turns the call site back into an unlinked call, this time to SHOW, so that the next change
    // of the alias has a caller to update.
    caller->code[call_layout::routine_unit].set_routine_index(show);
    machine_hooks.make_alias(session, 1, show, other);
    ASSERT_NE(s().system_procedure(show), nullptr);
    EXPECT_EQ(s().system_procedure(show)->aliased, s().system_procedure(other));
    EXPECT_EQ(s().system_procedure(show)->name, intern("SHOW"));
    // The call goes to CALL_METHOD's own unit and not to the copy in the slot, so replacing the
    // copy later does not affect it.
    EXPECT_TRUE(site_calls(OP_SYSPRO, s().system_procedure(other)));
    machine_hooks.make_alias(session, 1, show, up);
    // After this change the slot is no longer a built-in: the system lookup gives null and the
    // module lookup gives UP.
    EXPECT_EQ(s().system_procedure(show), nullptr);
    EXPECT_EQ(s().procedure_module(show), up_module);
    EXPECT_TRUE(site_calls(OP_USERPRO, up_module));
    // Two copies were replaced, first the one of PRINT and then the one of CALL_METHOD. Both are
    // kept, since compiled code may still hold a pointer to them.
    ASSERT_EQ(s().procedures.retired.size, 2u);
    EXPECT_EQ(s().procedures.retired[0], first);
}

// ---- the built-in table ----

TEST(BuiltinTable, SortedOnceAndEndedByANullName) {
    const routine_record* table = builtin_routine_table();
    EXPECT_TRUE(routine_table_in_order(table));
    size_t n = 0;
    while (table[n].name) ++n;
    // The closing row with the null name is not part of the list, so counting up to it gives
    // exactly the list's size.
    EXPECT_EQ(n, builtin_routine_list().size());
    EXPECT_TRUE(routine_table_in_order(test_routines));  // equal neighbours are in order
    // sp_print is placed before sf_abs, which breaks the order; row 8 is the null name that ends
    // the table.
    const routine_record unsorted[] = {test_routines[6], test_routines[0], test_routines[8]};
    EXPECT_FALSE(routine_table_in_order(unsorted));
}

// The routines a user routine of the same name would take precedence over carry the bit (it is
// read by nothing: built-ins always win).
TEST(BuiltinTable, UserPrecedenceRoutinesCarryTheirAttribute) {
    // Spelled as in the table, with prefix and in lower case, because the search below compares
    // the raw names.
    const char* const carriers[] = {"sf_file_which", "sf_filepath",       "sf_json_parse", "sf_json_serialize",
                                    "sf_parse_url",  "sf_query_ascii",    "sf_read_ascii", "sf_rstrpos",
                                    "sf_str_sep",    "sp_doc_library",    "sp_popd",       "sp_printd",
                                    "sp_pushd",      "sp_resolve_all"};
    for (const char* name : carriers) {
        const routine_record* found = nullptr;
        for (const routine_record& r : builtin_routine_list())
            if (std::strcmp(r.name, name) == 0) found = &r;
        ASSERT_NE(found, nullptr) << name;
        // Comparing with the whole constant requires all of its bits to be set, however many it
        // has.
        EXPECT_EQ(found->attributes & ROUTINE_USER_PRECEDENCE, ROUTINE_USER_PRECEDENCE) << name;
    }
}

TEST_F(RegistryTest, RegistersTheBuiltInTable) {
    register_builtin_routines(s());
    for (const routine_record& r : builtin_routine_list()) {
        // Skips the three-letter prefix, so "sf_file_which" becomes FILE_WHICH once it is in upper
        // case.
        std::string name = r.name + 3;
        // The cast matters where char is signed: toupper is undefined for negative values other
        // than EOF.
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(builtin(int32_t(r.kind), name.c_str()), nullptr) << name;
    }
}

}  // namespace
}  // namespace tl::test
