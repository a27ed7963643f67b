#include "channel/in_process_messenger.h"

#include <QPointer>

#include <atomic>

namespace platform {

namespace {

// One reply, shared by every copy of it that a handler makes: the first answer goes back to the sender, later
// ones are ignored, and a reply dropped without an answer answers std::nullopt (as if nobody handled the
// channel), so the sender always hears back exactly once while its end exists.
class PendingReply {
public:
    PendingReply(QObject* origin, BinaryMessenger::Reply reply)
        : origin_(origin)
        , reply_(std::move(reply)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { answer(std::nullopt); }

    void answer(std::optional<QByteArray> response) {
        if (answered_.exchange(true) || !reply_ || !origin_)
            return;
        // Queued on the sender's end: the answer arrives later on the GUI thread, whatever thread answered.
        QMetaObject::invokeMethod(
            origin_.data(), [reply = std::move(reply_), response = std::move(response)] { reply(response); },
            Qt::QueuedConnection);
    }

private:
    QPointer<QObject> origin_;
    BinaryMessenger::Reply reply_;
    std::atomic<bool> answered_{false};
};

} // namespace

class InProcessMessengerPair::End final : public QObject, public BinaryMessenger {
public:
    End* peer = nullptr;

    void send(const QString& channel, const QByteArray& message, Reply reply) override {
        QPointer<End> self(this);
        QPointer<End> target(peer);
        QMetaObject::invokeMethod(
            this,
            [self, target, channel, message, reply = std::move(reply)]() mutable {
                auto pending = std::make_shared<PendingReply>(self.data(), std::move(reply));
                // Handlers are copied out first: a handler may replace or remove itself while it runs.
                const Handler handler = target ? target->handlers_.value(channel) : Handler{};
                if (!handler) {
                    pending->answer(std::nullopt);
                    return;
                }
                handler(message,
                        [pending](std::optional<QByteArray> response) { pending->answer(std::move(response)); });
            },
            Qt::QueuedConnection);
    }

    void setMessageHandler(const QString& channel, Handler handler) override {
        if (handler)
            handlers_.insert(channel, std::move(handler));
        else
            handlers_.remove(channel);
    }

private:
    QHash<QString, Handler> handlers_;
};

InProcessMessengerPair::InProcessMessengerPair()
    : host_(std::make_unique<End>())
    , app_(std::make_unique<End>()) {
    host_->peer = app_.get();
    app_->peer = host_.get();
}

InProcessMessengerPair::~InProcessMessengerPair() = default;

BinaryMessenger& InProcessMessengerPair::hostEnd() {
    return *host_;
}
BinaryMessenger& InProcessMessengerPair::appEnd() {
    return *app_;
}

} // namespace platform
