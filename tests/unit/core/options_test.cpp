/*
 * Checks the command-line parser. A specification lists the options: name=i takes an integer,
 * name=s a text, and a bare name is a flag. The constructor does all the parsing and sorts the
 * arguments into options, words and extra arguments, raising E_NOOPT for an option it does not
 * know; the lookups by name then read the results. Words and extra arguments come back joined,
 * with a blank after each one.
 */
#include "core/options.h"

#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

constexpr const char* session_options =
    "e=s,h,v,cache=i,ncpu=i,print,help,daemon,fg,no-history,host=s,port=s,logfile=s,output=s,VUV_STARTUP=s,";

std::string str(const char* engine_text) { return std::string(engine_text, text_length(engine_text)); }
std::string str(const c_string<32>& s) { return std::string(s.text(), s.length()); }

struct s_int_case {
    std::vector<const char*> args;
    const char* name;
    int32_t value;
};

TEST(Options, IntegerOptionsAndFlags) {
    // An integer option without a value counts as 1, and one that is not given as 0. After a bare
    // name or an empty "=", the next argument supplies the value if there is one. Reading stops at
    // the first character that is not a digit, so +12kb gives 12 and x gives 0. 4294967297 is 2^32
    // + 1 and wraps to 1.
    const s_int_case cases[] = {
        {{"-cache=16"}, "cache", 16},
        {{"-cache", "16"}, "cache", 16},
        {{"-cache"}, "cache", 1},
        {{"-cache="}, "cache", 1},
        {{"-cache=", "20"}, "cache", 20},
        {{"-cache=-7"}, "cache", -7},
        {{"-cache=+12kb"}, "cache", 12},
        {{"-cache=4294967297"}, "cache", 1},  // 32-bit accumulation
        {{"-ncpu=x"}, "ncpu", 0},
        {{"-daemon"}, "daemon", 1},
        {{"-daemon=0"}, "daemon", 0},
        {{"-daemon", "5"}, "daemon", 1},  // a flag takes no next argument
        {{"-h"}, "h", 1},
        {{}, "cache", 0},
        {{"-ncpu=2", "-ncpu=3"}, "ncpu", 3},  // the later wins
        {{"-32", "-v"}, "v", 1},
        {{"-no-history"}, "no-history", 1},
    };
    for (const s_int_case& k : cases) {
        c_options o(session_options, uint32_t(k.args.size()), k.args.data());
        EXPECT_EQ(o.int_option(k.name), k.value) << (k.args.empty() ? "" : k.args[0]);
    }
}

TEST(Options, FlagDoesNotConsumeAWord) {
    const char* args[] = {"-daemon", "file.pro"};
    c_options o(session_options, 2, args);
    EXPECT_EQ(o.int_option("daemon"), 1);
    EXPECT_EQ(str(o.words()), "file.pro ");
}

TEST(Options, StringOptions) {
    struct s_case {
        std::vector<const char*> args;
        const char* name;
        const char* value;
    };
    // A text option at the end without a value reads the same as one never given: both are empty.
    const s_case cases[] = {
        {{"-e", "print, 1"}, "e", "print, 1"},
        {{"-e"}, "e", ""},
        {{"-output=log.txt"}, "output", "log.txt"},
        {{"-VUV_STARTUP", "~/start.pro"}, "VUV_STARTUP", "~/start.pro"},
        {{"-host=a", "-host=b"}, "host", "b"},
        {{}, "port", ""},
    };
    for (const s_case& k : cases) {
        c_options o(session_options, uint32_t(k.args.size()), k.args.data());
        EXPECT_EQ(str(o.string_option(k.name)), k.value);
    }
}

TEST(Options, WordsAndExtraArguments) {
    struct s_case {
        std::vector<const char*> args;
        const char* words;
        const char* extra;
    };
    // A lone "-" is a word. -arg passes on just the one argument after it, even one that starts
    // with a dash, while -args passes on all the rest. -32 is accepted and dropped, so it shows up
    // in neither list.
    const s_case cases[] = {
        {{"a.pro", "-", "b"}, "a.pro - b ", ""},
        {{"-args", "a", "-b", "c"}, "", "a -b c "},
        {{"w", "-arg", "x", "-arg", "-y", "z"}, "w z ", "x -y "},
        {{"-arg"}, "", ""},
        {{"-args"}, "", ""},
        {{"-args", "-zzz"}, "", "-zzz "},  // nothing after -args is an option
        {{"x", "-32", "y"}, "x y ", ""},
    };
    for (const s_case& k : cases) {
        c_options o(session_options, uint32_t(k.args.size()), k.args.data());
        EXPECT_EQ(str(o.words()), k.words);
        EXPECT_EQ(str(o.extra_arguments()), k.extra);
    }
}

