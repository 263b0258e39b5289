// Socket units against a peer that behaves like a small line server (a thread of the test).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "io/io_test_util.h"
#include "io/socket_port.h"
#include "io/unit_text_out.h"

namespace tl::test {
namespace {

// A loopback listener made with plain system calls; port() is where it listens.
struct s_plain_listener {
    int fd = -1;
    s_plain_listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~s_plain_listener() {
        if (fd >= 0) close(fd);
    }
    std::string port() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return std::to_string(ntohs(a.sin_port));
    }
};

TEST(SocketUnit, ClientTalksToALineServerUntilItCloses) {
    s_plain_listener server;
    ASSERT_GE(server.fd, 0);
    std::string received;
    // The peer: takes one line, answers "xyz" without a line end and closes.
    std::thread peer([&] {
        const int fd = accept(server.fd, nullptr, nullptr);
        if (fd < 0) return;
        char c;
        while (recv(fd, &c, 1, 0) == 1) {
            received.push_back(c);
            if (c == '\n') break;
        }
        send(fd, "xyz", 3, MSG_NOSIGNAL);
        close(fd);
    });
    s_private_unit client(100);
    unit_open_connect(client.unit, "localhost", server.port().c_str(), 4);
    EXPECT_EQ(std::string(client.unit.name.text()), "localhost." + server.port());
    unit_write_line_cstr(client.unit, "abc");
    c_string<256> line{};
    EXPECT_EQ(unit_read_line(client.unit, line, false), 1);
    EXPECT_STREQ(line.text(), "xyz");
    line.release();
    peer.join();
    EXPECT_EQ(received, "abc\n");
    EXPECT_EQ(unit_eof(client.unit), 1);

    // Writing to the closed peer fails (after the kernel has seen its reset); never SIGPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    int32_t code = 0;
    for (int attempt = 0; attempt < 200 && code == 0; ++attempt) {
        code = raised([&] { unit_write_line_cstr(client.unit, "more"); }).code;
        if (code == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(code, E_SOCKET);
    EXPECT_EQ(client.unit.open, 1);  // the unit stays open until closed
}

TEST(SocketUnit, AFailedAcceptRaisesAtOnceAndLeavesTheUnitFree) {
    s_private_unit server(101), connection(102);
    unit_open_listen(server.unit, "0", 4);
    // A listening socket that was shut down refuses every accept.
    ASSERT_EQ(shutdown(server.unit.socket_listener->fd, SHUT_RDWR), 0);
    const s_raised r = raised([&] { unit_open_accept(connection.unit, server.unit); });
    EXPECT_EQ(r.code, E_SOCKET);
    EXPECT_EQ(connection.unit.open, 0);
    EXPECT_EQ(connection.unit.free, 1);
    EXPECT_EQ(connection.unit.socket_stream, nullptr);
}

TEST(SocketUnit, AcceptNeedsAListeningUnit) {
    s_private_unit other(101), connection(102);
    unit_open_string(other.unit, nullptr, UK_STRING_WRITE);
    EXPECT_EQ(raised([&] { unit_open_accept(connection.unit, other.unit); }).code, IO_INVOP);
    EXPECT_EQ(connection.unit.open, 0);
}

}  // namespace
}  // namespace tl::test
