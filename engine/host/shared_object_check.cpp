/*
 * Reads an ELF file's headers with pread, without mapping it, and tests that the ranges they name
 * lie inside the file. shared_object_fault goes from the ELF header to the program headers, the
 * dynamic table and the section headers, and later stages rely on bounds proved by earlier ones.
 * The first failed test ends the check with one common reason.
 */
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

// Fills the whole buffer or fails: pread may deliver less than asked, so the loop goes on from
// done, and a result of 0, the end of the file, counts as failure.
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

// Closes the descriptor on every return path; a negative one, from a failed open, is left alone.
struct s_open_file {
    int fd;
    ~s_open_file() {
        if (fd >= 0) close(fd);
    }
};

// The loader reads the dynamic table through the mapping of a load segment and walks it up to
// its DT_NULL: the table must be whole entries inside one load segment, in the file and in
// memory alike, and end within itself.
bool dynamic_table_sound(int fd, const Elf64_Phdr& dynamic, const std::vector<Elf64_Phdr>& segments) {
    constexpr uint64_t entry = sizeof(Elf64_Dyn);
    // An Elf64_Dyn takes 16 bytes, so a table of 40 bytes is refused for its half entry.
    if (dynamic.p_filesz < entry || dynamic.p_filesz % entry != 0 || dynamic.p_memsz < dynamic.p_filesz) return false;
    bool placed = false;
    for (const Elf64_Phdr& load : segments) {
        // Skipping segments that start after the table keeps the two unsigned subtractions below
        // from wrapping.
        if (load.p_type != PT_LOAD || dynamic.p_offset < load.p_offset || dynamic.p_vaddr < load.p_vaddr) continue;
        const uint64_t file_at = dynamic.p_offset - load.p_offset, memory_at = dynamic.p_vaddr - load.p_vaddr;
        // The table must lie equally far into the segment in file and memory, or the loader, going
        // by address, would read other bytes than those checked here. Offset 0x2e00 in a segment
        // at 0x2000 and address 0x3e00 in one at 0x3000 both give 0xe00.
        if (file_at == memory_at && within(file_at, dynamic.p_filesz, load.p_filesz) &&
            within(memory_at, dynamic.p_memsz, load.p_memsz))
            placed = true;
    }
    if (!placed) return false;
    // The caller has tested every segment against the file size before this call, so the
    // allocation is no larger than the file.
    std::vector<Elf64_Dyn> entries(dynamic.p_filesz / entry);
    if (!read_at(fd, entries.data(), size_t(dynamic.p_filesz), dynamic.p_offset)) return false;
    for (const Elf64_Dyn& e : entries)
        if (e.d_tag == DT_NULL) return true;
    return false;
}

}  // namespace

std::string shared_object_fault(const std::string& path) {
    const s_open_file file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st{};
    // Anything but a regular file, such as a directory, passes too and is left to the loader.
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
    if (!loads) return damaged;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_DYNAMIC && !dynamic_table_sound(file.fd, segment, segments)) return damaged;
    if (header.e_shoff != 0 && header.e_shnum != 0) {
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        if (!read_at(file.fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) return damaged;
        // SHN_UNDEF means there is no name table, and values from SHN_LORESERVE up are reserved
        // markers, not section numbers; the rest must be below e_shnum.
        if (header.e_shstrndx != SHN_UNDEF && header.e_shstrndx < SHN_LORESERVE && header.e_shstrndx >= header.e_shnum)
            return damaged;
        for (const Elf64_Shdr& section : sections) {
            // A SHT_NOBITS section such as .bss takes no bytes in the file, so its size is not
            // held against the file's.
            if (section.sh_type != SHT_NOBITS && !within(section.sh_offset, section.sh_size, size)) return damaged;
            if (section.sh_type == SHT_DYNAMIC && section.sh_entsize != sizeof(Elf64_Dyn)) return damaged;
        }
    }
    return {};
}

}  // namespace tl
