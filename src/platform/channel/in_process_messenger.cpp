#include "channel/in_process_messenger.h"

#include <QPointer>

namespace platform {

class InProcessMessengerPair::End final : public QObject, public BinaryMessenger {
public:
    End* peer = nullptr;

    void send(const QString& channel, const QByteArray& message, Reply reply) override {
        QPointer<End> self(this);
        QPointer<End> target(peer);
        QMetaObject::invokeMethod(
            this,
            [self, target, channel, message, reply = std::move(reply)]() mutable {
                auto answer = [self, reply = std::move(reply)](std::optional<QByteArray> response) mutable {
                    if (!reply || !self)
                        return;
                    QMetaObject::invokeMethod(
                        self.data(), [reply = std::move(reply), response = std::move(response)] { reply(response); },
                        Qt::QueuedConnection);
                    reply = {};
                };
                const Handler handler = target ? target->handlers_.value(channel) : Handler{};
                if (!handler) {
                    answer(std::nullopt);
                    return;
                }
                handler(message, std::move(answer));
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

InProcessMessengerPair::InProcessMessengerPair() : host_(std::make_unique<End>()), app_(std::make_unique<End>()) {
    host_->peer = app_.get();
    app_->peer = host_.get();
}

InProcessMessengerPair::~InProcessMessengerPair() = default;

BinaryMessenger& InProcessMessengerPair::hostEnd() { return *host_; }
BinaryMessenger& InProcessMessengerPair::appEnd() { return *app_; }

} // namespace platform
