#include "host/host_files.h"

#include "core/error.h"
#include "host/host_detect.h"
#include "host/host_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

namespace {

c_host_text text_of(const std::string& s) { return c_host_text(std::string_view(s)); }

// Joins two parts with one separator between them (none added after a trailing one).
std::string join_path(std::string_view a, std::string_view b) {
    std::string out(a);
    if (b.empty()) return out;
    if (!out.empty() && out.back() != path_separator) out.push_back(path_separator);
    out.append(b);
    return out;
}

// Trailing separators go, but never the first character: "//" gives "/".
std::string without_trailing_separators(std::string_view path) {
    size_t n = path.size();
    while (n > 1 && path[n - 1] == path_separator) --n;
    return std::string(path.substr(0, n));
}

// The components of a path, "." dropped and ".." resolved against the components kept so far.
// A ".." with nothing left to drop is dropped too (the parent of the root is the root) unless
// keep_leading_parents, which a relative path needs so that "../x" stays outside.
std::vector<std::string> resolve_components(std::string_view path, bool keep_leading_parents) {
    std::vector<std::string> kept;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == path_separator) ++i;
        size_t start = i;
        while (i < path.size() && path[i] != path_separator) ++i;
        std::string_view part = path.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") kept.pop_back();
            else if (keep_leading_parents) kept.emplace_back(part);
            continue;
        }
        kept.emplace_back(part);
    }
    return kept;
}

std::string std_current_dir() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) raise_error(E_DIROP);
    return buffer;
}

std::string std_normalise(const char* path) {
    if (!*path) return std_current_dir();
    if (is_absolute_path(path)) return path;
    if (is_directory(path)) {
        // The platform resolves an existing directory (links followed), as changing into it would.
        char resolved[PATH_MAX];
        if (realpath(path, resolved)) return resolved;
    }
    std::vector<std::string> parts = resolve_components(join_path(std_current_dir(), path), false);
    std::string out;
    for (const std::string& part : parts) out.append(1, path_separator).append(part);
    return out.empty() ? std::string(1, path_separator) : out;
}

