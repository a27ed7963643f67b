#pragma once

#include "core/logger/logging.h"

#include <QtGlobal>

#include <exception>

// Routes every error nobody catches to the crash texts of a Logging while it lives:
// - Qt's critical and fatal messages become toolkit errors (logToolkitError); other messages go on as before;
// - failed detached tasks and errors forwarded by the engine (exceptions escaping event handlers) become uncaught
//   errors (logUncaughtError);
// - std::terminate logs the exception in flight as an uncaught error before the process ends.
// One set of hooks at a time; destroying it puts back what was there before.
class ErrorHooks {
public:
    explicit ErrorHooks(Logging& logging);
    ~ErrorHooks();
    ErrorHooks(const ErrorHooks&) = delete;
    ErrorHooks& operator=(const ErrorHooks&) = delete;

    // What the hooks do, callable directly (the engine's hook, tests).
    bool uncaughtError(const platform::Error& error) const;

private:
    static void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void onTerminate();

    Logging& logging_;
    QtMessageHandler previousMessageHandler_;
    std::terminate_handler previousTerminate_;
};
