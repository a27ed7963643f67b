/*
 * Accepts only loopback addresses with a port, writes them back as text, and probes whether one is
 * already taken. parse stores an IPv6 host without brackets; toString puts them back, and
 * addressInUse compares against the bare form.
 */
#include "listen_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

std::expected<ListenAddress, std::string> ListenAddress::parse(std::string_view text) {
    // The last colon separates the port, since an IPv6 host has colons of its own: [::1]:17080
    // splits into [::1] and 17080, while a bare ::1 yields the host ":" and is refused below.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::unexpected("listen address \"" + std::string(text) + "\" has no port");
    auto host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host != "127.0.0.1" && host != "localhost" && host != "::1")
        return std::unexpected("listen address \"" + std::string(text) + "\" is not a loopback address");
    const auto portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The number has to fill the whole rest of the text: an empty port, 80x and 65536 all fail,
    // while 0 passes.
    if (error != std::errc() || end != portText.data() + portText.size() || port > 65535)
        return std::unexpected("listen address \"" + std::string(text) + "\" has no valid port");
    return ListenAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

std::string ListenAddress::toString() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ':' + std::to_string(port);
}

bool addressInUse(const ListenAddress& address) {
    // Anything but ::1 takes the IPv4 branch, so localhost is probed as 127.0.0.1.
    const bool v6 = address.host == "::1";
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes); // like the server, so TIME_WAIT does not count
    int result = 0;
    if (v6) {
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(address.port);
        addr.sin6_addr = in6addr_loopback;
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(address.port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    // errno is read before close, which may overwrite it. Other bind errors count as not in use.
    const bool inUse = result != 0 && errno == EADDRINUSE;
    ::close(fd);
    return inUse;
}

} // namespace standin
