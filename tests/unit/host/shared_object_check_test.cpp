#include "host/shared_object_check.h"

#include "session/scratch_dir.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace tl {
namespace {

using test::c_scratch_dir;
using test::read_file;

// A shared object the process has mapped whole: the one holding pread.
std::string intact_library() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&pread), &info) || !info.dli_fname) return {};
    return read_file(info.dli_fname);
}

Elf64_Ehdr& header_of(std::string& image) { return *reinterpret_cast<Elf64_Ehdr*>(image.data()); }
Elf64_Phdr& segment_of(std::string& image, size_t k) {
    return reinterpret_cast<Elf64_Phdr*>(image.data() + header_of(image).e_phoff)[k];
}

TEST(SharedObjectCheck, RefusesAFileCutShortOrDamagedBeforeTheLoaderSeesIt) {
    const std::string whole = intact_library();
    ASSERT_GT(whole.size(), 20000u);
    c_scratch_dir scratch;
    struct row {
        const char* name;
        std::function<void(std::string&)> change;
        bool refused;
    };
    const row rows[] = {
        {"intact", [](std::string&) {}, false},
        {"inside the ELF header", [](std::string& s) { s.resize(40); }, true},
        {"at 4096 bytes", [](std::string& s) { s.resize(4096); }, true},
        {"at 20000 bytes", [](std::string& s) { s.resize(20000); }, true},
        {"by its last byte (section headers)", [](std::string& s) { s.pop_back(); }, true},
        {"program headers past the end", [](std::string& s) { header_of(s).e_phoff = s.size() - 8; }, true},
        {"a segment past the end", [](std::string& s) { segment_of(s, 0).p_filesz = s.size() + 1; }, true},
        {"a segment offset that wraps", [](std::string& s) { segment_of(s, 0).p_offset = ~uint64_t{0} - 4; }, true},
        {"not ELF", [](std::string& s) { s = std::string(100, 'x'); }, true},
        {"empty", [](std::string& s) { s.clear(); }, true},
    };
    for (const row& r : rows) {
        std::string image = whole;
        r.change(image);
        scratch.write_file("side.so", image);
        EXPECT_EQ(shared_object_fault(scratch.at("side.so")), r.refused ? "the file is cut short or damaged" : "")
            << r.name;
    }
    // A missing file is left to the loader, which names it in its own words.
    EXPECT_EQ(shared_object_fault(scratch.at("missing.so")), "");
}

}  // namespace
}  // namespace tl
