#include "io/socket_port.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/error.h"
#include "core/memory.h"

namespace tl {
namespace {

// The address families of an IP version, in the order to try them (0 ends the list).
void families_of(int32_t ip_version, int out[2]) {
    out[0] = out[1] = 0;
    switch (ip_version) {
    case 6:
        out[0] = AF_INET6;
        break;
    case 46:
        out[0] = AF_INET;
        out[1] = AF_INET6;
        break;
    case 64:
        out[0] = AF_INET6;
        out[1] = AF_INET;
        break;
    default:
        out[0] = AF_INET;
        break;
    }
}

// A time-out of t seconds as whole seconds plus the fraction; very long ones are a year.
timespec timeout_span(double seconds) {
    if (!(seconds < 3.1536e7)) seconds = 3.1536e7;
    const double whole = std::floor(seconds);
    return timespec{time_t(whole), long((seconds - whole) * 1e9)};
}

double monotonic_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Waits until the socket is ready (or has hung up or failed, which the next transfer reports);
// false when the time-out passed or the wait failed. A signal does not lengthen the wait.
bool wait_ready(int fd, short events, double seconds) {
    pollfd p{fd, events, 0};
    const double deadline = monotonic_seconds() + seconds;
    for (;;) {
        const timespec span = timeout_span(seconds);
        const int r = ppoll(&p, 1, &span, nullptr);
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
        seconds = deadline - monotonic_seconds();
        if (seconds < 0) seconds = 0;
    }
}

void pause_tenth() {
    timespec t{0, 100000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// One receive of at most n bytes into dst, waiting with the read time-out first: the count, or
// 0 when the peer has closed.
uint64_t receive_some(s_socket_stream* s, char* dst, uint64_t n) {
    if (s->peer_closed) return 0;
    if (s->read_timeout >= 0 && !wait_ready(s->fd, POLLIN, s->read_timeout)) raise_error(E_SOCKET);
    for (;;) {
        const ssize_t r = recv(s->fd, dst, n, 0);
        if (r > 0) return uint64_t(r);
        if (r == 0) {
            s->peer_closed = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(s->fd, POLLIN, s->read_timeout >= 0 ? s->read_timeout : 3.1536e7))
                raise_error(E_SOCKET);
            continue;
        }
        raise_error(E_SOCKET);
    }
}

// One receive into the stream's buffer; false when the peer has closed.
bool fill_buffer(s_socket_stream* s) {
    const uint64_t got = receive_some(s, s->receive_buffer, socket_receive_size);
    s->receive_begin = 0;
    s->receive_end = uint32_t(got);
    return got > 0;
}

uint32_t buffered(const s_socket_stream* s) { return s->receive_end - s->receive_begin; }

// Where resolving and trying the addresses of one family got to.
enum e_family_result { FAMILY_UNRESOLVED, FAMILY_NONE_WORKED, FAMILY_OPENED };

// The first address of host:port in family f that a stream socket can connect to (listening:
// bind to) into fd. A null host with passive resolves to the loopback address.
e_family_result open_stream_socket(const char* host, const char* port, int f, bool listening, int& fd) {
    addrinfo hints{};
    hints.ai_family = f;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (listening && host) hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, port, &hints, &list) != 0) return FAMILY_UNRESOLVED;
    fd = -1;
    for (addrinfo* a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (listening) {
            // A server restarted at once may take its port back from connections in TIME_WAIT.
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        int rc;
        do {
            rc = listening ? bind(fd, a->ai_addr, a->ai_addrlen) : connect(fd, a->ai_addr, a->ai_addrlen);
        } while (rc != 0 && errno == EINTR && !listening);
        if (rc == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return fd >= 0 ? FAMILY_OPENED : FAMILY_NONE_WORKED;
}

// Tries the families of an IP version in order; the socket, or -1 with the reason.
int open_in_families(const char* host, const char* port, int32_t ip_version, bool listening,
                     e_family_result& worst) {
    int families[2];
    families_of(ip_version, families);
    worst = FAMILY_UNRESOLVED;
    for (int f : families) {
        if (f == 0) break;
        int fd = -1;
        const e_family_result r = open_stream_socket(host, port, f, listening, fd);
        if (r == FAMILY_OPENED) return fd;
        if (r > worst) worst = r;
    }
    return -1;
}

}  // namespace

s_socket_client* socket_connect(const char* host, const char* port, int32_t ip_version) {
    if (!host || !*host) host = "localhost";
    e_family_result reached;
    const int fd = open_in_families(host, port, ip_version, false, reached);
    if (fd < 0)
        raise_error_number(E_CONNECT, reached == FAMILY_UNRESOLVED ? SOCKET_FAIL_LOOKUP : SOCKET_FAIL_CONNECT);
    auto* client = new s_socket_client{};
    client->fd = fd;
    try {
        client->host.assign_cstr(host);
        client->port.assign_cstr(port);
    } catch (...) {
        close(fd);
        socket_client_destroy(client);
        throw;
    }
    return client;
}

void socket_client_destroy(s_socket_client* client) {
    if (!client) return;
    client->host.release();
    client->port.release();
    delete client;
}

s_socket_listener* socket_listen(const char* host, const char* port, int32_t ip_version) {
    const bool loopback = !host || !*host;
    e_family_result reached;
    const int fd = open_in_families(loopback ? nullptr : host, port, ip_version, true, reached);
    if (fd < 0)
        raise_error_number(E_DAEMON, reached == FAMILY_UNRESOLVED ? SOCKET_FAIL_LOOKUP : SOCKET_FAIL_BIND);
    if (listen(fd, 15) != 0) {
        close(fd);
        raise_error_number(E_DAEMON, SOCKET_FAIL_LISTEN);
    }
    auto* listener = new s_socket_listener{};
    listener->fd = fd;
    try {
        listener->host.assign_cstr(loopback ? "localhost" : host);
        listener->port.assign_cstr(port);
    } catch (...) {
        close(fd);
        socket_listener_destroy(listener);
        throw;
    }
    return listener;
}

void socket_listener_destroy(s_socket_listener* listener) {
    if (!listener) return;
    listener->host.release();
    listener->port.release();
    delete listener;
}

int socket_accept(s_socket_listener* listener) {
    for (;;) {
        const int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

s_socket_stream* socket_stream_create(int fd, int32_t owner_lun) {
    auto* s = new s_socket_stream{};
    s->fd = fd;
    s->owner_lun = owner_lun;
    s->read_timeout = -1;
    s->write_timeout = -1;
    try {
        s->receive_buffer = mem_alloc<char>(socket_receive_size);
        s->send_buffer = mem_alloc<char>(socket_send_size);
    } catch (...) {
        mem_free(s->receive_buffer);
        if (fd >= 0) close(fd);
        delete s;
        throw;
    }
    return s;
}

void socket_stream_destroy(s_socket_stream* stream) {
    if (!stream) return;
    if (stream->fd >= 0) close(stream->fd);
    mem_free(stream->receive_buffer);
    mem_free(stream->send_buffer);
    delete stream;
}

void socket_send(s_socket_stream* s, const char* bytes, uint64_t n) {
    double paused = 0;
    while (n > 0) {
        const uint64_t piece = n < socket_send_size ? n : socket_send_size;
        std::memcpy(s->send_buffer, bytes, piece);
        uint64_t sent = 0;
        while (sent < piece) {
            if (s->write_timeout >= 0 && !wait_ready(s->fd, POLLOUT, s->write_timeout)) raise_error(E_SOCKET);
            const ssize_t r = ::send(s->fd, s->send_buffer + sent, piece - sent, MSG_NOSIGNAL);
            if (r >= 0) {
                sent += uint64_t(r);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == ENOBUFS || errno == EAGAIN || errno == EWOULDBLOCK) {
                // Only a write time-out allows waiting for buffer space.
                if (!(paused < s->write_timeout)) raise_error(E_SOCKET);
                pause_tenth();
                paused += 0.1;
                continue;
            }
            raise_error(E_SOCKET);
        }
        bytes += piece;
        n -= piece;
    }
}

uint64_t socket_receive(s_socket_stream* s, char* buffer, uint64_t min, uint64_t max) {
    const uint64_t take = buffered(s) < max ? buffered(s) : max;
    if (take) {
        std::memcpy(buffer, s->receive_buffer + s->receive_begin, take);
        s->receive_begin += uint32_t(take);
    }
    uint64_t got = take;
    while (got < min && got < max) {
        const uint64_t r = receive_some(s, buffer + got, max - got);
        if (r == 0) break;
        got += r;
    }
    return got;
}

int32_t socket_read_line(s_socket_stream* s, c_string<256>& line, bool at_end_ok) {
    line.clear();
    bool any = false;
    for (;;) {
        if (buffered(s) == 0 && !fill_buffer(s)) break;
        if (s->skip_lf) {
            s->skip_lf = false;
            if (s->receive_buffer[s->receive_begin] == '\n') {
                ++s->receive_begin;
                continue;
            }
        }
        const char* p = s->receive_buffer + s->receive_begin;
        const uint32_t n = buffered(s);
        uint32_t i = 0;
        while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
        line.append(p, i);
        any = true;
        if (i < n) {
            s->skip_lf = p[i] == '\r';
            s->receive_begin += i + 1;
            return 1;
        }
        s->receive_begin += i;
    }
    if (any) return 1;
    if (at_end_ok) return 0;
    raise_error_number(IO_EOF, s->owner_lun);
}

bool socket_at_end(s_socket_stream* s) {
    for (;;) {
        // A line feed that completes an earlier CR line end is not data.
        if (buffered(s) != 0 && s->skip_lf && s->receive_buffer[s->receive_begin] == '\n') {
            ++s->receive_begin;
            s->skip_lf = false;
        }
        if (buffered(s) != 0) return false;
        if (s->peer_closed) return true;
        // Look without waiting: a readable socket either has data or has been closed.
        pollfd p{s->fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        const ssize_t r = recv(s->fd, s->receive_buffer, socket_receive_size, MSG_DONTWAIT);
        if (r > 0) {
            s->receive_begin = 0;
            s->receive_end = uint32_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        s->peer_closed = true;  // closed, or the connection failed
        return true;
    }
}

int32_t socket_library(uint32_t& state, int32_t stop) {
    if (!stop) {
        if (state == 0) state = 1;
        return int32_t(state);
    }
    if (state == 1) {
        state = 0;
        return 0;
    }
    return int32_t(state) - 1;
}

}  // namespace tl
