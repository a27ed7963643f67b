#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Carries encoded messages between the two sides of the process (host and App) on named channels.
// All delivery happens on the GUI thread; a handler answers through reply exactly once, possibly later.
class BinaryMessenger {
public:
    // std::nullopt means nobody handles the channel (the caller reports "not implemented").
    using Reply = std::function<void(std::optional<QByteArray> response)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    virtual ~BinaryMessenger() = default;

    virtual void send(const QString& channel, const QByteArray& message, Reply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, Handler handler) = 0;
};

} // namespace platform
