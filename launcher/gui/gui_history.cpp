#include "gui_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core/error.h"

namespace tl {

bool c_gui_history::add_if_new(std::string_view line) {
    if (line.empty() || (!entries_.empty() && entries_.back() == line)) return false;
    entries_.emplace_back(line);
    return true;
}

void c_gui_history::enter(std::string_view line) {
    add_if_new(line);
    if (entries_.size() > trim_above) entries_.erase(entries_.begin(), entries_.begin() + trim_count);
}

void c_gui_history::load(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return;
    entries_.clear();
    std::string line;
    auto take = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries_.push_back(line);
        line.clear();
    };
    for (int c; (c = std::getc(f)) != EOF;) {
        if (c == '\n')
            take();
        else
            line.push_back(char(c));
    }
    take();
    std::fclose(f);
}

void c_gui_history::save(const char* path) const {
    // The history may hold typed secrets: a new file is readable by its owner only.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) raise_error_text(E_NOFILE, path);
    std::string text;
    for (const std::string& e : entries_) {
        text += e;
        text += '\n';
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
}

}  // namespace tl
