/*
 * Turns method calls and replies into bytes and back by laying values of the message codec end to
 * end. Decoding passes one offset through successive readValue calls, each starting where the one
 * before stopped, and returns at the first error. A decode succeeds only when the last value ends
 * exactly at the end of the input.
 */
#include "channel/standard_method_codec.h"

namespace platform {

namespace {

constexpr char kSuccessEnvelope = 0;
constexpr char kErrorEnvelope = 1;

std::unexpected<DecodeError> malformed(qsizetype offset) {
    return std::unexpected(DecodeError{DecodeError::Reason::MalformedEnvelope, offset});
}

std::optional<DecodeError> trailing(QByteArrayView bytes, qsizetype offset) {
    // readValue stops after one value, so the end has to be checked once the last value is read:
    // with 5 bytes and offset 3 this reports TrailingBytes at 3.
    if (offset != bytes.size())
        return DecodeError{DecodeError::Reason::TrailingBytes, offset};
    return std::nullopt;
}

} // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

std::expected<MethodCall, DecodeError> StandardMethodCodec::decodeMethodCall(QByteArrayView bytes) {
    qsizetype offset = 0;
    auto method = StandardMessageCodec::readValue(bytes, offset);
    if (!method)
        return std::unexpected(method.error());
    // offset has already moved past the method here; the error names 0 because that is where the
    // method value starts.
    if (!method->isString())
        return malformed(0);
    auto arguments = StandardMessageCodec::readValue(bytes, offset);
    if (!arguments)
        return std::unexpected(arguments.error());
    if (auto error = trailing(bytes, offset))
        return std::unexpected(*error);
    return MethodCall{method->toString(), std::move(*arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    QByteArray out(1, kSuccessEnvelope);
    StandardMessageCodec::writeValue(out, result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const MethodError& error) {
    QByteArray out(1, kErrorEnvelope);
    StandardMessageCodec::writeValue(out, error.code);
    StandardMessageCodec::writeValue(out, error.message);
    StandardMessageCodec::writeValue(out, error.details);
    return out;
}

std::expected<MethodResult, DecodeError> StandardMethodCodec::decodeEnvelope(QByteArrayView bytes) {
    // Must come before bytes[0], which an empty view does not have.
    if (bytes.isEmpty())
        return std::unexpected(DecodeError{DecodeError::Reason::Truncated, 0});
    // Starts after the envelope byte, and the whole view is passed on, so error offsets count from
    // the start of the reply.
    qsizetype offset = 1;
    if (bytes[0] == kSuccessEnvelope) {
        auto value = StandardMessageCodec::readValue(bytes, offset);
        if (!value)
            return std::unexpected(value.error());
        if (auto error = trailing(bytes, offset))
            return std::unexpected(*error);
        return MethodResult(std::move(*value));
    }
    if (bytes[0] != kErrorEnvelope)
        return malformed(0);
    // Kept because readValue moves offset past the code, while a code that is not a string is
    // reported where it starts.
    const qsizetype codeOffset = offset;
    auto code = StandardMessageCodec::readValue(bytes, offset);
    if (!code)
        return std::unexpected(code.error());
    if (!code->isString())
        return malformed(codeOffset);
    const qsizetype messageOffset = offset;
    auto message = StandardMessageCodec::readValue(bytes, offset);
    if (!message)
        return std::unexpected(message.error());
    if (!message->isString() && !message->isNull())
        return malformed(messageOffset);
    auto details = StandardMessageCodec::readValue(bytes, offset);
    if (!details)
        return std::unexpected(details.error());
    if (auto error = trailing(bytes, offset))
        return std::unexpected(*error);
    return MethodResult(MethodError{code->toString(), message->toString(), std::move(*details)});
}

} // namespace platform
