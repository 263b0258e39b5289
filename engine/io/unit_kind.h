// The kinds of logical unit and what each can do. The numbers are stored in unit records and
// compared by the file routines, so they are fixed.
#pragma once

#include <array>
#include <cstdint>

namespace tl {

// X(number, name, readable, writable, HELP attribute text)
#define TL_UNIT_KINDS(X)                                   \
    X(0, UK_CLOSED, 0, 0, "")                              \
    X(1, UK_CONSOLE_IN, 1, 0, "Read,CMD")                  \
    X(2, UK_CONSOLE_OUT, 0, 1, "Write,CMD")                \
    X(3, UK_WINDOW_IN, 1, 0, "Read,GUI")                   \
    X(4, UK_WINDOW_OUT, 0, 1, "Write,GUI")                 \
    X(7, UK_FILE_READ, 1, 0, "Read")                       \
    X(8, UK_FILE_WRITE, 0, 1, "Write")                     \
    X(9, UK_FILE_UPDATE, 1, 1, "Read, Write")              \
    X(10, UK_GZIP_READ, 1, 0, "Read")                      \
    X(11, UK_GZIP_WRITE, 0, 1, "Write")                    \
    X(12, UK_STRING_READ, 1, 0, "Read")                    \
    X(13, UK_STRING_WRITE, 0, 1, "Write")                  \
    X(14, UK_SOCKET, 1, 1, "Read, Write, Socket")          \
    X(15, UK_PIPE, 1, 1, "Read, Write")

enum unit_kind : int32_t {
#define TL_UNIT_KIND_ENUM(n, name, r, w, help) name = n,
    TL_UNIT_KINDS(TL_UNIT_KIND_ENUM)
#undef TL_UNIT_KIND_ENUM
};

inline constexpr int32_t unit_kind_limit = 16;

struct s_unit_kind_info {
    bool readable;
    bool writable;
    const char* help;  // null for the unused numbers
};

// Indexed by the kind number 0 .. 15.
constexpr std::array<s_unit_kind_info, unit_kind_limit> make_unit_kind_table() {
    std::array<s_unit_kind_info, unit_kind_limit> t{};
#define TL_UNIT_KIND_ROW(n, name, r, w, help) t[n] = s_unit_kind_info{r != 0, w != 0, help};
    TL_UNIT_KINDS(TL_UNIT_KIND_ROW)
#undef TL_UNIT_KIND_ROW
    return t;
}
inline constexpr std::array<s_unit_kind_info, unit_kind_limit> unit_kind_table = make_unit_kind_table();

inline const s_unit_kind_info& unit_kind_info(int32_t kind) {
    static constexpr s_unit_kind_info none{false, false, nullptr};
    return (kind >= 0 && kind < unit_kind_limit) ? unit_kind_table[size_t(kind)] : none;
}

// Flags of unit_open.
enum unit_open_flags : int32_t {
    UNIT_OPEN_F77 = 1,
    UNIT_OPEN_XDR = 2,
    UNIT_OPEN_RAWIO = 4,
    UNIT_OPEN_TRUNCATE = 8,
    UNIT_OPEN_APPEND = 16,
};

// Kinds whose stream is a C stream.
inline bool unit_kind_is_c_stream(int32_t kind) {
    return kind == UK_CONSOLE_IN || kind == UK_CONSOLE_OUT || (kind >= UK_FILE_READ && kind <= UK_FILE_UPDATE) ||
           kind == UK_PIPE;
}
inline bool unit_kind_is_console(int32_t kind) { return kind >= UK_CONSOLE_IN && kind <= UK_WINDOW_OUT; }

}  // namespace tl
