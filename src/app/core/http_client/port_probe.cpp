#include "core/http_client/port_probe.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <coroutine>
#include <memory>
#include <optional>

namespace {

// Settles once: connected, failed, or timed out.
struct ProbeState {
    std::optional<bool> open;
    std::coroutine_handle<> waiter;
    QTcpSocket* socket = nullptr;
    std::unique_ptr<platform::TimerHandle> timer;

    // Runs inside the socket's own signals: the socket is left to the event loop to delete, its connections with it.
    void settle(bool value) {
        if (open)
            return;
        open = value;
        timer.reset();
        if (socket) {
            socket->abort();
            std::exchange(socket, nullptr)->deleteLater();
        }
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

struct ProbeAwaiter {
    std::shared_ptr<ProbeState> state;
    bool await_ready() const noexcept { return state->open.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    bool await_resume() const noexcept { return *state->open; }
};

// Plain function, not a coroutine: the lambdas' copies of the state are made outside any coroutine frame.
std::shared_ptr<ProbeState> startProbe(int port, platform::Clock& clock, std::chrono::milliseconds timeout) {
    auto state = std::make_shared<ProbeState>();
    auto* socket = new QTcpSocket();
    state->socket = socket;
    QObject::connect(socket, &QTcpSocket::connected, socket, [state] { state->settle(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [state] { state->settle(false); });
    state->timer = clock.schedule(timeout, [weak = std::weak_ptr<ProbeState>(state)] {
        if (const auto alive = weak.lock())
            alive->settle(false);
    });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    return state;
}

} // namespace

QCoro::Task<bool> isPortOpen(int port, platform::Clock& clock, std::chrono::milliseconds timeout) {
    if (port <= 0 || port > 65535)
        co_return false;
    // A named awaiter: g++ 12 may destroy a temporary awaiter twice.
    ProbeAwaiter awaiter{startProbe(port, clock, timeout)};
    const bool open = co_await awaiter;
    co_return open;
}
