/*
 * Runs the host layer's path, file, directory and temporary-name functions against a real file
 * system. Tests that reach files by relative names first enter a c_scratch_dir, because the
 * working directory belongs to the whole process and decides what such names mean. Environment
 * changes go through c_env_guard. Failures arrive as a thrown c_error, which caught() turns into a
 * value so that its code and text can be compared; file_create_beside instead returns -1 and
 * leaves the reason in errno.
 */
#include "host/host_files.h"

#include "core/error.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_env_guard;
using test::c_scratch_dir;

std::string str(const c_host_text& t) { return std::string(t.view()); }

template <typename F>
c_error caught(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e;
    }
    // Code 0 stands for "nothing was thrown", so a call that wrongly succeeds shows up as a
    // mismatch with the expected code.
    return c_error(0);
}

// Works on the text alone and expects an absolute path without a trailing slash: "/tmp/x" gives
// "/tmp". For "/x" the only slash is at 0, where substr would give an empty string, hence the
// special case.
std::string parent_of(const std::string& dir) {
    const size_t k = dir.rfind('/');
    return k == 0 ? "/" : dir.substr(0, k);
}

TEST(HostFiles, AbsoluteAndBasename) {
    // Trailing slashes do not count towards the last component ("/a/b//" gives "b"), and a path of
    // slashes alone gives "/". Backslashes and drive letters are ordinary characters here, so
    // "C:x" is a relative name and comes back whole.
    struct {
        const char* path;
        bool absolute;
        const char* basename;
    } cases[] = {
        {"/dir/file.txt", true, "file.txt"}, {"dir/", false, "dir"},     {"/", true, "/"},
        {"///", true, "/"},                  {"", false, ""},            {"file", false, "file"},
        {"a\\b", false, "a\\b"},             {"/a/b//", true, "b"},      {"C:x", false, "C:x"},
        {"\\x", false, "\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;
        EXPECT_EQ(str(path_basename(c.path)), c.basename) << c.path;
    }
}

TEST(HostFiles, NormaliseFullAndDirname) {
    c_scratch_dir scratch;
    ASSERT_TRUE(scratch.enter());
    scratch.make_dir("sub");
    // The expected paths are built on what current_dir() reports, so they hold however the scratch
    // path itself is spelled.
    const std::string cwd = str(current_dir());
    // An absolute path keeps its ".." under normalise_path, while a relative one is resolved on
    // its text. In "sub/./../sub2//y" the "." is dropped, ".." cancels "sub" and the double slash
    // shrinks to one, leaving "/sub2/y" below the working directory although sub2 does not exist.
    struct {
        c_host_text (*fn)(const char*);
        const char* path;
        std::string expected;
    } cases[] = {
        {normalise_path, "", cwd},
        {normalise_path, "/a/../b", "/a/../b"},
        {normalise_path, "../x", parent_of(cwd) + "/x"},
        {normalise_path, "sub/./../sub2//y", cwd + "/sub2/y"},
        {normalise_path, "sub", cwd + "/sub"},
        {full_path, "sub/f.txt", cwd + "/sub/f.txt"},
        {full_path, "/a/b", "/a/b"},
        {full_path, "sub/", cwd + "/sub"},
        {full_path, "nofile", cwd + "/nofile"},
        {path_dirname, "/name", "/"},
        {path_dirname, "/dir/file.txt", "/dir"},
        {path_dirname, "x", cwd},
        {path_dirname, "a/b", cwd + "/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(c.fn(c.path)), c.expected) << c.path;
}

TEST(HostFiles, MakeDirs) {
    c_scratch_dir scratch;
    ASSERT_TRUE(scratch.enter());
    // The ".." is resolved before anything is made: the path becomes "a/c", so "a/b" must never
    // appear.
    make_dirs("a/b/../c");
    EXPECT_TRUE(is_directory("a"));
    EXPECT_TRUE(is_directory("a/c"));
    EXPECT_FALSE(file_info("a/b").exists);
    make_dirs("a/b/../c");  // existing directories are passed over
    make_dirs("");
    // Neither p nor q exists yet, and the trailing slash must not ask for a further, nameless
    // directory.
    make_dirs((scratch.path() + "/p/q/").c_str());
    EXPECT_TRUE(is_directory((scratch.path() + "/p/q").c_str()));
    // A leading ".." stays outside the working directory.
    ASSERT_EQ(chdir("a"), 0);
    make_dirs("../up");
    EXPECT_TRUE(is_directory((scratch.path() + "/up").c_str()));
    EXPECT_FALSE(file_info("up").exists);

    // A second scratch directory is needed because "a" is already a directory in the first. Here
    // "a" is a regular file, so nothing can be made below it.
    c_scratch_dir other;
    ASSERT_TRUE(other.enter());
    other.write_file("a", "x");
    c_error e = caught([] { make_dirs("a/b/../c"); });
    EXPECT_EQ(e.code, E_MKDIR);
    EXPECT_EQ(e.code, 92);
    // The error carries the path as the caller wrote it, not the resolved "a/c".
    EXPECT_STREQ(e.text, "a/b/../c");
}

TEST(HostFiles, FileInfo) {
    c_scratch_dir scratch;
    ASSERT_TRUE(scratch.enter());
    // An empty name is an error, whereas a name that is merely missing gives a record of zeros.
    EXPECT_EQ(caught([] { file_info(""); }).code, 39);
    s_file_info none = file_info("missing");
    s_file_info zero{};
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);

    scratch.write_file("f.txt", "hello");
    // The mode is set explicitly, since the one given at creation depends on the umask. 0640 lets
    // the owner read and write but not execute, which the three access flags below repeat.
    chmod("f.txt", 0640);
    s_file_info f = file_info("f.txt");
    EXPECT_EQ(f.exists, 1);
    EXPECT_EQ(f.regular, 1);
    EXPECT_EQ(f.directory, 0);
    EXPECT_EQ(f.size, 5);
    EXPECT_EQ(f.mode, 0640);
    EXPECT_EQ(f.read, 1);
    EXPECT_EQ(f.write, 1);
    EXPECT_EQ(f.execute, 0);
    EXPECT_GT(f.mtime, 0);

    scratch.make_dir("d");
    // Trailing slashes must not change the answer. Nothing touches the directory between the two
    // calls, so even the times agree byte for byte.
    s_file_info d1 = file_info("d"), d2 = file_info("d//");
    EXPECT_EQ(d1.directory, 1);
    EXPECT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0);
    EXPECT_EQ(file_info("/").directory, 1);
    EXPECT_EQ(file_info("//").directory, 1);

    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    s_file_info l = file_info("dangling");
    // A link counts as existing even when its target does not; dangling_symlink tells the two
    // cases apart.
    EXPECT_EQ(l.exists, 1);
    EXPECT_EQ(l.symlink, 1);
    EXPECT_EQ(l.dangling_symlink, 1);
    EXPECT_EQ(l.regular, 0);
    ASSERT_EQ(symlink("f.txt", "link"), 0);
    s_file_info k = file_info("link");
    // For a link that resolves, the symlink flag describes the link while regular describes the
    // file behind it.
    EXPECT_EQ(k.symlink, 1);
    EXPECT_EQ(k.dangling_symlink, 0);
    EXPECT_EQ(k.regular, 1);
    EXPECT_EQ(k.size, 5);

    // Sizes beyond 32 bits come through exactly (a sparse file).
    int fd = ::open("big", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // This is 3221225479, above the signed 32-bit maximum of 2147483647, so a size squeezed
    // through an int32_t would come out wrong. ftruncate sets the length without writing the data.
    const int64_t big = (int64_t(3) << 30) + 7;
    ASSERT_EQ(ftruncate(fd, big), 0);
    ::close(fd);
    EXPECT_EQ(file_info("big").size, big);
}

TEST(HostFiles, TempDirectoryChain) {
    c_env_guard env;
    // All five are cleared so that the first check reaches the built-in default. The variables are
    // then set from weakest to strongest without clearing any, so each new answer proves that the
    // later one wins over those before it.
    for (const char* v : {"TL_TMPDIR", "VUV_TMPDIR", "TMPDIR", "TMP", "TEMP"}) env.unset(v);
    EXPECT_EQ(str(temp_dir()), "/tmp/");
    env.set("TEMP", "/t4");
    // TEMP and TMPDIR values end in exactly one slash, added to "/t4" and not doubled on "/t2/".
    // The values of VUV_TMPDIR and TL_TMPDIR come back as they were set.
    EXPECT_EQ(str(temp_dir()), "/t4/");
    env.set("TMPDIR", "/t2/");
    EXPECT_EQ(str(temp_dir()), "/t2/");
    env.set("VUV_TMPDIR", "/v");
    EXPECT_EQ(str(temp_dir()), "/v");
    env.set("TL_TMPDIR", "/own");
    EXPECT_EQ(str(temp_dir()), "/own");
}

TEST(HostFiles, TempFileNames) {
    c_scratch_dir scratch;
    c_env_guard env;
    env.set("TL_TMPDIR", scratch.path());
    c_host_text a = temp_file_name(), b = temp_file_name();
    EXPECT_NE(str(a), str(b));
    for (const c_host_text* t : {&a, &b}) {
        EXPECT_EQ(str(*t).rfind(scratch.path() + "/tl_", 0), 0u) << str(*t);
        struct stat st {};
        // The name comes with its file already created, open to the owner alone.
        ASSERT_EQ(stat(t->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    env.set("TL_TMPDIR", scratch.at("missing"));
    EXPECT_EQ(caught([] { temp_file_name(); }).code, E_NOFILE);
}

TEST(HostFiles, FilesBesideATarget) {
    c_scratch_dir scratch;
    const std::string target = scratch.at("out.dat");
    // The umask applies, as to any new file; each name is new, in the target's directory.
    const mode_t saved = umask(027);
    c_host_text a, b;
    const int fa = file_create_beside(target.c_str(), a);
    const int fb = file_create_beside(target.c_str(), b);
    umask(saved);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(str(a), str(b));
    for (const c_host_text* t : {&a, &b}) {
        EXPECT_EQ(str(*t).rfind(target + ".tmp-", 0), 0u) << str(*t);
        // Eleven more characters: five for ".tmp-" and six that make the name new.
        EXPECT_EQ(str(*t).size(), target.size() + 11);
        struct stat st {};
        // lstat does not follow links, so a symbolic link under this name would fail the
        // regular-file check.
        ASSERT_EQ(lstat(t->c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    EXPECT_EQ(write(fa, "x", 1), 1);
    close(fa);
    close(fb);
    // No directory to make it in: -1 and the reason.
    c_host_text none;
    EXPECT_EQ(file_create_beside(scratch.at("missing/out.dat").c_str(), none), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(HostFiles, HomeAndExecutable) {
    c_env_guard env;
    env.set("HOME", "/home/someone");
    EXPECT_EQ(str(home_dir()), "/home/someone");
    env.unset("HOME");
    EXPECT_FALSE(home_dir().empty());  // the password entry
    c_host_text exe = executable_path();
    EXPECT_TRUE(is_absolute_path(exe.c_str()));
    EXPECT_TRUE(file_info(exe.c_str()).regular);
}

TEST(HostFiles, CopyMoveDelete) {
    c_scratch_dir scratch;
    ASSERT_TRUE(scratch.enter());
    std::string content(10000, 'x');
    // The odd byte at 4096 makes a shifted or repeated block visible, and 10000 is no multiple of
    // 4096, so the last block is a partial one.
    content[4096] = 'y';
    scratch.write_file("src", content);
    copy_file("src", "dst");
    EXPECT_EQ(test::read_file("dst"), content);
    scratch.write_file("dst", std::string(20000, 'z'));
    copy_file("src", "dst");  // an existing, longer target is replaced
    EXPECT_EQ(test::read_file("dst"), content);

    c_error e = caught([] { copy_file("nosuch", "x"); });
    EXPECT_EQ(e.code, E_NOFILE);
    EXPECT_STREQ(e.text, "nosuch");
    // The source must be found missing before the target is created, or an empty "x" would be left
    // behind.
    EXPECT_FALSE(file_info("x").exists);
    e = caught([] { copy_file("src", "nodir/x"); });
    EXPECT_EQ(e.code, E_NOFILE);
    // The text names whichever path failed, here the target.
    EXPECT_STREQ(e.text, "nodir/x");
    // Copying a file onto itself must not lose it.
    EXPECT_EQ(caught([] { copy_file("src", "./src"); }).code, E_FILEOP);
    EXPECT_EQ(test::read_file("src"), content);

    move_file("dst", "moved");
    EXPECT_FALSE(file_info("dst").exists);
    EXPECT_EQ(test::read_file("moved"), content);
    EXPECT_EQ(caught([] { move_file("nosuch", "x"); }).code, E_NOFILE);

    delete_file("moved");
    EXPECT_FALSE(file_info("moved").exists);
    e = caught([] { delete_file("moved"); });
    EXPECT_EQ(e.code, E_DELETE);
    EXPECT_STREQ(e.text, "moved");

    scratch.make_dir("d1");
    move_dir("d1", "d2");
    EXPECT_TRUE(is_directory("d2"));
    // d1 has already been moved away. The text is a fixed phrase here, not a path.
    e = caught([] { move_dir("d1", "d3"); });
    EXPECT_EQ(e.code, E_INTERN);
    EXPECT_STREQ(e.text, "dir move");
    // An empty name is passed over without an error; a missing directory is not.
    remove_dir("");
    remove_dir("d2");
    EXPECT_FALSE(file_info("d2").exists);
    EXPECT_EQ(caught([] { remove_dir("d2"); }).code, E_DELETE);
}

TEST(HostFiles, TruncateModeAndChangeDir) {
    c_scratch_dir scratch;
    ASSERT_TRUE(scratch.enter());
    scratch.write_file("f", "abcdef");
    truncate_file("f", 3);
    EXPECT_EQ(test::read_file("f"), "abc");
    c_error e = caught([] { truncate_file("nosuch", 0); });
    EXPECT_EQ(e.code, E_INTERN);
    EXPECT_STREQ(e.text, "nosuch");

    change_mode("f", 0600);
    EXPECT_EQ(file_info("f").mode, 0600);
    EXPECT_EQ(caught([] { change_mode("nosuch", 0600); }).code, E_FILEOP);

    scratch.make_dir("in");
    change_dir("in");
    EXPECT_EQ(str(current_dir()), str(normalise_path((scratch.path() + "/in").c_str())));
    EXPECT_EQ(caught([] { change_dir("nosuch"); }).code, E_DIROP);
}

TEST(HostFiles, DirectoryListing) {
    c_scratch_dir scratch;
    ASSERT_TRUE(scratch.enter());
    scratch.write_file("MyFunc.pro", "");
    scratch.write_file("other.txt", "");
    s_dir_reader r{};
    dir_open(r, (scratch.path() + "/").c_str(), false);
    // The reader keeps the path without its trailing slash.
    EXPECT_STREQ(r.path.text(), scratch.path().c_str());
    std::vector<std::string> names;
    // An empty name marks the end of the listing. The order is up to the file system, so the names
    // are sorted before they are compared.
    for (const char* n = dir_next(r); *n; n = dir_next(r)) names.push_back(n);
    dir_close(r);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "MyFunc.pro", "other.txt"}));

    s_dir_reader lenient{};
    // With true, a missing directory reads as an empty one. An empty path is still refused, as
    // checked below.
    dir_open(lenient, "missing", true);
    EXPECT_STREQ(dir_next(lenient), "");
    dir_close(lenient);

    s_dir_reader strict{};
    c_error e = caught([&] { dir_open(strict, "other.txt", false); });
    EXPECT_EQ(e.code, E_NOTDIR);
    EXPECT_STREQ(e.text, "other.txt");
    EXPECT_EQ(caught([&] { dir_open(strict, "missing", false); }).code, E_NOTDIR);
    EXPECT_EQ(caught([&] { dir_open(strict, "", true); }).code, E_EMPTY);

    // The answer is the name as spelled on disk, or empty text when nothing matches.
    EXPECT_EQ(str(find_name_ignoring_case(".", "myfunc.pro")), "MyFunc.pro");
    EXPECT_EQ(str(find_name_ignoring_case(scratch.path().c_str(), "MYFUNC.PRO")), "MyFunc.pro");
    EXPECT_TRUE(find_name_ignoring_case(".", "absent.pro").empty());
}

}  // namespace
}  // namespace tl
