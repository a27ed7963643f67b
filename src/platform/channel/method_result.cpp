/*
 * Gives method results their readable text and moves a MethodError into and out of an exception,
 * so that it can travel through a stream's error path.
 */
#include "channel/method_result.h"

#include "async/error.h"

#include <ostream>

namespace platform {

namespace {

// Details are added only when present: code "A" and message "b" give "A: b", followed by the
// details' debug text in parentheses if they are not null.
QString errorText(const MethodError& error) {
    QString text = error.code + u": " + error.message;
    if (!error.details.isNull())
        text += u" (" + error.details.debugText() + u')';
    return text;
}

} // namespace

// The base class is initialised before error_, so the text is built before the error is moved
// from. what() leaves out the details.
MethodErrorException::MethodErrorException(MethodError error)
    : std::runtime_error(QString(error.code + u": " + error.message).toStdString())
    , error_(std::move(error)) {}

std::optional<MethodError> methodErrorOf(const Error& error) {
    if (!error.exception)
        return std::nullopt;
    // An exception_ptr reveals its type only by being rethrown. Any other exception type gives
    // nullopt, like an empty pointer.
    try {
        std::rethrow_exception(error.exception);
    } catch (const MethodErrorException& e) {
        return e.error();
    } catch (...) {
        return std::nullopt;
    }
}

QString debugText(const MethodResult& result) {
    if (const auto* error = std::get_if<MethodError>(&result))
        return errorText(*error);
    if (std::holds_alternative<NotImplemented>(result))
        return QStringLiteral("not implemented");
    return std::get<EncodableValue>(result).debugText();
}

std::ostream& operator<<(std::ostream& out, const MethodError& error) {
    return out << errorText(error).toStdString();
}

std::ostream& operator<<(std::ostream& out, const NotImplemented&) {
    return out << "not implemented";
}

} // namespace platform
