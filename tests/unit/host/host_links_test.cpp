// Links, the environment listing, typed directory entries and the one-component pattern.
#include "core/error.h"
#include "host/file_pattern.h"
#include "host/host_env.h"
#include "host/host_files.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace tl {
namespace {

using test::c_env_guard;
using test::c_scratch_dir;

// Takes a plain function pointer, so the lambdas passed in cannot capture; the directory reaches
// them as the argument. 0 means that nothing was thrown.
int32_t code_of(void (*f)(const std::string&), const std::string& dir) {
    try {
        f(dir);
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

TEST(HostLinks, SymbolicLinksKeepTheTargetTextAndRefuseExistingNames) {
    c_scratch_dir d;
    d.write_file("f", "data");
    // The target is stored as written and not checked: "f" is read relative to the link's own
    // directory, and the second link may point nowhere.
    make_symlink("f", d.at("l").c_str());
    make_symlink("../nowhere/at/all", d.at("dangling").c_str());
    EXPECT_EQ(read_link(d.at("l").c_str()).view(), "f");
    EXPECT_EQ(read_link(d.at("dangling").c_str()).view(), "../nowhere/at/all");
    EXPECT_TRUE(file_info(d.at("dangling").c_str()).dangling_symlink);
    static std::string dir;
    dir = d.path();
    EXPECT_EQ(code_of([](const std::string& p) { make_symlink("x", (p + "/f").c_str()); }, dir), E_OVER);
    // A dangling link still occupies its name, so a test that followed it and found no file would
    // give the wrong answer. A missing parent directory is a different error, E_FILEOP.
    EXPECT_EQ(code_of([](const std::string& p) { make_symlink("x", (p + "/dangling").c_str()); }, dir), E_OVER);
    EXPECT_EQ(code_of([](const std::string& p) { make_symlink("x", (p + "/no/dir/l").c_str()); }, dir), E_FILEOP);
    EXPECT_EQ(code_of([](const std::string& p) { read_link((p + "/missing").c_str()); }, dir), E_NOFILE);
    // The name exists but is not a link, which is told apart from the missing name above.
    EXPECT_EQ(code_of([](const std::string& p) { read_link((p + "/f").c_str()); }, dir), E_FILEOP);
}

TEST(HostLinks, ReadLinkReturnsTargetsOfAnyLength) {
    c_scratch_dir d;
    // The target need not exist, so its length is free to go far beyond a usual file name while
    // staying below the 4096-byte path limit of Linux.
    const std::string target(3000, 'x');
    make_symlink(target.c_str(), d.at("long").c_str());
    EXPECT_EQ(read_link(d.at("long").c_str()).view(), target);
}

TEST(HostLinks, HardLinksShareDeviceAndInode) {
    c_scratch_dir d;
    d.write_file("f", "data");
    make_hard_link(d.at("f").c_str(), d.at("h").c_str());
    const s_file_info a = file_info(d.at("f").c_str()), b = file_info(d.at("h").c_str());
    // An inode number is unique only within its device, so both must agree before two names mean
    // one file.
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.inode, b.inode);
    static std::string dir;
    dir = d.path();
    // An existing name is refused even though it already is a link to the same file.
    EXPECT_EQ(code_of([](const std::string& p) { make_hard_link((p + "/f").c_str(), (p + "/h").c_str()); }, dir),
              E_OVER);
    EXPECT_EQ(code_of([](const std::string& p) { make_hard_link((p + "/none").c_str(), (p + "/h2").c_str()); }, dir),
              E_FILEOP);
}

TEST(HostEnvironment, ListingIsSortedByBytesAndRemovalWorks) {
    c_env_guard env;
    // Set in reverse order, so the listing cannot come out sorted merely by order of insertion.
    env.set("TL_LIST_B", "2");
    env.set("TL_LIST_A", "1");
    env.unset("TL_LIST_GONE");
    EXPECT_TRUE(put_or_remove_env("TL_LIST_GONE=here"));
    // Nothing after the equals sign removes the variable instead of setting it to an empty value;
    // the count at the end confirms that no entry is left.
    EXPECT_TRUE(put_or_remove_env("TL_LIST_GONE="));
    // Text without an equals sign, or with no name before it, is refused by returning false.
    EXPECT_FALSE(put_or_remove_env("no_equals"));
    EXPECT_FALSE(put_or_remove_env("=value"));
    const std::vector<std::string> all = environment_listing();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    const auto a = std::find(all.begin(), all.end(), "TL_LIST_A=1");
    const auto b = std::find(all.begin(), all.end(), "TL_LIST_B=2");
    ASSERT_NE(a, all.end());
    ASSERT_NE(b, all.end());
    EXPECT_LT(a, b);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.rfind("TL_LIST_GONE=", 0) == 0; }), 0);
}

