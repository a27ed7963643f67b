/*
 * Accepts loopback connections on one epoll thread and relays their bytes to the server through
 * socket pairs. open() prepares the sockets, start() launches run(), and stop() wakes and joins
 * that thread before closing what is left. A connection goes from accept() to admit(), stays a
 * lone outer descriptor until attach() sees a first byte, and is then driven by service(), which
 * moves data both ways and chooses the next events to wait for. State is shared without a lock,
 * because the links belong to the gate's thread until it is joined.
 */
#include "connection_gate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <optional>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The size of one read, and so also the most that a Flow can hold back, since nothing new is read
// while bytes are waiting.
constexpr std::size_t kBufferLimit = 64 * 1024;
constexpr auto kAcceptPause = 250ms;
constexpr auto kSweepEvery = 1000ms;
// Descriptors kept for everything else the core opens: files it reads, FetchUrl's sockets, gRPC's own.
constexpr long kReservedDescriptors = 96;

// One direction of a relayed connection: what was read from one end and not yet written to the other.
struct Flow {
    std::vector<char> waiting;
    // Bytes before this index are already written; a partial send advances it instead of shifting
    // the buffer.
    std::size_t offset = 0;
    bool ended = false; // the source sent its last byte
    bool shut = false;  // and the sink was told so
    std::size_t pending() const { return waiting.size() - offset; }
};

struct Link;

// What an epoll event points at: a listener (link null) or one end of a link.
struct Watch {
    // Also null for the wake descriptor, which run() therefore recognises by the address of its
    // Watch.
    Link* link = nullptr;
    int fd = -1;
    bool inner = false;
    // What epoll was last asked for, so that service() can skip a call that would change nothing.
    std::uint32_t events = 0;
    bool hungUp = false;   // epoll saw it hang up or fail
    bool detached = false; // out of epoll: a hung-up end would wake it for ever
};

// Lives in a std::list because epoll keeps the addresses of both Watch members; a container that
// moves its elements would leave those pointers dangling.
struct Link {
    Watch outer; // the peer's connection
    Watch inner; // our end of the pair; the server holds the other. None until the peer speaks.
    Flow up;     // peer → server
    Flow down;   // server → peer
    Clock::time_point opened;
    Clock::time_point lastActive;
    // Set once the socket pair exists. From then on the link is no longer a candidate for
    // closeOldestSilent().
    bool spoken = false;
    // The descriptors are gone but the node stays, as later events of the same round may still
    // point at it.
    bool closed = false;
};

// "ok" includes a socket that would block, so it does not mean that everything was moved.
enum class Moved { ok, failed };

} // namespace

// open() fills it before the thread exists, and stop() touches the links only after the join. In
// between, other threads use just `stopping`, the wake descriptor and the fixed port.
struct ConnectionGate::State {
    Limits limits;
    std::vector<int> listeners;
    std::vector<Watch> listenerWatches;
    std::uint16_t port = 0;
    int epoll = -1;
    int wake = -1;
    Watch wakeWatch;
    std::thread thread;
    std::atomic<bool> stopping{false};
    Handoff handoff;
    std::list<Link> links; // oldest first; closed ones leave it after each round of events
    // Counts links not yet closed. It drops in close(), before the node leaves the list, so a
    // newcomer can take the place at once.
    int live = 0;
    int failedAccepts = 0;
    std::optional<Clock::time_point> resumeAcceptAt;
    // One read buffer for all links: move() either sends its bytes or copies the rest into the
    // Flow before it reads again.
    std::array<char, kBufferLimit> scratch{};

    ~State() {
        // The listeners stay bound until here, not just until stop(). This also cleans up when
        // open() gives up halfway.
        for (const int fd : listeners)
            ::close(fd);
        if (epoll >= 0)
            ::close(epoll);
        if (wake >= 0)
            ::close(wake);
    }

    void run();
    void accept(int listener);
    void admit(int descriptor);
    bool attach(Link& link);
    void service(Link& link);
    Moved move(Watch& from, Watch& to, Flow& flow, Link& link);
    void watch(Watch& watch, std::uint32_t events);
    void close(Link& link);
    bool evictForNewcomer();
    bool closeOldestSilent();
    void pauseAccepting(bool paused);
    void sweep();
};

