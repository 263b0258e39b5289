#include "host/shared_object_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tl {

namespace {

constexpr const char* damaged = "the file is cut short or damaged";

// [offset, offset + length) lies within a file of `size` bytes (no sum that could overflow).
bool within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

bool read_at(int fd, void* into, size_t length, uint64_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, static_cast<char*>(into) + done, length - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

struct s_open_file {
    int fd;
    ~s_open_file() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string shared_object_fault(const std::string& path) {
    const s_open_file file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st{};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const uint64_t size = uint64_t(st.st_size);
    Elf64_Ehdr header{};
    if (size < sizeof header || !read_at(file.fd, &header, sizeof header, 0)) return damaged;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return damaged;
    if (!within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr), size)) return damaged;
    if (header.e_shoff != 0 && (header.e_shentsize != sizeof(Elf64_Shdr) ||
                                !within(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr), size)))
        return damaged;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!read_at(file.fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff)) return damaged;
    bool loads = false;
    for (const Elf64_Phdr& segment : segments) {
        if (!within(segment.p_offset, segment.p_filesz, size)) return damaged;
        loads = loads || segment.p_type == PT_LOAD;
    }
    return loads ? std::string() : std::string(damaged);
}

}  // namespace tl
