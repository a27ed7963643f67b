/*
 * Turns method calls into messenger messages and the reply bytes back into results, for callers
 * and handlers alike. A call is encoded and sent, and its reply goes through resultOfReply, either
 * into a callback or into a coroutine that waits for it. On the receiving side the installed
 * handler decodes the call, runs the application's handler and encodes its single answer as an
 * envelope, or as no bytes when not implemented. Calling and setting handlers is bound to the
 * messenger's owner thread.
 */
#include "channel/method_channel.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace platform {

namespace {

// Suspends until the messenger answers; copes with a messenger that answers before send returns.
class ReplyAwaitable {
public:
    ReplyAwaitable(BinaryMessenger* messenger, QString channel, QByteArray message)
        : messenger_(messenger)
        , channel_(std::move(channel))
        , message_(std::move(message)) {}

    bool await_ready() const noexcept { return false; }

    // Sends first and decides afterwards whether to suspend. If the reply came during send, the
    // callback found no handle and only stored the result; returning false then continues the
    // coroutine at once. Otherwise the handle is stored for the callback to resume.
    bool await_suspend(std::coroutine_handle<> waiting) {
        auto shared = shared_;
        messenger_->send(channel_, message_, [shared](std::optional<QByteArray> reply) {
            shared->result = MethodChannel::resultOfReply(reply);
            // The handle is taken out before resuming, so a repeated reply finds none and cannot
            // resume the coroutine twice.
            if (auto handle = std::exchange(shared->waiting, {}))
                handle.resume();
        });
        if (shared_->result)
            return false;
        shared_->waiting = waiting;
        return true;
    }

    // The result is set on both ways here: before await_suspend returns false, or by the callback
    // just before it resumes.
    MethodResult await_resume() { return std::move(*shared_->result); }

private:
    struct Shared {
        std::optional<MethodResult> result;
        std::coroutine_handle<> waiting;
    };

    BinaryMessenger* messenger_;
    QString channel_;
    QByteArray message_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Takes its parameters by value, so the coroutine frame owns them and does not depend on the
// MethodChannel object that started the call.
QCoro::Task<MethodResult> awaitReply(BinaryMessenger* messenger, QString channel, QByteArray message) {
    co_return co_await ReplyAwaitable(messenger, std::move(channel), std::move(message));
}

} // namespace

MethodResult MethodChannel::resultOfReply(const std::optional<QByteArray>& reply) {
    // Absent bytes and bytes that fail to decode are kept apart: the first is NotImplemented, the
    // second a MethodError with the decoder's message.
    if (!reply)
        return NotImplemented{};
    auto decoded = StandardMethodCodec::decodeEnvelope(*reply);
    if (!decoded)
        return MethodError{QString::fromLatin1(kMalformedMessageCode), decoded.error().message(), {}};
    return std::move(*decoded);
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : messenger_(&messenger)
    , name_(std::move(name)) {}

void MethodChannel::invokeMethod(const QString& method, const EncodableValue& arguments,
                                 ResultCallback onResult) const {
    messenger_->requireOwnerThread("a method channel was called");
    BinaryMessenger::Reply reply;
    // Without a callback the reply stays empty, and a failure of the call goes unnoticed by the
    // caller.
    if (onResult)
        reply = [onResult = std::move(onResult)](std::optional<QByteArray> bytes) { onResult(resultOfReply(bytes)); };
    messenger_->send(name_, StandardMethodCodec::encodeMethodCall({method, arguments}), std::move(reply));
}

// Not a coroutine itself, so the thread check and the encoding run within the call and not at a
// later resumption.
QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, EncodableValue arguments) const {
    messenger_->requireOwnerThread("a method channel was called");
    return awaitReply(messenger_, name_,
                      StandardMethodCodec::encodeMethodCall({std::move(method), std::move(arguments)}));
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    messenger_->requireOwnerThread("a method channel's handler was set");
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::Reply reply) {
            // The wrapper lets one answer through. If the application's handler drops its copy
            // unanswered, this turns into NotImplemented and so into a reply without bytes.
            MethodResultReply answer([reply = std::move(reply)](MethodResult result) {
                if (!reply)
                    return;
                if (const auto* value = std::get_if<EncodableValue>(&result))
                    reply(StandardMethodCodec::encodeSuccessEnvelope(*value));
                else if (const auto* error = std::get_if<MethodError>(&result))
                    reply(StandardMethodCodec::encodeErrorEnvelope(*error));
                else
                    reply(std::nullopt);
            });
            auto call = StandardMethodCodec::decodeMethodCall(message);
            if (!call) {
                answer.error(QString::fromLatin1(kMalformedMessageCode), call.error().message());
                return;
            }
            try {
                handler(*call, answer);
            } catch (const std::exception& e) {
                // Has no effect if the handler had already answered before it threw, since the
                // first answer stands.
                answer.error(QString::fromLatin1(kHandlerFailedCode), QString::fromUtf8(e.what()));
            } catch (...) {
                answer.error(QString::fromLatin1(kHandlerFailedCode), QStringLiteral("unknown exception"));
            }
        });
}

} // namespace platform
