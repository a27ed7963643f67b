/*
 * Installs process-wide handlers for Qt messages, std::terminate and uncaught errors, and passes
 * what they receive to one Logging. The Qt and terminate handlers are static functions, so they
 * find the live object through a global pointer. A flag per thread keeps an error raised while
 * logging from entering the logging again. Critical Qt messages from other threads are queued to
 * the GUI thread.
 */
#include "core/logger/error_hooks.h"

#include "async/uncaught_error.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <stdexcept>

namespace {

// A critical or fatal message of the toolkit, carried as an error.
class ToolkitMessage : public std::runtime_error {
public:
    explicit ToolkitMessage(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

ErrorHooks* installed = nullptr;
thread_local bool insideHook = false;

bool onGuiThread() {
    // Without an application object no thread counts as the GUI thread.
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

ToolkitErrorReport reportOf(const QString& category, const QString& message, const QString& function) {
    ToolkitErrorReport report{platform::Error::of(ToolkitMessage(message)), platform::StackTrace::current(1),
                              category, std::nullopt, false, message};
    if (!function.isEmpty())
        report.context = u"in " % function;
    return report;
}

} // namespace

ErrorHooks::ErrorHooks(Logging& logging)
    : logging_(logging) {
    // Set before the handlers go in, because they may be called as soon as they are registered.
    installed = this;
    previousMessageHandler_ = qInstallMessageHandler(&ErrorHooks::onQtMessage);
    previousTerminate_ = std::set_terminate(&ErrorHooks::onTerminate);
    platform::setUncaughtErrorHandler([this](const platform::Error& error) { return uncaughtError(error); });
}

ErrorHooks::~ErrorHooks() {
    // Handlers are put back in reverse order, and the pointer is cleared last, once none of them
    // leads here.
    platform::setUncaughtErrorHandler({});
    std::set_terminate(previousTerminate_);
    qInstallMessageHandler(previousMessageHandler_);
    installed = nullptr;
}

bool ErrorHooks::uncaughtError(const platform::Error& error) const {
    // An error raised while this thread is already logging is reported as not handled instead of
    // recursing.
    if (insideHook)
        return false;
    insideHook = true;
    const bool handled = logging_.logUncaughtError(error, error.stackTrace);
    insideHook = false;
    return handled;
}

void ErrorHooks::onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    ErrorHooks* hooks = installed;
    const bool serious = type == QtCriticalMsg || type == QtFatalMsg;
    if (hooks && serious && !insideHook) {
        const QString category = QString::fromUtf8(context.category ? context.category : "default");
        // Qt may leave the context strings null, as release builds do by default; an empty
        // function then gives a report without context.
        const QString function = QString::fromUtf8(context.function ? context.function : "");
        // On the GUI thread the message is logged before the handler returns. Elsewhere a fatal
        // message is not queued, since Qt ends the process after the handler and the queued call
        // could not be relied on.
        if (onGuiThread()) {
            insideHook = true;
            hooks->logging_.logToolkitError(reportOf(category, message, function));
            insideHook = false;
        } else if (type == QtCriticalMsg) {
            // Logging belongs to the GUI thread: the report is handed to it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [category, message, function] {
                    // The hooks may be gone by the time the event loop runs this, so the pointer
                    // is read again.
                    if (installed)
                        installed->logging_.logToolkitError(reportOf(category, message, function));
                },
                Qt::QueuedConnection);
        }
    }
    if (hooks && hooks->previousMessageHandler_)
        hooks->previousMessageHandler_(type, context, message);
}

void ErrorHooks::onTerminate() {
    ErrorHooks* hooks = installed;
    if (hooks && onGuiThread() && !insideHook) {
        // Not reset afterwards, because the process ends here.
        insideHook = true;
        // There is no current exception when std::terminate was called directly, so a substitute
        // error is logged.
        if (const auto exception = std::current_exception()) {
            const platform::Error error{exception, platform::StackTrace::current(1)};
            hooks->logging_.logUncaughtError(error, error.stackTrace);
        } else {
            const auto error = platform::Error::of(std::runtime_error("terminate called without an exception"));
            hooks->logging_.logUncaughtError(error, error.stackTrace);
        }
    }
    if (hooks && hooks->previousTerminate_)
        hooks->previousTerminate_();
    // A terminate handler must not return, so this ends the process if the previous handler comes
    // back.
    std::abort();
}
