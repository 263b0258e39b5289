// The installation directory found below a prefix, and the prefix found from it: the build tree
// holds everything at its top, an installed tree keeps its data in share/tamrel.
#include "host/install_layout.h"

#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tl {
namespace {

using test::c_scratch_dir;

TEST(InstallLayout, InstallDirOfPrefix) {
    const struct {
        const char* dirs[3];
        const char* routine_file;  // below the prefix, or null
        const char* expected;      // below the prefix
    } cases[] = {
        {{"lib"}, "lib/system_functions.pro", ""},  // the build tree
        {{"share", "share/tamrel", "share/tamrel/lib"}, "share/tamrel/lib/system_functions.pro", "/share/tamrel"},
        {{"share", "share/tamrel", "share/tamrel/lib"}, nullptr, ""},  // no routine library anywhere
        {{"lib", "share", "share/tamrel"}, "lib/system_functions.pro", ""},
    };
    for (const auto& c : cases) {
        c_scratch_dir scratch;
        for (const char* dir : c.dirs)
            if (dir) scratch.make_dir(dir);
        if (c.routine_file) scratch.write_file(c.routine_file, "");
        EXPECT_EQ(install_dir_of_prefix(scratch.path().c_str()), scratch.path() + c.expected)
            << (c.routine_file ? c.routine_file : "none");
    }
}

TEST(InstallLayout, InstallDirOfPrefixIgnoresADirectoryNamedLikeTheStartFile) {
    c_scratch_dir scratch;
    for (const char* dir : {"lib", "lib/system_functions.pro", "share", "share/tamrel", "share/tamrel/lib"})
        scratch.make_dir(dir);
    scratch.write_file("share/tamrel/lib/system_functions.pro", "");
    EXPECT_EQ(install_dir_of_prefix(scratch.path().c_str()), scratch.path() + "/share/tamrel");
}

TEST(InstallLayout, PrefixOfInstallDir) {
    const struct {
        const char* install_dir;
        const char* prefix;
    } cases[] = {
        {"/usr/local/share/tamrel", "/usr/local"},
        {"/usr/local/share/tamrel/", "/usr/local"},
        {"/share/tamrel", "/"},
        {"/home/me/tamrel/build", "/home/me/tamrel/build"},
        {"/opt/share/tamrel2", "/opt/share/tamrel2"},
        {"/opt/myshare/tamrel", "/opt/myshare/tamrel"},
    };
    for (const auto& c : cases) EXPECT_EQ(install_prefix(c.install_dir), c.prefix) << c.install_dir;
}

}  // namespace
}  // namespace tl
