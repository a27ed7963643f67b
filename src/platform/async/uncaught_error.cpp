/*
 * Passes an error to the installed handler, and logs it with its stack trace when there is no
 * handler or it answers false. Exceptions thrown on the way are swallowed.
 */
#include "async/uncaught_error.h"

#include <QLoggingCategory>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(uncaughtCategory, "platform.uncaught")

UncaughtErrorHandler& installedHandler() {
    // Built on first use, so it is ready even for calls made during static initialisation.
    static UncaughtErrorHandler handler;
    return handler;
}

} // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    installedHandler() = std::move(handler);
}

void reportUncaughtError(const Error& error) noexcept {
    try {
        // A copy: the handler may replace itself while it runs.
        const UncaughtErrorHandler handler = installedHandler();
        if (handler && handler(error))
            return;
        // noquote keeps the trace's line breaks from being escaped.
        qCCritical(uncaughtCategory).noquote() << "uncaught error:" << error.message() << '\n'
                                               << error.stackTrace.toString();
    } catch (...) {
    }
}

} // namespace platform