TEST(HostListing, EntryKindsComeFromTheListing) {
    c_scratch_dir d;
    d.make_dir("sub");
    d.write_file("file", "x");
    // The link points at a directory but must be listed as a link. A walk that took it for a
    // directory could follow links round in circles.
    make_symlink("sub", d.at("link").c_str());
    s_dir_reader r{};
    dir_open(r, d.path().c_str(), false);
    std::map<std::string, e_entry_kind> kinds;
    e_entry_kind kind;
    for (const char* name = dir_next_kind(r, kind); *name; name = dir_next_kind(r, kind)) kinds[name] = kind;
    dir_close(r);
    // A file system that does not tell the kind leaves it unknown; the walk then asks.
    for (const auto& [name, expected] : std::map<std::string, e_entry_kind>{
             {"sub", ENTRY_DIRECTORY}, {"file", ENTRY_OTHER}, {"link", ENTRY_LINK}}) {
        ASSERT_TRUE(kinds.count(name)) << name;
        EXPECT_TRUE(kinds[name] == expected || kinds[name] == ENTRY_UNKNOWN) << name;
    }
    // The listing includes the directory itself and its parent, so a caller that descends has to
    // skip both.
    EXPECT_TRUE(kinds.count(".") && kinds.count(".."));
}

TEST(HostMappedFiles, MapsRegularFilesWithContentOnly) {
    c_scratch_dir d;
    const std::string content = "line one\nline two";
    d.write_file("f", content);
    d.write_file("empty", "");
    d.make_dir("sub");
    s_file_map m = map_file_read_only(d.at("f").c_str());
    ASSERT_NE(m.data, nullptr);
    // The length comes from m.size, because a mapped file has no terminating zero to rely on.
    EXPECT_EQ(std::string(m.data, m.size), content);
    unmap_file(m);
    // Unmapping clears the pointer in the record, so a stale address is not left behind.
    EXPECT_EQ(m.data, nullptr);
    // An empty file cannot be mapped, since mmap refuses a length of zero. All three cases give
    // null data without a throw, and unmap_file accepts such a record.
    for (const char* name : {"empty", "sub", "missing"}) {
        s_file_map none = map_file_read_only(d.at(name).c_str());
        EXPECT_EQ(none.data, nullptr) << name;
        unmap_file(none);
    }
}

TEST(NamePattern, MatchesLikeTheExpansion) {
    struct s_case {
        const char* pattern;
        int32_t flags;
        const char* name;
        bool matches;
    };
    // A star does not match a leading dot unless GLOB_PERIOD is set or the pattern spells the dot
    // out. A "]" directly after "[" is a member of the set, and a "[" that is never closed stands
    // for itself. Matching goes by bytes, so "\xe4\xf6" matches although it is not valid UTF-8. In
    // "a*b*c" against "aXbYbZc" the stars can take "X" and "YbZ".
    const s_case cases[] = {
        {"*.txt", 0, "a.txt", true},       {"*.txt", 0, "a.TXT", false},     {"*.txt", 0, ".a.txt", false},
        {"*.txt", GLOB_PERIOD, ".a.txt", true}, {".*", 0, ".hidden", true}, {"a?c", 0, "abc", true},
        {"a?c", 0, "ac", false},           {"[a-c]x", 0, "bx", true},        {"[!a-c]x", 0, "bx", false},
        {"[^a-c]x", 0, "dx", true},        {"[]]x", 0, "]x", true},          {"[ab", 0, "[ab", true},
        {"*", 0, "\xe4\xf6", true},        {"\xe4*", 0, "\xe4x", true},       {"a*b*c", 0, "aXbYbZc", true},
    };
    for (const s_case& c : cases)
        EXPECT_EQ(c_name_pattern(c.pattern, c.flags).matches(c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace tl
