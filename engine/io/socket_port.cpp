#include "io/socket_port.h"

#include <cerrno>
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

// Waits until the socket is ready; false when the time-out passed or the wait failed.
bool wait_ready(int fd, short events, double seconds) {
    pollfd p{fd, events, 0};
    const int ms = seconds >= 2147483.0 ? 2147483647 : int(seconds * 1000.0 + 0.5);
    for (;;) {
        const int r = poll(&p, 1, ms);
        if (r > 0) return true;
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

void pause_tenth() {
    timespec t{0, 100000000};
    nanosleep(&t, nullptr);
}

// One receive into the stream's buffer; false when the peer has closed.
bool fill_buffer(s_socket_stream* s) {
    if (s->peer_closed) return false;
    if (s->read_timeout >= 0 && !wait_ready(s->fd, POLLIN, s->read_timeout)) raise_error(E_SOCKET);
    for (;;) {
        const ssize_t r = recv(s->fd, s->receive_buffer, socket_receive_size, 0);
        if (r > 0) {
            s->receive_begin = 0;
            s->receive_end = uint32_t(r);
            return true;
        }
        if (r == 0) {
            s->peer_closed = true;
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(s->fd, POLLIN, s->read_timeout >= 0 ? s->read_timeout : 2147483.0))
                raise_error(E_SOCKET);
            continue;
        }
        raise_error(E_SOCKET);
    }
}

uint32_t buffered(const s_socket_stream* s) { return s->receive_end - s->receive_begin; }

// The first address of host:port in family f that a stream socket can connect to (listening:
// bind to), or -1 with last_error set.
int open_stream_socket(const char* host, const char* port, int f, bool listening, int& last_error) {
    addrinfo hints{};
    hints.ai_family = f;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host, port, &hints, &list);
    if (rc != 0) {
        last_error = rc;
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (listening) {
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        if ((listening ? bind(fd, a->ai_addr, a->ai_addrlen) : connect(fd, a->ai_addr, a->ai_addrlen)) == 0)
            break;
        last_error = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return fd;
}

}  // namespace

s_socket_client* socket_connect(const char* host, const char* port, int32_t ip_version) {
    if (!host || !*host) host = "localhost";
    int families[2];
    families_of(ip_version, families);
    int last_error = 0;
    for (int f : families) {
        if (f == 0) break;
        const int fd = open_stream_socket(host, port, f, false, last_error);
        if (fd < 0) continue;
        auto* client = new s_socket_client{};
        client->fd = fd;
        client->host.assign_cstr(host);
        client->port.assign_cstr(port);
        return client;
    }
    raise_error_number(E_CONNECT, last_error);
}

void socket_client_destroy(s_socket_client* client) {
    if (!client) return;
    client->host.release();
    client->port.release();
    delete client;
}

s_socket_listener* socket_listen(const char* port, int32_t ip_version) {
    int families[2];
    families_of(ip_version, families);
    int last_error = 0;
    for (int f : families) {
        if (f == 0) break;
        // No host: the loopback address, so a listening unit is not reachable from other machines.
        const int fd = open_stream_socket(nullptr, port, f, true, last_error);
        if (fd < 0) continue;
        if (listen(fd, 15) != 0) {
            last_error = errno;
            close(fd);
            raise_error_number(E_DAEMON, last_error);
        }
        auto* listener = new s_socket_listener{};
        listener->fd = fd;
        listener->host.assign_cstr("localhost");
        listener->port.assign_cstr(port);
        return listener;
    }
    raise_error_number(E_DAEMON, last_error);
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
                pause_tenth();
                paused += 0.1;
                if (s->write_timeout >= 0 && paused >= s->write_timeout) raise_error(E_SOCKET);
                continue;
            }
            raise_error(E_SOCKET);
        }
        bytes += piece;
        n -= piece;
    }
}

uint64_t socket_receive(s_socket_stream* s, char* buffer, uint64_t min, uint64_t max) {
    uint64_t got = 0;
    for (;;) {
        const uint64_t take = buffered(s) < max - got ? buffered(s) : max - got;
        if (take) {
            std::memcpy(buffer + got, s->receive_buffer + s->receive_begin, take);
            s->receive_begin += uint32_t(take);
            got += take;
        }
        if (got >= min || got >= max) return got;
        if (!fill_buffer(s)) return got;
    }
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
    if (buffered(s) != 0) return false;
    if (s->peer_closed) return true;
    // Look without waiting: a readable socket either has data or has been closed.
    pollfd p{s->fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    const ssize_t r = recv(s->fd, s->receive_buffer, socket_receive_size, MSG_DONTWAIT);
    if (r > 0) {
        s->receive_begin = 0;
        s->receive_end = uint32_t(r);
        return false;
    }
    if (r == 0) s->peer_closed = true;
    return s->peer_closed;
}

}  // namespace tl
