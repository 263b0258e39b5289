/*
 * Carries a list of command lines between memory and a plain text file. Loading replaces the list
 * and clears changed_, adding a line sets it, and saving writes only while it is set, so a session
 * that adds nothing leaves the file alone. Loading and adding both trim from the front, so the
 * newest entries survive.
 */
#include "toplevel/console_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/host_files.h"

namespace tl {

int32_t history_enabled = 1;

c_host_text history_file() {
    c_host_text home = home_dir();
    if (home.empty()) return {};
    std::string path(home.view());
    path += "/.tl_history";
    return c_host_text(std::string_view(path));
}

bool read_history_lines(const char* path, std::vector<std::string>& lines) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    lines.clear();
    std::string line;
    auto take = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (int c; (c = std::getc(f)) != EOF;) {
        if (c == '\n')
            take();
        else
            line.push_back(char(c));
    }
    // Keeps a last line that has no LF; after a final LF the line is empty and nothing is added.
    take();
    std::fclose(f);
    return true;
}

bool write_history_lines(const char* path, const std::vector<std::string>& lines) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string text;
    for (const std::string& e : lines) {
        text += e;
        text += '\n';
    }
    size_t done = 0;
    // write may accept fewer bytes than asked, so each pass resumes at done.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    return true;
}

void c_history::load(const char* path) {
    if (!*path) return;
    const s_file_info info = file_info(path);
    if (!info.exists || !info.regular || !info.read) return;
    if (!read_history_lines(path, entries_)) return;
    // With 250 entries read, the first 50 go and the newest 200 stay.
    if (entries_.size() > limit) entries_.erase(entries_.begin(), entries_.end() - limit);
    changed_ = false;
}

void c_history::save(const char* path) {
    if (!history_enabled || !changed_ || !*path) return;
    const s_file_info info = file_info(path);
    if (info.exists && !(info.regular && info.write)) return;
    if (write_history_lines(path, entries_)) changed_ = false;
}

bool c_history::add(std::string_view line) {
    // Only the newest entry is compared: a, b, a keeps all three, while a, a keeps one.
    if (line.empty() || (!entries_.empty() && entries_.back() == line)) return false;
    entries_.emplace_back(line);
    if (entries_.size() > limit) entries_.erase(entries_.begin(), entries_.end() - limit);
    changed_ = true;
    return true;
}

}  // namespace tl
