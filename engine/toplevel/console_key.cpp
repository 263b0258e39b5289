#include "toplevel/console_key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "exec/machine_run.h"
#include "host/interrupt_flag.h"
#include "io/console_port.h"
#include "session/module_hooks.h"

namespace tl {

namespace {

constexpr int no_key = -1;

// The terminal's settings while a key is read: no echo, no line editing, one byte a read;
// Ctrl+C still raises its signal.
class c_key_mode {
public:
    c_key_mode() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~c_key_mode() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    c_key_mode(const c_key_mode&) = delete;
    c_key_mode& operator=(const c_key_mode&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

enum class e_ready { input, none, interrupt };

// Waits for standard input (forever when wait, else not at all) or Ctrl+C; open windows keep
// their events flowing meanwhile.
e_ready wait_for_input(bool wait) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt_wake_fd(), POLLIN, 0}};
        const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
        const int timeout = !wait ? 0 : console_idle_work ? 10 : -1;
        const int ready = poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return e_ready::none;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            drain_interrupt_wakes();
            return e_ready::interrupt;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return e_ready::input;
        if (!wait) return e_ready::none;
        if (interrupt_flag.load(std::memory_order_relaxed) != 0) return e_ready::interrupt;
        if (console_idle_work) run_hooks.process_events(0.0);
    }
}

int32_t terminal_key(bool wait) {
    const c_key_mode mode;
    for (;;) {
        if (wait_for_input(wait) != e_ready::input) return no_key;
        unsigned char c;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) return c;
        if (got < 0 && errno == EINTR) continue;
        return no_key;
    }
}

// Through standard input's buffer, which the lines of piped input are read from too.
int32_t piped_byte() {
    if (stdin->_IO_read_ptr >= stdin->_IO_read_end && !std::feof(stdin) &&
        wait_for_input(true) == e_ready::interrupt)
        return no_key;
    const int c = std::getc(stdin);
    return c == EOF ? no_key : c;
}

}  // namespace

int32_t console_read_key(bool wait) {
    console_flush_all();
    // A Ctrl+C not yet acted on interrupts before any key is taken.
    drain_interrupt_wakes();
    if (interrupt_flag.load(std::memory_order_relaxed) != 0) return no_key;
    if (isatty(STDIN_FILENO)) return terminal_key(wait);
    return wait ? piped_byte() : no_key;
}

}  // namespace tl
