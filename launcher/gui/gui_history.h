// The console window's command history: entries oldest first, kept as typed (UTF-8). It shares
// the history file with the console: one entry a line, oldest first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class c_gui_history {
public:
    // Past this many entries the oldest are dropped, a batch at a time.
    static constexpr uint32_t trim_above = 1010;
    static constexpr uint32_t trim_count = 10;

    // Appends line unless it is empty or equals the newest entry; true when appended.
    bool add_if_new(std::string_view line);
    // A line taken with Enter: add_if_new, then the 10 oldest go once more than 1010 are held.
    void enter(std::string_view line);

    // Replaces the entries by the file's non-empty lines (LF or CR LF ends), without limit.
    void load(const char* path);
    // Writes every entry and a line end; a new file is readable by its owner only.
    // E_NOFILE when the file cannot be created.
    void save(const char* path) const;

    uint32_t size() const { return uint32_t(entries_.size()); }
    const std::string& at(uint32_t i) const { return entries_[i]; }

private:
    std::vector<std::string> entries_;
};

}  // namespace tl
