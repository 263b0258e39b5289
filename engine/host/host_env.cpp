#include "host/host_env.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

const char* raw_getenv(const char* name) { return std::getenv(name); }

c_host_text get_env(const char* name) {
    if (const char* value = std::getenv(name)) return c_host_text(value);
    if (std::strcmp(name, "VUV_TMPDIR") != 0) return {};
    std::string dir = "/tmp/";
    for (const char* fallback : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(fallback);
        if (value && *value) {
            dir = value;
            break;
        }
    }
    if (dir.back() != '/') dir.push_back('/');
    return c_host_text(std::string_view(dir));
}

bool put_env(const char* assignment) {
    const char* equals = std::strchr(assignment, '=');
    if (!equals || equals == assignment) return false;
    // setenv keeps its own copy, so the caller's text may go away.
    std::string name(assignment, size_t(equals - assignment));
    return setenv(name.c_str(), equals + 1, 1) == 0;
}

bool put_or_remove_env(const char* assignment) {
    const char* equals = std::strchr(assignment, '=');
    if (!equals || equals == assignment) return false;
    if (equals[1] != '\0') return put_env(assignment);
    std::string name(assignment, size_t(equals - assignment));
    return unsetenv(name.c_str()) == 0;
}

std::vector<std::string> environment_listing() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    std::sort(out.begin(), out.end());  // std::string compares by unsigned bytes
    return out;
}

c_host_text host_name() {
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return c_host_text(buffer);
}

c_host_text user_name() {
    const char* user = std::getenv("USER");
    if (user && *user) return c_host_text(user);
    // Daemons and cron jobs often run without USER.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return c_host_text(found->pw_name);
    return {};
}

}  // namespace tl
