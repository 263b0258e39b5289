/*
 * Keeps the entered lines in memory and passes them to the shared history file routines.
 */
#include "gui_history.h"

#include "core/error.h"
#include "toplevel/console_history.h"

namespace tl {

bool c_gui_history::add_if_new(std::string_view line) {
    if (line.empty() || (!entries_.empty() && entries_.back() == line)) return false;
    entries_.emplace_back(line);
    return true;
}

void c_gui_history::enter(std::string_view line) {
    add_if_new(line);
    // Entry 1011 brings the count down to 1001. A longer loaded list loses 10 at each Enter until
    // it fits.
    if (entries_.size() > trim_above) entries_.erase(entries_.begin(), entries_.begin() + trim_count);
}

void c_gui_history::load(const char* path) { read_history_lines(path, entries_); }

void c_gui_history::save(const char* path) const {
    if (!write_history_lines(path, entries_)) raise_error_text(E_NOFILE, path);
}

}  // namespace tl
