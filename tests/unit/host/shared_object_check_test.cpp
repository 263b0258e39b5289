/*
 * Checks what happens around loading a shared object: shared_object_fault judges the file before
 * the loader maps it, and printable_text escapes text before it is shown. The first test reads a
 * real library, damages a copy in memory through the ELF accessors, writes it to a scratch
 * directory and compares the verdict, where an empty string means no objection. The second
 * compares escaped strings directly.
 */
#include "host/shared_object_check.h"

#include "core/printable_text.h"
#include "host/loader_text.h"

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
    // dladdr names the file that holds pread. If that fails, the empty result is caught by the
    // size check in the test.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&pread), &info) || !info.dli_fname) return {};
    return read_file(info.dli_fname);
}

// The accessors return references into the string's own buffer, so they are good only until the
// string is resized. They also follow the offsets stored in the image, so changing e_phoff moves
// what segment_of finds.
Elf64_Ehdr& header_of(std::string& image) { return *reinterpret_cast<Elf64_Ehdr*>(image.data()); }
Elf64_Phdr& segment_of(std::string& image, size_t k) {
    return reinterpret_cast<Elf64_Phdr*>(image.data() + header_of(image).e_phoff)[k];
}

Elf64_Phdr& dynamic_of(std::string& image) {
    for (size_t k = 0; k < header_of(image).e_phnum; ++k)
        if (segment_of(image, k).p_type == PT_DYNAMIC) return segment_of(image, k);
    // ADD_FAILURE does not stop the test, so a valid reference must still be returned; segment 0
    // serves.
    ADD_FAILURE() << "no dynamic segment";
    return segment_of(image, 0);
}
Elf64_Shdr& section_of(std::string& image, size_t k) {
    return reinterpret_cast<Elf64_Shdr*>(image.data() + header_of(image).e_shoff)[k];
}
// Every DT_NULL of the dynamic table becomes another tag: the loader would walk off its end.
void unterminate(std::string& image) {
    const Elf64_Phdr& d = dynamic_of(image);
    auto* entries = reinterpret_cast<Elf64_Dyn*>(image.data() + d.p_offset);
    // A table may end in several DT_NULL entries, and one left over would still stop a walk
    // through it.
    for (size_t k = 0; k < d.p_filesz / sizeof(Elf64_Dyn); ++k)
        if (entries[k].d_tag == DT_NULL) entries[k].d_tag = DT_DEBUG;
}

TEST(SharedObjectCheck, RefusesAFileCutShortOrDamagedBeforeTheLoaderSeesIt) {
    const std::string whole = intact_library();
    // The file must be longer than the largest cut below, or resize(20000) would lengthen it.
    ASSERT_GT(whole.size(), 20000u);
    c_scratch_dir scratch;
    struct row {
        const char* name;
        std::function<void(std::string&)> change;
        bool refused;
    };
    // Some rows aim at arithmetic. An e_phoff of size - 8 starts inside the file but the table
    // runs past its end. The offset 2^64 - 5 makes offset plus size wrap to a small number that a
    // simple sum would accept. Taking 3 from p_filesz leaves no whole number of 16-byte entries,
    // and e_shstrndx equal to e_shnum is one past the last valid index.
    const row rows[] = {
        {"intact", [](std::string&) {}, false},
        {"inside the ELF header", [](std::string& s) { s.resize(40); }, true},
        {"at 4096 bytes", [](std::string& s) { s.resize(4096); }, true},
        {"at 20000 bytes", [](std::string& s) { s.resize(20000); }, true},
        {"by its last byte (section headers)", [](std::string& s) { s.pop_back(); }, true},
        {"program headers past the end", [](std::string& s) { header_of(s).e_phoff = s.size() - 8; }, true},
        {"a segment past the end", [](std::string& s) { segment_of(s, 0).p_filesz = s.size() + 1; }, true},
        {"a segment offset that wraps", [](std::string& s) { segment_of(s, 0).p_offset = ~uint64_t{0} - 4; }, true},
        {"a dynamic table of part entries", [](std::string& s) { dynamic_of(s).p_filesz -= 3; }, true},
        {"a dynamic table outside the loads", [](std::string& s) { dynamic_of(s).p_offset = 8; }, true},
        {"a dynamic table past its load", [](std::string& s) { dynamic_of(s).p_vaddr += 1u << 30; }, true},
        {"a dynamic table without its end", unterminate, true},
        {"a section past the end", [](std::string& s) { section_of(s, 1).sh_size = s.size(); }, true},
        {"a section name table past the sections", [](std::string& s) { header_of(s).e_shstrndx = header_of(s).e_shnum; }, true},
        {"not ELF", [](std::string& s) { s = std::string(100, 'x'); }, true},
        {"empty", [](std::string& s) { s.clear(); }, true},
    };
    for (const row& r : rows) {
        // Each row starts from a fresh copy, so damage does not add up from one to the next.
        std::string image = whole;
        r.change(image);
        scratch.write_file("side.so", image);
        EXPECT_EQ(shared_object_fault(scratch.at("side.so")), r.refused ? "the file is cut short or damaged" : "")
            << r.name;
    }
    // A missing file is left to the loader, which names it in its own words.
    EXPECT_EQ(shared_object_fault(scratch.at("missing.so")), "");
}

TEST(LoaderText, EscapesEveryByteThatIsNotPrintableText) {
    struct row {
        std::string in;
        const char* out;
    };
    // The explicit length 9 keeps the zero byte inside the string, where the plain constructor
    // would stop. Well-formed UTF-8 passes, but c2 9b and c2 85 encode control characters and are
    // escaped byte by byte, while c2 a0, just above that range, is kept. The sequence c0 af is a
    // slash in too many bytes, and ed a0 80 encodes the surrogate D800.
    const row rows[] = {
        {"plain: cannot open shared object file", "plain: cannot open shared object file"},
        {std::string("sym\x01\x7f\0end", 9), "sym\\x01\\x7f\\x00end"},
        {"tab\there\nline", "tab\\x09here\\x0aline"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},          // UTF-8 kept
        {"lone \xc3 cut", "lone \\xc3 cut"},                                 // a lead byte alone
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"at the end \xe2\x82", "at the end \\xe2\\x82"},
        {"csi \xc2\x9b and nel \xc2\x85, nbsp \xc2\xa0", "csi \\xc2\\x9b and nel \\xc2\\x85, nbsp \xc2\xa0"},
        {"", ""},
    };
    for (const row& r : rows) EXPECT_EQ(printable_text(r.in), r.out) << r.out;
}

}  // namespace
}  // namespace tl
