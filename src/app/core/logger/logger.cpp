/*
 * Turns calls on a named logger into calls on a log root. The per-level methods and the two
 * aliases all end in Logger::log, which adds the logger's name and passes the rest on; filtering
 * and delivery are left to the root. The factory functions at the end put an area prefix before
 * the name, and their loggers share the process-wide root.
 */
#include "core/logger/logger.h"

// A null root selects the process root, which is created by the first call that needs it. A root
// passed in is only pointed to, so it must outlive the logger and its copies.
Logger::Logger(QString name, LogRoot* root)
    : name_(std::move(name))
    , root_(root ? root : &processLogRoot()) {}

void Logger::log(const LoggingLevel& level, const QString& message, std::optional<platform::Error> error,
                 std::optional<platform::StackTrace> stackTrace) const {
    root_->log(level, name_, message, std::move(error), std::move(stackTrace));
}

void Logger::finest(const QString& message, std::optional<platform::Error> error,
                    std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::finest, message, std::move(error), std::move(stackTrace));
}
void Logger::finer(const QString& message, std::optional<platform::Error> error,
                   std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::finer, message, std::move(error), std::move(stackTrace));
}
void Logger::fine(const QString& message, std::optional<platform::Error> error,
                  std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::fine, message, std::move(error), std::move(stackTrace));
}
void Logger::config(const QString& message, std::optional<platform::Error> error,
                    std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::config, message, std::move(error), std::move(stackTrace));
}
void Logger::info(const QString& message, std::optional<platform::Error> error,
                  std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::info, message, std::move(error), std::move(stackTrace));
}
void Logger::warning(const QString& message, std::optional<platform::Error> error,
                     std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::warning, message, std::move(error), std::move(stackTrace));
}
void Logger::severe(const QString& message, std::optional<platform::Error> error,
                    std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::severe, message, std::move(error), std::move(stackTrace));
}
void Logger::shout(const QString& message, std::optional<platform::Error> error,
                   std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::shout, message, std::move(error), std::move(stackTrace));
}

void Logger::debug(const QString& message, std::optional<platform::Error> error,
                   std::optional<platform::StackTrace> stackTrace) const {
    log(LoggingLevel::fine, message, std::move(error), std::move(stackTrace));
}

// Unlike severe(), this captures a trace when the caller gave none. It has to happen here, while
// the caller is still on the stack: the root may deliver the record later from another thread's
// event loop. For an expected error the root discards the trace again.
void Logger::error(const QString& message, std::optional<platform::Error> error,
                   std::optional<platform::StackTrace> stackTrace) const {
    if (!stackTrace)
        stackTrace = platform::StackTrace::current(1);
    log(LoggingLevel::severe, message, std::move(error), std::move(stackTrace));
}

// Created on first use, and the language makes that first call safe from several threads at once.
LogRoot& processLogRoot() {
    // Logging starts before the provider container exists and every layer logs, so the root is process-wide.
    static LogRoot root;
    return root;
}

// The prefix becomes part of the record's logger name, from which LogRing::view derives the
// category: appLogger("Home") logs as "app.Home".
Logger appLogger(const QString& name) {
    return Logger(u"app." % name);
}
Logger infraLogger(const QString& name) {
    return Logger(u"infra." % name);
}
Logger coreLogger(const QString& name) {
    return Logger(u"core." % name);
}
Logger bootLogger() {
    return Logger(QStringLiteral("boot.bootstrap"));
}

Logger coreLogFor(CoreLogType type) {
    switch (type) {
    case CoreLogType::service:
        return coreLogger(QStringLiteral("service"));
    case CoreLogType::config:
        return coreLogger(QStringLiteral("config"));
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumerators.
    case CoreLogType::core:
        break;
    }
    return coreLogger(QStringLiteral("core"));
}
