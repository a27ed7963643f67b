#include "async/error.h"

namespace platform {

QString Error::message() const {
    if (!exception)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace platform