TEST(Options, UnknownOptionsRaiseNoopt) {
    // Names must match in full and in case, so -cach and -E are unknown. The refused argument
    // stands last in each list, which is why args.back() is the expected error text, dash
    // included.
    const std::vector<std::vector<const char*>> cases = {
        // the key of -e=x=1 runs to the last "=", so it is "e=x"
        {"-zzz"}, {"-v", "-zzz"}, {"-e=x=1"}, {"-arg=x"}, {"--"}, {"-cach"}, {"-E"},
    };
    for (const auto& args : cases) {
        // Read before construction because a constructor that throws runs no destructor: it has to
        // free what it has taken by itself.
        const int64_t before = mem_stats_read().current_bytes;
        try {
            c_options o(session_options, uint32_t(args.size()), args.data());
            ADD_FAILURE() << "no error for " << args.back();
        } catch (const c_error& e) {
            // A failed construction leaves nothing allocated.
            EXPECT_EQ(mem_stats_read().current_bytes, before) << "leak after " << args.back();
            EXPECT_EQ(e.code, E_NOOPT);
            EXPECT_STREQ(e.text, args.back());
            EXPECT_STREQ(error_message_text(e, ""), (std::string("invalid option: ") + args.back()).c_str());
        }
    }
}

TEST(Options, UnknownNamesInLookupsRaiseNoopt) {
    c_options o(session_options, 0, nullptr);
    // The type is part of the lookup: e exists, but as a text option, so int_option refuses it,
    // just as string_option refuses cache below.
    const char* names[] = {"zzz", "cach", "e"};
    for (const char* n : names) {
        try {
            (void)o.int_option(n);
            ADD_FAILURE() << n;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_NOOPT);
            EXPECT_STREQ(e.text, n);
        }
    }
    try {
        (void)o.string_option("cache");
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOOPT);
        EXPECT_STREQ(e.text, "cache");
    }
}

TEST(Options, SpecificationForms) {
    // "=i" alone is too short to take a value, so it is a flag named "=i"; duplicates share a slot.
    const char* args[] = {"-n=5", "-s", "text", "-n=6", "-x"};
    // The empty entry between the two commas must not end the list: x, which follows it, is still
    // known.
    c_options o("n=i,s=s,=i,n=i,,x", 5, args);
    EXPECT_EQ(o.int_option("n"), 6);
    EXPECT_EQ(str(o.string_option("s")), "text");
    EXPECT_EQ(o.int_option("=i"), 0);
    EXPECT_EQ(o.int_option("x"), 1);
}

TEST(Options, ManyOptionsAndLongValues) {
    std::string option_list;
    for (int i = 0; i < 100; ++i) option_list += "o" + std::to_string(i) + "=i,t" + std::to_string(i) + "=s,";
    std::vector<std::string> storage;
    for (int i = 0; i < 100; ++i) {
        storage.push_back("-o" + std::to_string(i) + "=" + std::to_string(i * 3));
        storage.push_back("-t" + std::to_string(i));
        storage.push_back(std::string(200 + i, char('a' + i % 26)));
    }
    std::vector<const char*> args;
    // The pointers are taken only after storage is complete. A growing vector moves its strings,
    // and short ones keep their characters inside the object, so earlier pointers would dangle.
    for (auto& s : storage) args.push_back(s.c_str());
    const int64_t before = mem_stats_read().current_bytes;
    {
        c_options o(option_list.c_str(), uint32_t(args.size()), args.data());
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(o.int_option(("o" + std::to_string(i)).c_str()), i * 3);
            EXPECT_EQ(str(o.string_option(("t" + std::to_string(i)).c_str())),
                      std::string(200 + i, char('a' + i % 26)));
        }
        // Shows that the object does hold counted memory; without this the equality after the
        // scope could pass with nothing counted at all.
        EXPECT_GT(mem_stats_read().current_bytes, before);
    }
    EXPECT_EQ(mem_stats_read().current_bytes, before);  // the destructor frees everything
}

}  // namespace
}  // namespace tl
