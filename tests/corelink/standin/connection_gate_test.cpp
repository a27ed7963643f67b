// The gate in front of the stand-in's gRPC port: relaying, the connection bound and the silence limit.
#include "connection_gate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The server's ends of the connections the gate hands over, in order.
class InnerEnds {
public:
    ~InnerEnds() {
        for (const int fd : fds_)
            ::close(fd);
    }
    standin::ConnectionGate::Handoff handoff() {
        return [this](int fd) {
            const std::lock_guard lock(mutex_);
            fds_.push_back(fd);
        };
    }
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        return fds_.size();
    }
    // The n-th end once it arrived (a bounded wait), else -1.
    int at(std::size_t n) {
        for (int round = 0; round < 500; ++round) {
            {
                const std::lock_guard lock(mutex_);
                if (fds_.size() > n)
                    return fds_[n];
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    std::mutex mutex_;
    std::vector<int> fds_;
};

int connectTo(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// What the descriptor gives within 10 s: its bytes, "" at its end, or "(nothing)".
std::string readFrom(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0)
        return "(nothing)";
    char bytes[256];
    const auto count = ::recv(fd, bytes, sizeof bytes, 0);
    return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
}

void sendText(int fd, std::string_view text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

std::unique_ptr<standin::ConnectionGate> openGate(standin::ConnectionGate::Limits limits, InnerEnds& inner) {
    auto gate = standin::ConnectionGate::open({"127.0.0.1", 0}, limits);
    EXPECT_TRUE(gate.has_value()) << gate.error();
    if (!gate)
        return nullptr;
    (*gate)->start(inner.handoff());
    return std::move(*gate);
}

TEST(ConnectionGate, RelaysBothWaysAndPassesTheEndOn) {
    InnerEnds inner;
    const auto gate = openGate({}, inner);
    ASSERT_TRUE(gate);
    const int client = connectTo(gate->port());
    sendText(client, "hello");
    const int server = inner.at(0);
    ASSERT_GE(server, 0);
    EXPECT_EQ(readFrom(server), "hello");
    sendText(server, "answer");
    EXPECT_EQ(readFrom(client), "answer");
    ::shutdown(server, SHUT_WR);
    EXPECT_EQ(readFrom(client), "");
    ::close(client);
}

// Past the bound a newcomer takes the place of a connection that never spoke, never of one in use; the server
// never hears of the silent one.
TEST(ConnectionGate, PastTheBoundASilentConnectionGivesWay) {
    InnerEnds inner;
    const auto gate = openGate({.maxConnections = 2}, inner);
    ASSERT_TRUE(gate);
    const int speaking = connectTo(gate->port());
    sendText(speaking, "a");
    ASSERT_EQ(readFrom(inner.at(0)), "a");
    const int silent = connectTo(gate->port());
    const int newcomer = connectTo(gate->port());
    EXPECT_EQ(readFrom(silent), "") << "the silent connection is closed";
    sendText(newcomer, "c");
    EXPECT_EQ(readFrom(inner.at(1)), "c");
    sendText(speaking, "b");
    EXPECT_EQ(readFrom(inner.at(0)), "b");
    EXPECT_EQ(inner.count(), 2u);
    for (const int fd : {speaking, silent, newcomer})
        ::close(fd);
}

TEST(ConnectionGate, AConnectionThatSaysNothingIsClosed) {
    InnerEnds inner;
    const auto gate = openGate({.silentLimit = 200ms}, inner);
    ASSERT_TRUE(gate);
    const int silent = connectTo(gate->port());
    EXPECT_EQ(readFrom(silent), "");
    EXPECT_EQ(inner.count(), 0u);
    ::close(silent);
}

} // namespace
