#pragma once

#include "async/stream.h"
#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/method_result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A stream with no handler on the other side fails with this code.
inline constexpr char kNotImplementedCode[] = "NOT_IMPLEMENTED";

// The host's end of one listening: pushes events to the listener. It goes quiet once the listener cancels, a
// newer listener replaces it, or the stream was ended. Usable from any thread; sends happen on the GUI thread.
class EventSink {
public:
    void success(EncodableValue event) const;
    void error(QString code, QString message = {}, EncodableValue details = {}) const;
    // Tells the listener that nothing follows.
    void endOfStream() const;
    bool isActive() const;

private:
    friend class EventChannel;
    struct State;
    explicit EventSink(std::shared_ptr<State> state)
        : state_(std::move(state)) {}
    void send(QByteArray message, bool last) const;

    std::shared_ptr<State> state_;
};

// Named event stream over a messenger. The listener sends the method call "listen" (with its arguments) on the
// channel and "cancel" when it stops; the host answers each call and sends events back on the same channel
// name as success or error envelopes, and an empty message for the end of the stream.
// Like MethodChannel, the object is a light handle and the messenger must outlive every listening.
class EventChannel {
public:
    // Returning an error refuses the listen (or cancel); the listener gets it as a stream error.
    using OnListen = std::function<std::optional<MethodError>(const EncodableValue& arguments, EventSink sink)>;
    using OnCancel = std::function<std::optional<MethodError>(const EncodableValue& arguments)>;

    EventChannel(BinaryMessenger& messenger, QString name);

    const QString& name() const { return name_; }

    // Listener side. Each listen sends "listen"; cancelling the subscription sends "cancel". Errors arrive as
    // stream errors carrying a MethodErrorException (see methodErrorOf). A second listen on the same messenger
    // and channel replaces the first, which then receives nothing more and sends no "cancel" of its own.
    // Listen and cancel on the GUI thread.
    Stream<EncodableValue> receiveBroadcastStream(EncodableValue arguments = {}) const;

    // Host side. A "listen" while a listener is active first cancels the old one (onCancel with null arguments,
    // its sink goes quiet). An empty onListen removes the handler.
    void setStreamHandler(OnListen onListen, OnCancel onCancel = {}) const;

private:
    BinaryMessenger* messenger_;
    QString name_;
};

} // namespace platform