// Closes a descriptor when the scope ends.
struct s_fd_guard {
    int fd;
    ~s_fd_guard() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

// ---- queries ------------------------------------------------------------------------------------

bool is_absolute_path(const char* path) { return path[0] == path_separator; }

s_file_info file_info(const char* path) {
    if (!*path) raise_error(E_EMPTY);
    const std::string p = without_trailing_separators(path);
    s_file_info info{};
    struct stat link_st {};
    if (lstat(p.c_str(), &link_st) != 0) return info;
    struct stat st {};
    const bool is_link = S_ISLNK(link_st.st_mode);
    info.exists = 1;
    info.symlink = is_link;
    if (is_link && stat(p.c_str(), &st) != 0) {
        info.dangling_symlink = 1;
        st = link_st;
    } else if (!is_link) {
        st = link_st;
    }
    const mode_t m = st.st_mode;
    const bool dangling = info.dangling_symlink != 0;
    info.read = (m & S_IRUSR) != 0;
    info.write = (m & S_IWUSR) != 0;
    info.execute = (m & S_IXUSR) != 0;
    if (!dangling) {
        info.regular = S_ISREG(m);
        info.directory = S_ISDIR(m);
        info.block_special = S_ISBLK(m);
        info.character_special = S_ISCHR(m);
        info.named_pipe = S_ISFIFO(m);
        info.socket = S_ISSOCK(m);
        info.setuid = (m & S_ISUID) != 0;
        info.setgid = (m & S_ISGID) != 0;
        info.sticky_bit = (m & S_ISVTX) != 0;
    }
    info.mode = int32_t(m & 0x1FF);
    info.atime = int64_t(st.st_atime);
    info.ctime = int64_t(st.st_ctime);
    info.mtime = int64_t(st.st_mtime);
    info.size = int64_t(st.st_size);
    info.device = uint64_t(st.st_dev);
    info.inode = uint64_t(st.st_ino);
    return info;
}

bool is_directory(const char* path) {
    struct stat st {};
    return *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

c_host_text current_dir() { return text_of(std_current_dir()); }

c_host_text home_dir() {
    const char* home = raw_getenv("HOME");
    if (home && *home) return c_host_text(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return c_host_text(found->pw_dir);
    return {};
}

c_host_text temp_dir() {
    for (const char* name : {"TL_TMPDIR", "VUV_TMPDIR", "TMP", "TEMP"}) {
        c_host_text value = get_env(name);
        if (!value.empty()) return value;
    }
    return home_dir();
}

c_host_text executable_path() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return c_host_text(buffer, uint32_t(n));
    const s_host_info* host = host_info();
    if (host->argv && host->argv[0]) return full_path(host->argv[0]);
    return {};
}

// ---- path building ------------------------------------------------------------------------------

c_host_text normalise_path(const char* path) { return text_of(std_normalise(path)); }

c_host_text full_path(const char* path) {
    if (is_absolute_path(path)) return c_host_text(path);
    std::string s(path);
    while (s.size() >= 2 && s.back() == path_separator) s.pop_back();
    if (is_directory(s.c_str())) return normalise_path(s.c_str());
    const size_t k = s.rfind(path_separator);
    if (k == std::string::npos) return text_of(join_path(std_current_dir(), s));
    return text_of(join_path(std_normalise(s.substr(0, k).c_str()), std::string_view(s).substr(k + 1)));
}

c_host_text path_dirname(const char* path) {
    std::string_view p(path);
    const size_t k = p.rfind(path_separator);
    if (k == std::string_view::npos) return current_dir();
    // A name directly under the root lies in the root.
    if (k == 0) return c_host_text("/");
    return normalise_path(std::string(p.substr(0, k)).c_str());
}

c_host_text path_basename(const char* path) {
    std::string_view p(path);
    if (p.empty()) return {};
    size_t n = p.size();
    while (n > 0 && p[n - 1] == path_separator) --n;
    if (n == 0) return c_host_text("/");
    p = p.substr(0, n);
    const size_t k = p.rfind(path_separator);
    return c_host_text(k == std::string_view::npos ? p : p.substr(k + 1));
}

int temp_file_create(c_host_text& name) {
    std::string pattern = join_path(temp_dir().view(), "tl_XXXXXX");
    int fd = mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600, a name nobody can predict
    if (fd < 0) raise_error_text(E_NOFILE, pattern.c_str());
    name = text_of(pattern);
    return fd;
}

int file_create_beside(const char* target, c_host_text& name) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[6];
        if (getentropy(noise, sizeof noise) != 0) return -1;
        std::string path = std::string(target) + ".tmp-";
        for (unsigned char c : noise) path.push_back(letters[c % (sizeof letters - 1)]);
        // O_EXCL: a name nobody else made, never a link followed; the umask applies as to any new file.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = text_of(path);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

c_host_text temp_file_name() {
    c_host_text name;
    ::close(temp_file_create(name));
    return name;
}

c_host_text find_name_ignoring_case(const char* directory, const char* name) {
    DIR* dir = opendir(*directory ? directory : ".");
    if (!dir) return {};
    c_host_text found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name) == 0) {
            found = c_host_text(entry->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

// ---- changes ------------------------------------------------------------------------------------

void change_dir(const char* path) {
    if (chdir(path) != 0) raise_error(E_DIROP);
}

void change_mode(const char* path, uint32_t mode) {
    if (chmod(path, mode_t(mode & 07777)) != 0) raise_error(E_FILEOP);
}

void make_dirs(const char* path) {
    if (!*path) return;
    const bool absolute = is_absolute_path(path);
    std::string prefix;
    for (const std::string& part : resolve_components(path, !absolute)) {
        if (!prefix.empty() || absolute) prefix.push_back(path_separator);
        prefix += part;
        struct stat st {};
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) raise_error_text(E_MKDIR, path);
            continue;
        }
        if (mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && is_directory(prefix.c_str())))
            raise_error_text(E_MKDIR, path);
    }
}

void remove_dir(const char* path) {
    if (!*path) return;
    if (rmdir(path) != 0) raise_error_text(E_DELETE, path);
}

void delete_file(const char* path) {
    if (unlink(path) != 0) raise_error_text(E_DELETE, path);
}

void truncate_file(const char* path, int64_t size) {
    s_fd_guard fd{::open(path, O_RDWR | O_APPEND | O_CLOEXEC)};
    if (fd.fd < 0 || ftruncate(fd.fd, off_t(size)) != 0) raise_error_text(E_INTERN, path);
}

