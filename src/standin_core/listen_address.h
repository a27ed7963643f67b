#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace standin {

// A loopback host and port ("127.0.0.1:17080"). The core never listens beyond this machine. Port 0 lets the system
// pick a free port, which the server then reports (tests run many cores side by side).
struct ListenAddress {
    std::string host;
    std::uint16_t port = 0;

    static std::expected<ListenAddress, std::string> parse(std::string_view text);
    std::string toString() const;
};

// Whether binding the address now fails with EADDRINUSE; used to explain a refused listen.
bool addressInUse(const ListenAddress& address);

} // namespace standin
