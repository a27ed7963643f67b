#pragma once

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/method_result.h"
#include "channel/method_result_reply.h"
#include "channel/standard_method_codec.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace platform {

// Error codes the channel itself answers with.
inline constexpr char kMalformedMessageCode[] = "MALFORMED_MESSAGE"; // bytes that do not decode
inline constexpr char kHandlerFailedCode[] = "HANDLER_FAILED";       // the handler threw

// Named request/reply channel over a messenger, in the standard method encoding. A channel object is a light
// handle: the call handler lives in the messenger, so the object may be dropped after setting it. The messenger
// must outlive every call in flight.
class MethodChannel {
public:
    // Runs on the GUI thread; answers through reply exactly once, now or later. A handler that throws answers
    // an error with code kHandlerFailedCode.
    using Handler = std::function<void(const MethodCall& call, MethodResultReply reply)>;
    using ResultCallback = std::function<void(MethodResult result)>;

    MethodChannel(BinaryMessenger& messenger, QString name);

    const QString& name() const { return name_; }

    // onResult runs once, on the GUI thread. A reply that does not decode becomes a MethodError with code
    // kMalformedMessageCode; no reply at all (nobody handles the channel or method) is NotImplemented.
    void invokeMethod(const QString& method, const EncodableValue& arguments, ResultCallback onResult) const;
    QCoro::Task<MethodResult> invokeMethod(QString method, EncodableValue arguments = {}) const;

    // An empty handler removes the channel's handler; a new one replaces the old.
    void setMethodCallHandler(Handler handler) const;

    // What the messenger's reply bytes (or their absence) mean as a result.
    static MethodResult resultOfReply(const std::optional<QByteArray>& reply);

private:
    BinaryMessenger* messenger_;
    QString name_;
};

} // namespace platform
