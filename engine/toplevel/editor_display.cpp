#include "toplevel/editor_display.h"

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "host/terminal_charset.h"
#include "toplevel/editor_bytes.h"

namespace tl {

namespace {

thread_local bool editing = false;

bool shown_as_byte(wchar_t c) { return editing && editor_character_byte(c) >= 0; }

template <typename F>
F* c_library_function(const char* name) {
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

// The first bytes of a character whose rest the next write brings (the stream's buffer may end
// inside one). Plain storage: the stream may still be flushed while the process exits.
char carried[MB_LEN_MAX];
size_t carried_count = 0;

// Standard output, each stand-in shown as "\x" and its byte's two hex digits. Runs in the
// editor's character set, the one the editor encoded its characters in.
ssize_t write_shown(void*, const char* bytes, size_t n) {
    std::string waiting(carried, carried_count);
    waiting.append(bytes, n);
    carried_count = 0;
    std::string shown;
    shown.reserve(waiting.size());
    size_t at = 0;
    while (at < waiting.size()) {
        if (static_cast<unsigned char>(waiting[at]) < 0x80) {
            shown += waiting[at++];
            continue;
        }
        const s_decoded_character c = decode_character(std::string_view(waiting).substr(at));
        if (c.cut && waiting.size() - at < size_t(MB_LEN_MAX)) break;
        if (c.bytes == 0) {
            shown += waiting[at++];
            continue;
        }
        if (const int byte = editor_character_byte(c.code); byte >= 0) {
            static constexpr char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        } else {
            shown.append(waiting, at, c.bytes);
        }
        at += c.bytes;
    }
    carried_count = waiting.size() - at;
    std::memcpy(carried, waiting.data() + at, carried_count);
    if (!shown.empty()) std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    return ssize_t(n);
}

}  // namespace

c_editor_display_scope::c_editor_display_scope() { editing = true; }
c_editor_display_scope::~c_editor_display_scope() { editing = false; }

std::FILE* editor_output_stream() {
    static std::FILE* const stream = [] {
        const cookie_io_functions_t functions{nullptr, &write_shown, nullptr, nullptr};
        std::FILE* made = fopencookie(nullptr, "w", functions);
        if (!made) return stdout;
        // The editor edits only on a stream whose descriptor is a terminal: this one reports
        // standard output's, while its writes go through write_shown.
        made->_fileno = STDOUT_FILENO;
        return made;
    }();
    return stream;
}

}  // namespace tl

// The editor's measure and class of a character (see the header); every other caller, and the
// editor for every other character, gets the C library's answer.
extern "C" int wcwidth(wchar_t c) noexcept {
    if (tl::shown_as_byte(c)) return tl::editor_byte_columns;
    static const auto library = tl::c_library_function<int(wchar_t)>("wcwidth");
    return library ? library(c) : -1;
}

extern "C" int iswalnum(wint_t c) noexcept {
    if (tl::shown_as_byte(wchar_t(c))) return 1;
    static const auto library = tl::c_library_function<int(wint_t)>("iswalnum");
    return library ? library(c) : 0;
}
