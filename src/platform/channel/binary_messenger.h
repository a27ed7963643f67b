#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace platform {

namespace channel_detail {
class EventListeners;
} // namespace channel_detail

// Carries encoded messages between the two sides of the process (host and App) on named channels.
// All delivery happens on the messenger's own thread (the GUI thread); a handler answers through reply exactly once,
// possibly later. Channels over a messenger are used on the thread that made it; elsewhere they throw.
class BinaryMessenger {
public:
    // std::nullopt means nobody handles the channel (the caller reports "not implemented").
    using Reply = std::function<void(std::optional<QByteArray> response)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    BinaryMessenger();
    virtual ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger&) = delete;
    BinaryMessenger& operator=(const BinaryMessenger&) = delete;

    virtual void send(const QString& channel, const QByteArray& message, Reply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, Handler handler) = 0;

    // Throws std::logic_error, naming `what`, when called off the thread that made the messenger.
    void requireOwnerThread(const char* what) const;

    // The event channels' record of the current listener of each channel on this messenger; it goes with it.
    channel_detail::EventListeners& eventListeners() const { return *eventListeners_; }

private:
    std::thread::id owner_;
    std::unique_ptr<channel_detail::EventListeners> eventListeners_;
};

} // namespace platform