namespace {

std::string bindError(const ListenAddress& address, int error) {
    if (error == EADDRINUSE)
        return "listen tcp " + address.toString() + ": bind: address already in use";
    return "listen tcp " + address.toString() + ": " + std::strerror(error);
}

// A listening socket on one loopback family; the port actually bound, or the errno.
std::expected<std::pair<int, std::uint16_t>, int> listenOn(bool v6, std::uint16_t port) {
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(errno);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes); // TIME_WAIT of an earlier run does not count
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof address;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    // getsockname has replaced the requested address in `storage`, so this is the real port even
    // when 0 was asked for.
    const std::uint16_t bound = v6 ? ntohs(reinterpret_cast<sockaddr_in6&>(storage).sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in&>(storage).sin_port);
    return std::pair{fd, bound};
}

} // namespace

std::expected<std::unique_ptr<ConnectionGate>, std::string> ConnectionGate::open(const ListenAddress& address,
                                                                                 Limits limits) {
    auto state = std::make_unique<State>();
    state->limits = limits;
    std::vector<bool> families;
    if (address.host == "::1")
        families = {true};
    else if (address.host == "localhost")
        families = {false, true};
    else
        families = {false};
    std::uint16_t port = address.port;
    // The port bound first is passed on to the next family. For "localhost" with port 0, if IPv4
    // gets 40000, IPv6 asks for 40000 as well, so one number serves both.
    for (std::size_t i = 0; i < families.size(); ++i) {
        auto listening = listenOn(families[i], port);
        if (!listening) {
            // "localhost" is served on IPv4 alone where this machine has no IPv6 loopback.
            if (i > 0 && listening.error() == EADDRNOTAVAIL)
                continue;
            return std::unexpected(bindError(address, listening.error()));
        }
        state->listeners.push_back(listening->first);
        port = listening->second;
    }
    state->port = port;
    state->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->epoll < 0 || state->wake < 0)
        return std::unexpected("listen tcp " + address.toString() + ": " + std::strerror(errno));
    // Sized once before registering: epoll stores pointers into this vector, so it must not grow
    // afterwards.
    state->listenerWatches.resize(state->listeners.size());
    for (std::size_t i = 0; i < state->listeners.size(); ++i) {
        state->listenerWatches[i].fd = state->listeners[i];
        state->watch(state->listenerWatches[i], EPOLLIN);
    }
    state->wakeWatch.fd = state->wake;
    state->watch(state->wakeWatch, EPOLLIN);
    return std::unique_ptr<ConnectionGate>(new ConnectionGate(std::move(state)));
}

ConnectionGate::ConnectionGate(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

ConnectionGate::~ConnectionGate() { stop(); }

std::uint16_t ConnectionGate::port() const { return state_->port; }

int ConnectionGate::connectionsForDescriptorLimit(long limit) {
    // The three are the peer's socket and both ends of the pair. A limit of 512 gives (512 - 96) /
    // 3 = 138; 1024 gives 309, cut to 256; 100 gives 1, raised to 16.
    return static_cast<int>(std::clamp((limit - kReservedDescriptors) / 3, 16L, 256L));
}

// The handoff is stored before the thread starts and is later called on that thread. Call this
// once: assigning over a running std::thread ends the process, and `stopping` is never reset after
// stop().
void ConnectionGate::start(Handoff handoff) {
    state_->handoff = std::move(handoff);
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

// Does nothing if the thread was never started or is already joined, so the destructor may call it
// again. It must not be called from the handoff, where the thread would join itself.
void ConnectionGate::stop() {
    if (!state_->thread.joinable())
        return;
    state_->stopping = true;
    const std::uint64_t one = 1;
    // The eventfd is never read, so it stays readable and wakes epoll_wait even if the thread is
    // not waiting yet.
    [[maybe_unused]] const auto written = ::write(state_->wake, &one, sizeof one);
    state_->thread.join();
    for (auto& link : state_->links)
        state_->close(link);
    state_->links.clear();
}

void ConnectionGate::State::watch(Watch& watch, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.ptr = &watch;
    // Changing fails for a descriptor epoll does not know yet; it is then added. One call thus
    // serves both first registration and updates.
    if (::epoll_ctl(epoll, EPOLL_CTL_MOD, watch.fd, &event) != 0)
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, watch.fd, &event);
    watch.events = events;
}

void ConnectionGate::State::run() {
    std::array<epoll_event, 64> events{};
    while (!stopping) {
        auto timeout = kSweepEvery;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a timeout of 0. The
        // lower bound of zero matters because a negative timeout makes epoll_wait block
        // indefinitely.
        if (resumeAcceptAt)
            timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(
                                            std::max(Clock::duration::zero(), *resumeAcceptAt - Clock::now())));
        const int count = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                       static_cast<int>(timeout.count()));
        for (int i = 0; i < count && !stopping; ++i) {
            auto* watched = static_cast<Watch*>(events[static_cast<std::size_t>(i)].data.ptr);
            if (watched == &wakeWatch)
                continue;
            if (!watched->link) {
                accept(watched->fd);
                continue;
            }
            // An earlier event of this round may have closed the link, for instance to make room
            // for a newcomer.
            if (watched->link->closed)
                continue;
            if (events[static_cast<std::size_t>(i)].events & (EPOLLHUP | EPOLLERR))
                watched->hungUp = true;
            service(*watched->link);
        }
        // Nodes are freed only here and in sweep(), when no event of the round is left to refer to
        // them.
        links.remove_if([](const Link& link) { return link.closed; });
        sweep();
    }
}

