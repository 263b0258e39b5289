/*
 * Keeps entered lines in a bounded queue and stores them in a text file, one entry per line. load
 * replaces the queue from the file, add appends and drops the oldest beyond the limit, and save
 * rewrites the whole file when changed_ is set, which add does and load and save clear. An empty
 * path, as history_file gives without a home directory, makes load and save do nothing.
 */
#include "session/console_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "session/host_files.h"

namespace tl {

int32_t history_enabled = 1;

c_host_text history_file() {
    c_host_text home = home_dir();
    if (home.empty()) return {};
    std::string path(home.view());
    path += "/.tl_history";
    return c_host_text(std::string_view(path));
}

void c_history::load(const char* path) {
    if (!*path) return;
    const s_file_info info = file_info(path);
    if (!info.exists || !info.regular || !info.read) return;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return;
    // Cleared only once the file is open, so a failed load leaves the present entries alone.
    entries_.clear();
    std::string line;
    for (int c; (c = std::getc(f)) != EOF;) {
        if (c != '\n') {
            line.push_back(char(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries_.push_back(line);
        line.clear();
    }
    if (!line.empty()) entries_.push_back(line);
    std::fclose(f);
    while (entries_.size() > limit) entries_.pop_front();
    changed_ = false;
}

void c_history::save(const char* path) {
    if (!history_enabled || !changed_ || !*path) return;
    const s_file_info info = file_info(path);
    if (info.exists && !(info.regular && info.write)) return;
    // The history may hold typed secrets: a new file is readable by its owner only.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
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
    changed_ = false;
}

bool c_history::add(std::string_view line) {
    // Only the newest entry is compared: a, b, a keeps all three, while a, a keeps one.
    if (line.empty() || (!entries_.empty() && entries_.back() == line)) return false;
    entries_.emplace_back(line);
    while (entries_.size() > limit) entries_.pop_front();
    changed_ = true;
    return true;
}

}  // namespace tl
