// Test helpers: a scratch directory made with mkdtemp (removed with everything in it), the
// working directory moved into it for the test, and environment variables restored afterwards.
#pragma once

#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace tl::test {

class c_scratch_dir {
public:
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string. If it
    // fails, path_ stays empty and the destructor removes nothing.
    c_scratch_dir() {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer)) previous_ = buffer;
        std::string pattern = "/tmp/tl_session_test_XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~c_scratch_dir() {
        // Leaves the scratch directory before deleting it, so that the process is not left in a
        // removed working directory. A failing chdir does not stop the removal.
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
        }
        // FTW_DEPTH visits contents before their directory, since remove fails on a directory that
        // is not empty. FTW_PHYS removes symbolic links themselves instead of following them,
        // which matters for tests that build link cycles.
        if (!path_.empty()) nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    c_scratch_dir(const c_scratch_dir&) = delete;
    c_scratch_dir& operator=(const c_scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }
    bool enter() const { return chdir(path_.c_str()) == 0; }

    void write_file(const std::string& relative, const std::string& content) const {
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    void make_dir(const std::string& relative) const { mkdir(at(relative).c_str(), 0777); }

private:
    std::string path_;
    std::string previous_;

    static int remove_entry(const char* p, const struct stat*, int, FTW*) { return ::remove(p); }
};

class c_env_guard {
public:
    ~c_env_guard() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
    void save(const std::string& name) {
        // The first save wins: a test that sets COLUMNS several times still gets back the value
        // from before its first change.
        if (saved_.count(name)) return;
        const char* v = getenv(name.c_str());
        // nullopt records that the variable was unset, which differs from set but empty, and the
        // destructor then unsets it again.
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tl::test
