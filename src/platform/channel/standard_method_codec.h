#pragma once

#include "channel/encodable_value.h"
#include "channel/method_result.h"
#include "channel/standard_message_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

namespace platform {

struct MethodCall {
    QString method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// Method calls and their replies in the standard message encoding. A call is the method name (a string value)
// followed by the arguments value; a reply is one envelope byte, 0 followed by the result value or 1 followed
// by the error's code (string), message (string or null) and details (any value).
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    static std::expected<MethodCall, DecodeError> decodeMethodCall(QByteArrayView bytes);

    static QByteArray encodeSuccessEnvelope(const EncodableValue& result);
    static QByteArray encodeErrorEnvelope(const MethodError& error);
    // A value or a MethodError; NotImplemented never comes from bytes (it is the absence of a reply).
    static std::expected<MethodResult, DecodeError> decodeEnvelope(QByteArrayView bytes);
};

} // namespace platform
