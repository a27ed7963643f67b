/*
 * Carries event streams over a binary messenger, with a listener half and a host half that meet on
 * one channel name. A listen installs a message handler, sends "listen" and turns what comes back
 * into data, an error or the end of the stream. On the host, the stream handler decodes the call,
 * hands the application a sink and keeps that sink's state as the current listening. Both halves
 * check an active flag at the moment of delivery, so events still queued when a listening is
 * cancelled or replaced are dropped.
 */
#include "channel/event_channel.h"

#include "channel/app_thread.h"
#include "channel/event_listeners.h"
#include "channel/method_channel.h"
#include "channel/standard_method_codec.h"

#include <QHash>

#include <atomic>
#include <utility>

namespace platform {

namespace {

const QString kListen = QStringLiteral("listen");
const QString kCancel = QStringLiteral("cancel");

using channel_detail::ListenerState;

// Wraps the error in a MethodErrorException, the form from which methodErrorOf gets the code,
// message and details back. Without an onError observer the error is dropped.
void emitError(const ListenerState& state, MethodError error) {
    if (state.observer.onError)
        state.observer.onError(Error::of(MethodErrorException(std::move(error))));
}

// Stops a listener for good: no more deliveries and, if it is still the current one, no more handler.
void finish(const std::shared_ptr<ListenerState>& state, BinaryMessenger* messenger, const QString& name) {
    // Cleared even when a newer listener already holds the name, because replies and messages
    // still on their way check this flag before they touch the observer.
    state->active = false;
    auto& listeners = messenger->eventListeners().current;
    auto it = listeners.find(name);
    if (it != listeners.end() && it->lock() == state) {
        listeners.erase(it);
        messenger->setMessageHandler(name, {});
    }
}

// An empty result means success. An exception becomes a kHandlerFailedCode error, so it reaches
// the listener as an answer instead of unwinding through the messenger that called the handler.
template <typename Call> std::optional<MethodError> callGuarded(Call&& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return MethodError{QString::fromLatin1(kHandlerFailedCode), QString::fromUtf8(e.what()), {}};
    } catch (...) {
        return MethodError{QString::fromLatin1(kHandlerFailedCode), QStringLiteral("unknown exception"), {}};
    }
}

} // namespace

// Shared by every copy of a sink and by the host's stream handler, which clears active to silence
// sinks the application still holds.
struct EventSink::State {
    State(BinaryMessenger* m, QString c)
        : messenger(m)
        , channel(std::move(c)) {}

    BinaryMessenger* messenger;
    QString channel;
    std::atomic<bool> active{true}; // false once the listener cancelled or was replaced (GUI thread)
    std::atomic<bool> ended{false}; // true once the sink's owner ended the stream (any thread)
};

void EventSink::send(QByteArray message, bool last) const {
    // The end uses exchange so that only the first endOfStream posts a message; ordinary events
    // just read the flag and are dropped once it is set.
    if (last ? state_->ended.exchange(true) : state_->ended.load())
        return;
    // Every event goes through the GUI thread's queue, so events from several threads keep the order in which
    // they were given, the end included.
    postToAppThread([state = state_, message = std::move(message)] {
        // Checked when the queued call runs, not when the event was given: an event posted just
        // before a cancel is dropped here.
        if (state->active)
            state->messenger->send(state->channel, message);
    });
}

void EventSink::success(EncodableValue event) const {
    send(StandardMethodCodec::encodeSuccessEnvelope(event), false);
}

void EventSink::error(QString code, QString message, EncodableValue details) const {
    send(StandardMethodCodec::encodeErrorEnvelope({std::move(code), std::move(message), std::move(details)}), false);
}

void EventSink::endOfStream() const {
    // The empty message is the end marker, which the listener tests with isEmpty before it tries
    // to decode an envelope.
    send(QByteArray(), true);
}

bool EventSink::isActive() const {
    return state_->active && !state_->ended;
}

EventChannel::EventChannel(BinaryMessenger& messenger, QString name)
    : messenger_(&messenger)
    , name_(std::move(name)) {}

