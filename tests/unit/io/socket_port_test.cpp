/*
 * Exercises the socket layer over real loopback connections: binding, connecting, accepting,
 * reading by line and by block, timeouts, sending, and the code and number carried by failures.
 * Listeners that must succeed ask for port "0", so the system picks a free one, and bound_port()
 * reads it back for the client. The SocketPair fixture holds a stream at one end and a bare
 * descriptor at the other, which lets a test play the peer with plain send, recv and close. Short
 * sleeps give bytes or a close time to arrive before a check that does not wait.
 */
#include "io/socket_port.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "io/io_test_util.h"

namespace tl::test {
namespace {

std::string bound_port(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    return std::to_string(ntohs(v4.sin_port));
}

// The address is returned in host byte order, so it compares directly with INADDR_LOOPBACK and
// INADDR_ANY.
uint32_t bound_v4_address(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohl(a.sin_addr.s_addr);
}

// send may take only part of the bytes, hence the loop. An error ends it silently, and a test
// notices through what the other end receives.
void send_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += size_t(r);
    }
}

// Reads until at least n bytes have come or the connection ends, so an early close gives a shorter
// string.
std::string receive_all(int fd, size_t n) {
    std::string got;
    char piece[4096];
    while (got.size() < n) {
        const ssize_t r = recv(fd, piece, sizeof piece, 0);
        if (r <= 0) break;
        got.append(piece, size_t(r));
    }
    return got;
}

// A stream over a connected loopback socket, with the peer's end as a plain descriptor.
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override {
        listener = socket_listen("", "0", 4);
        const std::string port = bound_port(listener->fd);
        // The connection completes in the listener's backlog before anyone accepts it, so one
        // thread can connect first and accept afterwards.
        s_socket_client* client = socket_connect("127.0.0.1", port.c_str(), 4);
        peer = socket_accept(listener);
        ASSERT_GE(peer, 0);
        // The 42 is the number that errors raised on this stream report.
        stream = socket_stream_create(client->fd, 42);
        // The stream now owns the descriptor; clearing it in the client leaves a single owner.
        client->fd = -1;
        socket_client_destroy(client);
    }
    void TearDown() override {
        socket_stream_destroy(stream);
        close_peer();
        close(listener->fd);
        socket_listener_destroy(listener);
    }
    void close_peer() {
        if (peer >= 0) close(peer);
        // Tests may close the peer early and TearDown calls this again. The -1 prevents a second
        // close, which could hit an unrelated descriptor that had been given the same number.
        peer = -1;
    }
    std::string line(bool at_end_ok = false, int32_t* result = nullptr) {
        c_string<256> text{};
        const int32_t r = socket_read_line(stream, text, at_end_ok);
        if (result) *result = r;
        std::string s(text.text(), text.length());
        text.release();
        return s;
    }

    s_socket_listener* listener = nullptr;
    s_socket_stream* stream = nullptr;
    int peer = -1;
};

