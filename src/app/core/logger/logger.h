#pragma once

#include "core/logger/log_root.h"

#include <QString>

// A named source of records; cheap to make, any number may share a name. Records go to the process's log root
// unless another root is given (tests).
class Logger {
public:
    explicit Logger(QString name, LogRoot* root = nullptr);

    const QString& name() const { return name_; }

    void log(const LoggingLevel& level, const QString& message, std::optional<platform::Error> error = std::nullopt,
             std::optional<platform::StackTrace> stackTrace = std::nullopt) const;

    void finest(const QString& message, std::optional<platform::Error> error = std::nullopt,
                std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void finer(const QString& message, std::optional<platform::Error> error = std::nullopt,
               std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void fine(const QString& message, std::optional<platform::Error> error = std::nullopt,
              std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void config(const QString& message, std::optional<platform::Error> error = std::nullopt,
                std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void info(const QString& message, std::optional<platform::Error> error = std::nullopt,
              std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void warning(const QString& message, std::optional<platform::Error> error = std::nullopt,
                 std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void severe(const QString& message, std::optional<platform::Error> error = std::nullopt,
                std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    void shout(const QString& message, std::optional<platform::Error> error = std::nullopt,
               std::optional<platform::StackTrace> stackTrace = std::nullopt) const;

    // FINE.
    void debug(const QString& message, std::optional<platform::Error> error = std::nullopt,
               std::optional<platform::StackTrace> stackTrace = std::nullopt) const;
    // SEVERE, with the caller's stack trace when none is given.
    void error(const QString& message, std::optional<platform::Error> error = std::nullopt,
               std::optional<platform::StackTrace> stackTrace = std::nullopt) const;

private:
    QString name_;
    LogRoot* root_;
};

// The process's root: every record of every default logger meets here.
LogRoot& processLogRoot();

Logger appLogger(const QString& name);
Logger infraLogger(const QString& name);
Logger coreLogger(const QString& name);
Logger bootLogger();

// The proxy core's log types, as its log stream tags its lines.
enum class CoreLogType { core, service, config };

// "core.service", "core.config", or "core.core" for any other type.
Logger coreLogFor(CoreLogType type);

// Mixins giving a class `loggy()`, the logger named after its type.
class AppLogger {
protected:
    explicit AppLogger(const QString& typeName)
        : loggy_(appLogger(typeName)) {}
    const Logger& loggy() const { return loggy_; }

private:
    Logger loggy_;
};
using PresLogger = AppLogger;

class InfraLogger {
protected:
    explicit InfraLogger(const QString& typeName)
        : loggy_(infraLogger(typeName)) {}
    const Logger& loggy() const { return loggy_; }

private:
    Logger loggy_;
};