Stream<EncodableValue> EventChannel::receiveBroadcastStream(EncodableValue arguments) const {
    // The closure holds the messenger pointer and its own copies of the name and arguments, not
    // this, so the EventChannel object may be gone by the time somebody listens.
    return Stream<EncodableValue>([messenger = messenger_, name = name_,
                                   arguments = std::move(arguments)](Observer<EncodableValue> observer) {
        messenger->requireOwnerThread("an event channel was listened to");
        auto state = std::make_shared<ListenerState>();
        state->observer = std::move(observer);

        auto& slot = messenger->eventListeners().current[name];
        // The previous listening is silenced before the slot is overwritten. Its later cancel then
        // finds active false and returns without touching the new handler.
        if (auto previous = slot.lock())
            previous->active = false;
        slot = state;

        // Installed before "listen" is sent, so that events the host pushes while it is still
        // handling the call find a receiver.
        messenger->setMessageHandler(
            name, [state, messenger, name](const QByteArray& message, BinaryMessenger::Reply reply) {
                // Answered even for a listening that is no longer active; the reply only closes
                // the exchange and carries no result.
                if (reply)
                    reply(std::nullopt);
                if (!state->active)
                    return;
                if (message.isEmpty()) {
                    // finish removes this very handler while it runs, so the messenger must keep
                    // the running copy alive, as the in-process end does by copying it out first.
                    // The state is inactive before onDone is called.
                    finish(state, messenger, name);
                    if (state->observer.onDone)
                        state->observer.onDone();
                    return;
                }
                auto event = StandardMethodCodec::decodeEnvelope(message);
                if (!event) {
                    emitError(*state, {QString::fromLatin1(kMalformedMessageCode), event.error().message(), {}});
                } else if (auto* value = std::get_if<EncodableValue>(&*event)) {
                    if (state->observer.onData)
                        state->observer.onData(*value);
                } else {
                    emitError(*state, std::get<MethodError>(std::move(*event)));
                }
            });

        messenger->send(
            name, StandardMethodCodec::encodeMethodCall({kListen, arguments}),
            [state, name](std::optional<QByteArray> reply) {
                // The answer to "listen" may arrive after a cancel or a replacement, and then
                // nobody is left to tell.
                if (!state->active)
                    return;
                MethodResult result = MethodChannel::resultOfReply(reply);
                if (auto* error = std::get_if<MethodError>(&result))
                    emitError(*state, std::move(*error));
                else if (std::holds_alternative<NotImplemented>(result))
                    emitError(*state,
                              {QString::fromLatin1(kNotImplementedCode), u"no stream handler on channel " + name, {}});
            });

        return Subscription([state, messenger, name, arguments] {
            // Makes cancelling idempotent: after the end of the stream, a replacement or an
            // earlier cancel, no second "cancel" goes out.
            if (!state->active)
                return;
            messenger->requireOwnerThread("an event channel listening was cancelled");
            finish(state, messenger, name);
            messenger->send(name, StandardMethodCodec::encodeMethodCall({kCancel, arguments}));
        });
    });
}

void EventChannel::setStreamHandler(OnListen onListen, OnCancel onCancel) const {
    messenger_->requireOwnerThread("an event channel's stream handler was set");
    if (!onListen) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    struct Host {
        OnListen onListen;
        OnCancel onCancel;
        std::shared_ptr<EventSink::State> sink; // the active listening, if any
    };
    auto host = std::make_shared<Host>(Host{std::move(onListen), std::move(onCancel), nullptr});
    auto cancelActive = [host](const EncodableValue& arguments) -> std::optional<MethodError> {
        // Must only be called while host->sink is set. The sink goes quiet and is released before
        // onCancel runs, so nothing sent from inside onCancel reaches the old listener.
        host->sink->active = false;
        host->sink.reset();
        if (!host->onCancel)
            return std::nullopt;
        return callGuarded([&] { return host->onCancel(arguments); });
    };

    messenger_->setMessageHandler(name_, [host, cancelActive, messenger = messenger_,
                                          name = name_](const QByteArray& message, BinaryMessenger::Reply reply) {
        // Captures reply by reference, which holds because answer is only used before this handler
        // returns. No error is answered as a success envelope with a null value.
        auto answer = [&reply](const std::optional<MethodError>& error) {
            if (reply)
                reply(error ? StandardMethodCodec::encodeErrorEnvelope(*error)
                            : StandardMethodCodec::encodeSuccessEnvelope({}));
        };
        auto call = StandardMethodCodec::decodeMethodCall(message);
        if (!call) {
            answer(MethodError{QString::fromLatin1(kMalformedMessageCode), call.error().message(), {}});
            return;
        }
        // An ended stream no longer counts as active: a new "listen" then skips onCancel, and a
        // "cancel" is answered with an error.
        const bool hasActive = host->sink && host->sink->active && !host->sink->ended;
        if (call->method == kListen) {
            if (hasActive)
                (void)cancelActive(EncodableValue());
            auto sink = std::make_shared<EventSink::State>(messenger, name);
            // Stored before onListen runs. Events sent from within onListen are only posted, so if
            // it then fails, clearing active below still suppresses them.
            host->sink = sink;
            auto error = callGuarded([&] { return host->onListen(call->arguments, EventSink(sink)); });
            if (error) {
                sink->active = false;
                // Another listen may have been handled while onListen ran; its sink must stay in
                // place.
                if (host->sink == sink)
                    host->sink.reset();
            }
            answer(error);
        } else if (call->method == kCancel) {
            if (!hasActive) {
                answer(MethodError{QStringLiteral("error"), QStringLiteral("No active stream to cancel"), {}});
                return;
            }
            answer(cancelActive(call->arguments));
        } else if (reply) {
            // An unknown method is answered with no bytes, which the caller's resultOfReply reads
            // as NotImplemented.
            reply(std::nullopt);
        }
    });
}

} // namespace platform