void copy_file(const char* from, const char* to) {
    s_fd_guard in{::open(from, O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) raise_error_text(E_NOFILE, from);
    struct stat source {};
    if (fstat(in.fd, &source) != 0 || S_ISDIR(source.st_mode)) raise_error_text(E_INTERN, "read error");
    // Not truncated on open: a target that is the source itself must not lose its data.
    s_fd_guard out{::open(to, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)};
    if (out.fd < 0) raise_error_text(E_NOFILE, to);
    struct stat target {};
    if (fstat(out.fd, &target) == 0 && target.st_dev == source.st_dev && target.st_ino == source.st_ino)
        raise_error(E_FILEOP);
    if (ftruncate(out.fd, 0) != 0) raise_error_text(E_INTERN, "write error");
    char block[4096];
    for (;;) {
        ssize_t n = ::read(in.fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raise_error_text(E_INTERN, "read error");
        if (n == 0) break;
        if (!write_all(out.fd, block, size_t(n))) raise_error_text(E_INTERN, "write error");
    }
    if (::close(out.release()) != 0) raise_error_text(E_INTERN, "write error");
}

void move_file(const char* from, const char* to) {
    if (rename(from, to) == 0) return;
    copy_file(from, to);
    delete_file(from);
}

void move_dir(const char* from, const char* to) {
    if (rename(from, to) != 0) raise_error_text(E_INTERN, "dir move");
}

// ---- mapped files -------------------------------------------------------------------------------

s_file_map map_file_read_only(const char* path) {
    s_file_map map;
    s_fd_guard fd{::open(path, O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return map;
    const size_t size = size_t(st.st_size);
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.fd, 0);
    if (p == MAP_FAILED) return map;
    map.data = static_cast<const char*>(p);
    map.size = size;
    return map;
}

void unmap_file(s_file_map& map) {
    if (map.data) munmap(const_cast<char*>(map.data), map.size);
    map = s_file_map{};
}

// ---- links --------------------------------------------------------------------------------------

void make_symlink(const char* target, const char* name) {
    if (symlink(target, name) == 0) return;
    if (errno == EEXIST) raise_error_text(E_OVER, name);
    raise_error(E_FILEOP);
}

void make_hard_link(const char* existing, const char* name) {
    if (link(existing, name) == 0) return;
    if (errno == EEXIST) raise_error_text(E_OVER, name);
    raise_error(E_FILEOP);
}

c_host_text read_link(const char* path) {
    struct stat st {};
    if (lstat(path, &st) != 0) raise_error_text(E_NOFILE, path);
    if (!S_ISLNK(st.st_mode)) raise_error(E_FILEOP);
    // The size lstat reports may be 0 (some file systems) or stale: grow until the text fits.
    std::string buffer(size_t(st.st_size > 0 ? st.st_size + 1 : 256), '\0');
    for (;;) {
        const ssize_t n = readlink(path, buffer.data(), buffer.size());
        if (n < 0) raise_error(E_FILEOP);
        if (size_t(n) < buffer.size()) return c_host_text(buffer.data(), uint32_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

// ---- directory listing --------------------------------------------------------------------------

void dir_open(s_dir_reader& reader, const char* path, bool lenient) {
    if (!*path) raise_error(E_EMPTY);
    const std::string p = without_trailing_separators(path);
    DIR* dir = opendir(p.c_str());
    if (!lenient && !dir) {
        if (!file_info(p.c_str()).directory) raise_error_text(E_NOTDIR, path);
        raise_error(E_DIROP);
    }
    reader.path.assign(p.data(), uint32_t(p.size()));
    reader.handle = dir;
}

const char* dir_next(s_dir_reader& reader) {
    if (!reader.handle) return "";
    dirent* entry = readdir(static_cast<DIR*>(reader.handle));
    return entry ? entry->d_name : "";
}

const char* dir_next_kind(s_dir_reader& reader, e_entry_kind& kind) {
    kind = ENTRY_UNKNOWN;
    if (!reader.handle) return "";
    dirent* entry = readdir(static_cast<DIR*>(reader.handle));
    if (!entry) return "";
    switch (entry->d_type) {
    case DT_DIR: kind = ENTRY_DIRECTORY; break;
    case DT_LNK: kind = ENTRY_LINK; break;
    case DT_UNKNOWN: break;
    default: kind = ENTRY_OTHER; break;
    }
    return entry->d_name;
}

void dir_close(s_dir_reader& reader) {
    if (reader.handle) closedir(static_cast<DIR*>(reader.handle));
    reader.handle = nullptr;
    reader.path.release();
}

}  // namespace tl
