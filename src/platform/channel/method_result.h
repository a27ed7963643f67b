#pragma once

#include "channel/encodable_value.h"

#include <QString>

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <variant>

namespace platform {

struct Error;

// A failed call as the handler reported it: a code such as "MACOS_VPN", a message and optional details.
struct MethodError {
    QString code;
    QString message;
    EncodableValue details;

    friend bool operator==(const MethodError&, const MethodError&) = default;
};

// Nobody on the other side handles the channel or the method.
struct NotImplemented {
    friend bool operator==(const NotImplemented&, const NotImplemented&) = default;
};

// The one answer to a method call: a value, a MethodError or NotImplemented.
using MethodResult = std::variant<EncodableValue, MethodError, NotImplemented>;

// Carries a MethodError where an exception is expected (stream errors); what() is "<code>: <message>".
class MethodErrorException : public std::runtime_error {
public:
    explicit MethodErrorException(MethodError error);
    const MethodError& error() const { return error_; }

private:
    MethodError error_;
};

// The MethodError inside an error raised by a channel, if it is one.
std::optional<MethodError> methodErrorOf(const Error& error);

// "<code>: <message>", "not implemented" or the value's debug text.
QString debugText(const MethodResult& result);

std::ostream& operator<<(std::ostream& out, const MethodError& error);
std::ostream& operator<<(std::ostream& out, const NotImplemented&);

} // namespace platform
