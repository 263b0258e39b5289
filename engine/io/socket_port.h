// Client connections, listeners and buffered socket streams over POSIX sockets: what socket
// units need of the host. Sends use MSG_NOSIGNAL (a closed peer is an error, never SIGPIPE);
// waits use poll.
#pragma once

#include <cstdint>

#include "core/engine_string.h"

namespace tl {

struct s_socket_client {
    int fd;
    c_string<32> host;
    c_string<32> port;
};

struct s_socket_listener {
    int fd;
    c_string<32> host;  // as given; "localhost" for the loopback default
    c_string<32> port;
};

struct s_socket_stream {
    int fd;
    int32_t owner_lun;       // the LUN carried by its errors
    char* receive_buffer;    // socket_receive_size bytes
    uint32_t receive_begin;  // unread bytes are receive_buffer[begin, end)
    uint32_t receive_end;
    char* send_buffer;       // socket_send_size bytes
    double read_timeout;     // seconds; negative: wait for ever
    double write_timeout;
    bool peer_closed;
    bool skip_lf;  // the last line ended with a CR: a line feed right after it belongs to it
};

inline constexpr uint32_t socket_receive_size = 4096;
inline constexpr uint32_t socket_send_size = 16384;

// Why a connect or listen failed: the number in E_CONNECT and E_DAEMON.
enum e_socket_failure : int32_t {
    SOCKET_FAIL_LOOKUP = 1,   // no family resolved the host and port
    SOCKET_FAIL_CONNECT = 2,  // addresses resolved, none connected
    SOCKET_FAIL_BIND = 3,     // addresses resolved, none could be bound
    SOCKET_FAIL_LISTEN = 4,
};

// ip_version: 4, 6, 46 or 64 (families tried in the order of the digits; a family whose lookup
// fails passes to the next). An empty host is "localhost". E_CONNECT with e_socket_failure.
s_socket_client* socket_connect(const char* host, const char* port, int32_t ip_version);
void socket_client_destroy(s_socket_client* client);  // the socket itself belongs to the stream

// An empty host listens on the loopback address only, so a server unit is not reachable from
// other machines unless asked: "0.0.0.0" or "::" (or a host's own address) bind more. Backlog
// 15. E_DAEMON with e_socket_failure.
s_socket_listener* socket_listen(const char* host, const char* port, int32_t ip_version);
// Does not close the listening socket (its stream does).
void socket_listener_destroy(s_socket_listener* listener);
// The socket of the next incoming connection, waiting for it; -1 when the accept failed (the
// unit layer raises E_SOCKET then).
int socket_accept(s_socket_listener* listener);

// Takes ownership of the socket. E_OOM when the buffers cannot be had (the socket is closed).
s_socket_stream* socket_stream_create(int fd, int32_t owner_lun);
// Closes the socket and frees the stream.
void socket_stream_destroy(s_socket_stream* stream);

// All n bytes, in pieces of at most socket_send_size. E_SOCKET on a failed send or wait.
void socket_send(s_socket_stream* stream, const char* bytes, uint64_t n);
// Buffered bytes first, then receives until at least min bytes are in or the peer has
// closed; at most max. E_SOCKET on a failed receive or a wait that times out.
uint64_t socket_receive(s_socket_stream* stream, char* buffer, uint64_t min, uint64_t max);
// Bytes up to a line end (LF, CR LF or CR, not kept) or the end of the data: 1. At the end
// with nothing read: IO_EOF with the owner's LUN, or 0 when at_end_ok.
int32_t socket_read_line(s_socket_stream* stream, c_string<256>& line, bool at_end_ok);
// No buffered byte left and the peer has closed the connection (or the connection failed).
// Never waits.
bool socket_at_end(s_socket_stream* stream);

// Start (stop 0) or stop (stop 1) of the socket library, kept in the session's socket_state
// (0 not started, 1 started, 2 start failed). POSIX sockets need no start, so starting always
// succeeds; nothing asks for it, and the session reset's stop leaves state 0 alone. The result:
// the state after a start; 0 after stopping a started library, else the state minus 1.
int32_t socket_library(uint32_t& state, int32_t stop);

}  // namespace tl