TEST(SocketPort, EmptyListenHostBindsLoopbackOnlyAndAnExplicitAnyBindsAll) {
    const struct {
        const char* host;
        uint32_t address;
        const char* name;
    } cases[] = {
        {"", INADDR_LOOPBACK, "localhost"},
        {"0.0.0.0", INADDR_ANY, "0.0.0.0"},
        {"127.0.0.1", INADDR_LOOPBACK, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        s_socket_listener* listener = socket_listen(c.host, "0", 4);
        EXPECT_EQ(bound_v4_address(listener->fd), c.address) << c.host;
        EXPECT_STREQ(listener->host.text(), c.name) << c.host;
        const std::string port = bound_port(listener->fd);
        // The listener keeps the port text it was asked for, not the number the system assigned,
        // which is why bound_port() is needed.
        EXPECT_STREQ(listener->port.text(), "0");
        s_socket_client* client = socket_connect("", port.c_str(), 4);  // "" is localhost
        EXPECT_STREQ(client->host.text(), "localhost");
        const int fd = socket_accept(listener);
        EXPECT_GE(fd, 0) << c.host;
        if (fd >= 0) close(fd);
        close(client->fd);
        socket_client_destroy(client);
        close(listener->fd);
        socket_listener_destroy(listener);
    }
}

TEST(SocketPort, FailuresCarryTheStepThatFailed) {
    // This listener stays open for the whole table, so that its port really is in use for the last
    // case.
    s_socket_listener* busy = socket_listen("", "0", 4);
    const std::string port = bound_port(busy->fd);
    const struct {
        const char* label;
        bool listening;
        const char* host;
        std::string port;
        int32_t family;
        int32_t code;
        // Names the failed step, while code tells the two sides apart: E_CONNECT for connecting
        // and E_DAEMON for listening. IPv4 text with family 6 already fails at the lookup,
        // although something listens on that port.
        int64_t number;
    } cases[] = {
        {"unknown service", false, "127.0.0.1", "no_such_service_tl", 4, E_CONNECT, SOCKET_FAIL_LOOKUP},
        {"v4 text in v6 only", false, "127.0.0.1", port, 6, E_CONNECT, SOCKET_FAIL_LOOKUP},
        {"nobody listens", false, "127.0.0.1", "1", 4, E_CONNECT, SOCKET_FAIL_CONNECT},
        {"listen, unknown service", true, "", "no_such_service_tl", 4, E_DAEMON, SOCKET_FAIL_LOOKUP},
        {"port in use", true, "", port, 4, E_DAEMON, SOCKET_FAIL_BIND},
    };
    for (const auto& c : cases) {
        const s_raised r = raised([&] {
            if (c.listening)
                socket_listen(c.host, c.port.c_str(), c.family);
            else
                socket_connect(c.host, c.port.c_str(), c.family);
        });
        EXPECT_EQ(r.code, c.code) << c.label;
        EXPECT_EQ(r.number, c.number) << c.label;
    }
    close(busy->fd);
    socket_listener_destroy(busy);
}

TEST(SocketPort, AFamilyThatCannotReachTheHostPassesToTheNext) {
    s_socket_listener* listener = socket_listen("", "0", 4);
    const std::string port = bound_port(listener->fd);
    for (int32_t families : {4, 46, 64}) {
        s_socket_client* client = socket_connect("127.0.0.1", port.c_str(), families);
        const int fd = socket_accept(listener);
        EXPECT_GE(fd, 0) << families;
        if (fd >= 0) close(fd);
        close(client->fd);
        socket_client_destroy(client);
    }
    close(listener->fd);
    socket_listener_destroy(listener);
}

// State 0 is stopped and 1 is started. Starting twice is harmless and returns 1, stopping a
// stopped library returns -1, and state 2 is left unchanged by both requests.
TEST(SocketPort, LibraryStateStartsStopsAndIgnoresOtherStates) {
    const struct {
        uint32_t before;
        int32_t stop;
        uint32_t after;
        int32_t result;
    } cases[] = {
        {0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 2, 2}, {1, 1, 0, 0}, {0, 1, 0, -1}, {2, 1, 2, 1},
    };
    for (const auto& c : cases) {
        uint32_t state = c.before;
        EXPECT_EQ(socket_library(state, c.stop), c.result) << c.before << c.stop;
        EXPECT_EQ(state, c.after) << c.before << c.stop;
    }
}

TEST_F(SocketPair, LinesSplitOverPacketsAndEveryLineEnd) {
    std::thread writer([&] {
        send_all(peer, "hel");
        // The pause makes "hel" and "lo" likely to arrive separately, so the reader has to join
        // them into one line.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        send_all(peer, "lo\nwin\r\nmac\rlast");
        close_peer();
    });
    EXPECT_EQ(line(), "hello");
    EXPECT_EQ(line(), "win");
    EXPECT_EQ(line(), "mac");
    EXPECT_EQ(line(), "last");  // the peer closed without a line end
    writer.join();
    // The 9 is a value the call must overwrite. At the end of the data, at_end_ok yields 0 and an
    // empty line, while the same read without it raises IO_EOF.
    int32_t result = 9;
    EXPECT_EQ(line(true, &result), "");
    EXPECT_EQ(result, 0);
    const s_raised r = raised([&] { line(); });
    EXPECT_EQ(r.code, IO_EOF);
    EXPECT_EQ(r.number, 42);
    EXPECT_TRUE(socket_at_end(stream));
}

TEST_F(SocketPair, EndTestNeverWaitsAndSeesTheClose) {
    EXPECT_FALSE(socket_at_end(stream));  // open, nothing waiting
    send_all(peer, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(socket_at_end(stream));  // a byte is waiting, and stays readable
    close_peer();
    char b = 0;
    EXPECT_EQ(socket_receive(stream, &b, 1, 1), 1u);
    EXPECT_EQ(b, 'x');
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(socket_at_end(stream));
}

// The CR already ended the line, so a line feed that arrives later is the rest of that line end.
// The end test has to discard it and then see the close.
TEST_F(SocketPair, ALineFeedAfterACrLineEndIsNoData) {
    send_all(peer, "a\r");
    EXPECT_EQ(line(), "a");
    send_all(peer, "\n");
    close_peer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(socket_at_end(stream));
}

TEST_F(SocketPair, ReceiveTakesBufferedBytesFirstAndStopsAtTheClose) {
    send_all(peer, "ab\ncdefgh");
    EXPECT_EQ(line(), "ab");
    char bytes[16] = {};
    // The two numbers are the least and the most bytes wanted. Six bytes, "cdefgh", are left over
    // from the line read, so the call can return the full 3 without touching the socket.
    EXPECT_EQ(socket_receive(stream, bytes, 2, 3), 3u);  // buffered bytes only
    EXPECT_EQ(std::string(bytes, 3), "cde");
    std::thread writer([&] {
        send_all(peer, "ijklmnop");
        close_peer();
    });
    // The 3 bytes still buffered, "fgh", and the 8 sent by the thread make 11; the close ends the
    // wait for 16.
    EXPECT_EQ(socket_receive(stream, bytes, 16, 16), 11u);  // the peer closed first
    EXPECT_EQ(std::string(bytes, 11), "fghijklmnop");
    writer.join();
}

TEST_F(SocketPair, ReadTimeOutsFailWithNothingWaiting) {
    for (double t : {0.0, 0.05}) {
        stream->read_timeout = t;
        char b;
        EXPECT_EQ(raised([&] { socket_receive(stream, &b, 1, 1); }).code, E_SOCKET) << t;
        EXPECT_EQ(raised([&] { line(); }).code, E_SOCKET) << t;
    }
    send_all(peer, "z\n");
    // A timeout must leave the stream usable, so the same stream then reads a line normally.
    stream->read_timeout = 5;
    EXPECT_EQ(line(), "z");
}

TEST_F(SocketPair, LongSendsArriveWhole) {
    std::string bytes(40000, ' ');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    std::string got;
    // The reader runs in parallel because a send of this size could block if nobody emptied the
    // receiving side. The repeating alphabet makes a lost or misplaced piece visible.
    std::thread reader([&] { got = receive_all(peer, bytes.size()); });
    socket_send(stream, bytes.data(), bytes.size());
    reader.join();
    EXPECT_EQ(got, bytes);
}

TEST_F(SocketPair, WritingAfterThePeerClosedFailsWithoutSigpipe) {
    // With SIGPIPE at its default, a send without MSG_NOSIGNAL would end the test program.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    close_peer();
    int32_t code = 0;
    // The first sends after the close can still succeed, until the peer's reset has come back. The
    // loop therefore tries up to 200 times, 5 ms apart, which is about a second.
    for (int attempt = 0; attempt < 200 && code == 0; ++attempt) {
        code = raised([&] { socket_send(stream, "more\n", 5); }).code;
        if (code == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(code, E_SOCKET);
}

}  // namespace
}  // namespace tl::test
