#pragma once

#include "listen_address.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace standin {

// The front door of a gRPC port. gRPC's own listener stops accepting for good after one failed accept (as when the
// process is out of descriptors) and keeps every connection anybody opens, idle or not; this one accepts by itself,
// keeps going after a failed accept, bounds the open connections and, once a connection's peer has sent its first
// byte, hands it to the server through a socket pair whose bytes it relays: it always knows which connections are
// alive and can close any of them, and a connection that never speaks costs the server nothing.
//
// - At most `maxConnections` are open. A new one past the bound takes the place of the oldest connection whose peer
//   has sent nothing yet, else of the one idle longest if that is idle for `evictableIdle`; else it is closed.
// - A connection whose peer sends nothing for `silentLimit` after it opens is closed (a client speaks first).
// - A failed accept pauses accepting for 250 ms (and makes room by closing a silent connection); its spell is
//   logged once on standard error, with the error.
// - Each direction buffers at most 64 KiB; a peer that does not read stops the bytes towards it, nothing more.
class ConnectionGate {
public:
    struct Limits {
        int maxConnections = 256;
        std::chrono::milliseconds silentLimit{10000};
        std::chrono::milliseconds evictableIdle{30000};
    };

    // Gets each new connection's inner end; it must take the descriptor over (close it when it cannot).
    using Handoff = std::function<void(int descriptor)>;

    // Listens on the address (both loopback families for "localhost"); the error reads like the core's own
    // ("listen tcp 127.0.0.1:P: bind: address already in use").
    static std::expected<std::unique_ptr<ConnectionGate>, std::string> open(const ListenAddress& address,
                                                                            Limits limits);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    std::uint16_t port() const;

    // Starts accepting on a thread of its own.
    void start(Handoff handoff);
    // Stops accepting and closes every connection; waits for the thread.
    void stop();

    // The bound that fits the descriptor limit: three descriptors per connection, some left for the rest.
    static int connectionsForDescriptorLimit(long limit);

private:
    struct State;
    explicit ConnectionGate(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace standin
