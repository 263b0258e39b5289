// The session's 131 unit records, LUN -2 to 128 (index LUN + 2): -2 error output, -1 normal
// output, 0 input, 1 to 99 the program's, 100 to 128 handed out by GET_LUN. Records are never
// made or destroyed while the table lives; opening and closing only change their contents.
#pragma once

#include <cstdint>

#include "io/file_unit.h"

namespace tl {

inline constexpr int32_t lun_first = -2;
inline constexpr int32_t lun_last = 128;
inline constexpr int32_t lun_count = lun_last - lun_first + 1;
inline constexpr int32_t lun_free_first = 100;

// How the standard units are opened.
enum e_console_mode : int32_t {
    CONSOLE_MODE_TERMINAL = 0,  // standard input, output and error
    CONSOLE_MODE_WINDOW = 1,    // the console window
};

class c_lun_table {
public:
    c_lun_table() = default;
    c_lun_table(const c_lun_table&) = delete;
    c_lun_table& operator=(const c_lun_table&) = delete;
    ~c_lun_table() { destroy(); }

    // The records with their defaults and LUNs; each entry points at its own record.
    void create();
    // Opens -2, -1 and 0. With a non-empty output path, LUN -2 is that file (created or
    // emptied) and LUN -1's entry points at LUN -2's record.
    void open_standard(int32_t mode, const char* output_path);
    // A positive column count becomes the width and wrap width of LUN -2 and -1.
    void apply_columns(int32_t columns);
    // E_RANGE outside -2 .. 128.
    file_unit& by_lun(int32_t lun);
    // The first free unit of 100 .. 128, now taken (its `free` cleared). E_UNITFREE when none is
    // free. A unit handed to a variable (its `reserved` mark) is not free while it is closed,
    // until FREE_LUN or CLOSE, /ALL gives it back.
    int32_t get_free_lun();
    // Closes every open unit except the console (gzip trailers written); never raises.
    void close_all() noexcept;
    // close_all, then the records are freed.
    void destroy() noexcept;

    bool created() const { return records_ != nullptr; }
    file_unit* entry(int32_t lun) const { return table_[lun - lun_first]; }

private:
    file_unit* records_ = nullptr;
    file_unit* table_[lun_count] = {};
};

// The session's unit table (null while no session exists); the I/O routines reach units here.
extern c_lun_table* global_lun_table;

}  // namespace tl