void ConnectionGate::State::accept(int listener) {
    // A bounded batch, so relayed connections are served between batches of a flood.
    for (int batch = 0; batch < 64; ++batch) {
        const int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            if (failedAccepts > 0) {
                std::fprintf(stderr, "korvane-core stand-in: accepting connections again after %d failed attempts\n",
                             failedAccepts);
                failedAccepts = 0;
            }
            admit(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        // An interrupted call or a connection its peer already gave up is no shortage, so the
        // batch goes on without a pause.
        if (error == EINTR || error == ECONNABORTED)
            continue;
        // Out of descriptors or memory: the connection waits in the queue. Make room, pause, try again.
        if (failedAccepts++ == 0)
            std::fprintf(stderr, "korvane-core stand-in: cannot accept a connection now, trying again every 250 ms: %s\n",
                         std::strerror(error));
        // Frees a descriptor if some link is still silent; the pause follows either way.
        closeOldestSilent();
        pauseAccepting(true);
        return;
    }
}

void ConnectionGate::State::pauseAccepting(bool paused) {
    // Listeners stay registered with no events. Left at EPOLLIN, a connection waiting in the queue
    // would wake the loop continuously during the pause.
    for (auto& listener : listenerWatches)
        watch(listener, paused ? 0 : EPOLLIN);
    resumeAcceptAt = paused ? std::optional(Clock::now() + kAcceptPause) : std::nullopt;
}

void ConnectionGate::State::admit(int descriptor) {
    // Eviction lowers `live` at once, so the bound holds when the new link is added below.
    if (live >= limits.maxConnections && !evictForNewcomer()) {
        ::close(descriptor);
        return;
    }
    auto& link = links.emplace_back();
    ++live;
    link.outer = {&link, descriptor, false, 0, false, false};
    link.inner = {&link, -1, true, 0, false, false};
    link.opened = link.lastActive = Clock::now();
    watch(link.outer, EPOLLIN);
}

// The server gets the connection once its peer has sent a first byte: a silent one costs it nothing.
bool ConnectionGate::State::attach(Link& link) {
    char first = 0;
    // Peeking leaves the byte in the socket for move() to relay. A result of 0 means the peer
    // closed without speaking, and the link is dropped.
    const auto peeked = ::recv(link.outer.fd, &first, 1, MSG_PEEK);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    int pair[2];
    if (peeked <= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    link.spoken = true;
    link.inner.fd = pair[0];
    watch(link.inner, EPOLLIN);
    // Comes last, when our end is already watched. The receiver owns pair[1] from here on, so
    // close() deals with pair[0] alone.
    handoff(pair[1]);
    return true;
}

bool ConnectionGate::State::closeOldestSilent() {
    // Links are appended as they arrive, so the first match is the oldest.
    for (auto& link : links)
        if (!link.closed && !link.spoken) {
            close(link);
            return true;
        }
    return false;
}

bool ConnectionGate::State::evictForNewcomer() {
    if (closeOldestSilent())
        return true;
    // Reached when every open link has spoken. With equal times the older link is chosen, and one
    // idle for less than `evictableIdle` is spared, so the newcomer is refused instead.
    Link* idlest = nullptr;
    for (auto& link : links)
        if (!link.closed && (!idlest || link.lastActive < idlest->lastActive))
            idlest = &link;
    if (!idlest || Clock::now() - idlest->lastActive < limits.evictableIdle)
        return false;
    close(*idlest);
    return true;
}

// Leaves the node in the list for run() or sweep() to remove. The `closed` check keeps a repeated
// call from lowering `live` twice.
void ConnectionGate::State::close(Link& link) {
    if (link.closed)
        return;
    link.closed = true;
    --live;
    for (Watch* end : {&link.outer, &link.inner}) {
        if (end->fd < 0)
            continue;
        if (!end->detached)
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, end->fd, nullptr);
        ::close(end->fd);
        end->fd = -1;
    }
    link.up = {};
    link.down = {};
}

Moved ConnectionGate::State::move(Watch& from, Watch& to, Flow& flow, Link& link) {
    // At most a few buffers per turn, so one busy connection cannot starve the others.
    for (int turn = 0; turn < 16; ++turn) {
        // Leftovers go out before anything new is read, which keeps the bytes in order.
        while (flow.pending() > 0) {
            // MSG_NOSIGNAL turns a write to a closed sink into an error here; otherwise SIGPIPE
            // could end the process.
            const auto sent = ::send(to.fd, flow.waiting.data() + flow.offset, flow.pending(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK ? Moved::ok : Moved::failed;
            }
            flow.offset += static_cast<std::size_t>(sent);
            link.lastActive = Clock::now();
        }
        flow.waiting = {}; // an idle connection holds no buffer
        flow.offset = 0;
        // Reached with nothing pending, so the sink sees the end of the stream only after the last
        // byte. The opposite direction stays open.
        if (flow.ended) {
            if (!flow.shut) {
                ::shutdown(to.fd, SHUT_WR);
                flow.shut = true;
            }
            return Moved::ok;
        }
        const auto received = ::recv(from.fd, scratch.data(), scratch.size(), 0);
        if (received == 0) {
            flow.ended = true;
            continue;
        }
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Moved::ok : Moved::failed;
        }
        link.lastActive = Clock::now();
        const auto sent = ::send(to.fd, scratch.data(), static_cast<std::size_t>(received), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return Moved::failed;
        // A send that would block or was interrupted counts as 0 bytes taken. If 65536 were
        // received and 40000 sent, the remaining 25536 are kept for later.
        const auto taken = static_cast<std::size_t>(std::max<ssize_t>(sent, 0));
        if (taken < static_cast<std::size_t>(received))
            flow.waiting.assign(scratch.data() + taken, scratch.data() + received);
    }
    return Moved::ok;
}

void ConnectionGate::State::service(Link& link) {
    if (link.inner.fd < 0) {
        if (!attach(link))
            close(link);
        // Covers both outcomes without a server end: the link was just closed, or its peer has
        // still sent nothing.
        if (link.inner.fd < 0)
            return;
    }
    // A failure in either direction ends the whole link, and the second move is then skipped if
    // the first one failed.
    if (move(link.outer, link.inner, link.up, link) == Moved::failed ||
        move(link.inner, link.outer, link.down, link) == Moved::failed) {
        close(link);
        return;
    }
    const bool upDone = link.up.shut;
    const bool downDone = link.down.shut;
    // Both directions over, or an end gone for good whose last bytes are passed on: nothing more can flow.
    if ((upDone && downDone) || (link.outer.hungUp && upDone) || (link.inner.hungUp && downDone)) {
        close(link);
        return;
    }
    // Input is wanted only while nothing read from that end is waiting, which lets a slow reader
    // hold back its sender. Output is wanted only with bytes to write, since an idle socket is
    // nearly always writable and would wake the loop constantly.
    const auto interest = [](const Flow& incoming, const Flow& outgoing) {
        std::uint32_t events = 0;
        if (!incoming.ended && incoming.pending() == 0)
            events |= EPOLLIN;
        if (outgoing.pending() > 0)
            events |= EPOLLOUT;
        return events;
    };
    const auto update = [this](Watch& end, std::uint32_t events) {
        if (end.detached)
            return;
        if (end.hungUp) {
            // What it still holds is read when the other end wakes the link.
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, end.fd, nullptr);
            end.detached = true;
        } else if (events != end.events) {
            watch(end, events);
        }
    };
    // The outer end feeds `up` and drains `down`; the inner end does the reverse.
    update(link.outer, interest(link.up, link.down));
    update(link.inner, interest(link.down, link.up));
}

// Runs after every round of events, and at least about once a second when all is quiet, so a
// silent link may outlive its limit by up to roughly a second.
void ConnectionGate::State::sweep() {
    const auto now = Clock::now();
    if (resumeAcceptAt && now >= *resumeAcceptAt) {
        pauseAccepting(false);
        // Tries the queue right away. If accepting fails again, accept() starts a new pause.
        for (const int listener : listeners)
            accept(listener);
    }
    for (auto& link : links) {
        if (link.closed)
            continue;
        // Never spoke, or the server is done and the peer takes none of its last bytes.
        if ((!link.spoken && now - link.opened >= limits.silentLimit) ||
            (link.inner.hungUp && now - link.lastActive >= limits.silentLimit))
            close(link);
    }
    links.remove_if([](const Link& link) { return link.closed; });
}

} // namespace standin
