// The command history shared by the console and the windowed console: a file of plain lines,
// one entry a line, oldest first, in the home directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_text.h"

namespace tl {

// Cleared by -no-history: the history is then not written back.
extern int32_t history_enabled;

// <home>/.tl_history
c_host_text history_file();

// The entries of a history file, oldest first: empty lines are skipped and a CR before the LF is
// dropped. False, with lines unchanged, when the file cannot be opened.
bool read_history_lines(const char* path, std::vector<std::string>& lines);
// Writes the entries one a line; a new file is readable by its owner only (the history may hold
// typed secrets). False when the file cannot be opened.
bool write_history_lines(const char* path, const std::vector<std::string>& lines);

class c_history {
public:
    static constexpr uint32_t limit = 200;  // entries kept, the newest

    // Replaces the entries by those of the file when it is a readable regular file; otherwise
    // nothing changes. Empty lines are skipped; a CR before the LF is dropped.
    void load(const char* path);
    // Writes the entries when history_enabled is set and the file is missing or a writable
    // regular file; a new file gets mode 0600. Nothing is written while no entry was added
    // since the load. Failures are not reported.
    void save(const char* path);

    // Adds a line unless it is empty or equals the newest entry; true when added.
    bool add(std::string_view line);

    uint32_t size() const { return uint32_t(entries_.size()); }
    const std::string& at(uint32_t i) const { return entries_[i]; }
    bool changed() const { return changed_; }

private:
    std::vector<std::string> entries_;
    bool changed_ = false;
};

}  // namespace tl
