/*
 * Starts child processes and collects their results. host_spawn picks the program, prepares
 * capture files or pipes and wires them to descriptors 0 to 2. The caller then passes the child
 * either to host_spawn_wait, which returns its output and exit code, or to host_spawn_detach,
 * which leaves it on a process-wide list that host_reap_children empties as children end. Pipe
 * ends belong to the caller throughout.
 */
#include "host/host_spawn.h"

#include "host/host_files.h"
#include "host/host_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace tl {

namespace {

// Process ids still to be collected; until then an ended child stays a zombie.
std::vector<int> detached_children;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A descriptor on a file without a name in the temporary directory.
int capture_file() {
    const c_host_text dir = temp_dir();
    std::string base = dir.c_str();
    if (base.empty()) base = "/tmp";
    // O_TMPFILE is not supported by every file system; the fallback makes a named file and unlinks
    // it at once, the open descriptor keeping it alive.
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = base + "/tl_XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    // The child wrote through a duplicate sharing this file offset, which therefore stands at the
    // end of its output. No descriptor gives an empty text.
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Quotes have no meaning here: the words "ls  -l" and "a b" give ls, -l, a and b.
std::vector<std::string> split_blanks(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words) {
        size_t i = 0;
        while (i < w.size()) {
            while (i < w.size() && (w[i] == ' ' || w[i] == '\t')) ++i;
            const size_t start = i;
            while (i < w.size() && w[i] != ' ' && w[i] != '\t') ++i;
            if (i > start) out.push_back(w.substr(start, i - start));
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) text += ' ';
        text += words[i];
    }
    return text;
}

// Exit 3 gives 3; death by signal 9 gives 137, as a shell reports it.
int32_t exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

}  // namespace

bool host_spawn(const s_spawn_request& request, s_spawn_child& child, int& error) {
    // Descriptors left in an old record would be forgotten, not closed.
    child = s_spawn_child{};
    error = 0;
    std::vector<std::string> argv_text;
    std::string program;
    bool search = false;
    if (request.words.empty()) {
        const char* shell = std::getenv("SHELL");
        program = shell && *shell ? shell : "/bin/sh";
        argv_text = {program};
    } else if (request.no_shell) {
        argv_text = split_blanks(request.words);
        if (argv_text.empty()) {
            // Words made of blanks alone name no program.
            error = ENOENT;
            return false;
        }
        program = argv_text[0];
        search = true;
    } else {
        program = "/bin/sh";
        argv_text = {"sh", "-c", joined(request.words)};
    }
    std::vector<char*> argv;
    // These pointers lead into argv_text, which must not change until the spawn is done.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    // The code is passed by value, so errno is read before the closes can change it.
    auto fail = [&](int code) {
        error = code;
        close_fd(child.out_file);
        close_fd(child.err_file);
        for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1]}) close_fd(*fd);
        return false;
    };
    if (request.capture != SPAWN_CAPTURE_NONE) {
        child.out_file = capture_file();
        if (child.out_file < 0) return fail(errno);
        if (request.capture == SPAWN_CAPTURE_APART) {
            child.err_file = capture_file();
            if (child.err_file < 0) return fail(errno);
        }
    }
    if (request.pipes && (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)) return fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added. dup2 leaves close-on-exec off on the copies, so they
    // survive exec while the originals do not.
    if (child.out_file >= 0) {
        posix_spawn_file_actions_adddup2(&actions, child.out_file, 1);
        if (request.capture == SPAWN_CAPTURE_MERGED) posix_spawn_file_actions_adddup2(&actions, child.out_file, 2);
        if (child.err_file >= 0) posix_spawn_file_actions_adddup2(&actions, child.err_file, 2);
    }
    // Added after the capture actions, so with both requested the pipes take over descriptors 1
    // and 2.
    if (request.pipes) {
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
    }
    // Must follow the dup2 actions, whose source descriptors it closes. It also catches
    // descriptors opened elsewhere without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    spawn_attributes_init(attr);
    pid_t pid = -1;
    const int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                          : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The spawn functions return the error code instead of setting errno.
    if (rc != 0) return fail(rc);
    child.pid = pid;
    if (request.pipes) {
        // The child's ends must be closed here: while this process held the write end, reading the
        // output would never reach end of file.
        close_fd(in_pipe[0]);
        close_fd(out_pipe[1]);
        child.read_pipe = out_pipe[0];
        child.write_pipe = in_pipe[1];
    }
    return true;
}

int32_t host_spawn_wait(s_spawn_child& child, std::string& out, std::string& err) {
    int status = 0;
    pid_t got;
    do {
        // Needs a child that was started and not yet waited for: a pid of -1 would make waitpid
        // take any child.
        got = waitpid(child.pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    // Reading after the exit cannot stall the child, since files, unlike pipes, do not fill up and
    // block the writer.
    out = read_all(child.out_file);
    err = read_all(child.err_file);
    close_fd(child.out_file);
    close_fd(child.err_file);
    child.pid = -1;
    return got > 0 ? exit_code(status) : 0;
}

void host_spawn_detach(s_spawn_child& child) {
    close_fd(child.out_file);
    close_fd(child.err_file);
    if (child.pid > 0) detached_children.push_back(child.pid);
    child.pid = -1;
}

void host_reap_children() {
    for (size_t i = 0; i < detached_children.size();) {
        int status = 0;
        const pid_t got = waitpid(detached_children[i], &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so the entry is dropped as well.
        if (got == detached_children[i] || (got < 0 && errno == ECHILD)) {
            // The last entry fills the gap and i stays put, so it is looked at next: with 11
            // ended, 11 12 13 becomes 13 12.
            detached_children[i] = detached_children.back();
            detached_children.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace tl
