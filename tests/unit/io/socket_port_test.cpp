#include "io/socket_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tl {
namespace {

TEST(SocketPort, ListenerBindsLoopbackAndAccepts) {
    s_socket_listener* listener = socket_listen("0", 4);
    ASSERT_NE(listener, nullptr);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ASSERT_EQ(getsockname(listener->fd, reinterpret_cast<sockaddr*>(&bound), &len), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    const std::string port = std::to_string(ntohs(bound.sin_port));
    s_socket_client* client = socket_connect("127.0.0.1", port.c_str(), 4);
    ASSERT_NE(client, nullptr);
    const int fd = socket_accept(listener);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    close(client->fd);
    socket_client_destroy(client);
    close(listener->fd);
    socket_listener_destroy(listener);
}

}  // namespace
}  // namespace tl
