#include "core/logger/logging.h"

#include "core/logger/log_format.h"
#include "core/model/error_text.h"

#include <QDateTime>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace {

// The demangled type of what was thrown.
QString typeNameOf(const std::exception_ptr& exception) {
    if (!exception)
        return QStringLiteral("unknown");
    try {
        std::rethrow_exception(exception);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (!type)
            return QStringLiteral("unknown");
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                         &std::free);
        return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
    }
}

QString localIsoSecondsOf(LogInstant time) {
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

Logging::Logging(LogRoot& root)
    : root_(root)
    , crashStore_([&root] { return root.now(); }) {}

Logging& Logging::process() {
    static Logging logging(processLogRoot());
    return logging;
}

void Logging::start() {
    root_.setLevel(LoggingLevel::all);
    if (ringAttached_)
        return;
    ringAttached_ = true;
    sinks_.push_back(root_.listen([this](const LogRecord& record) { ring_.add(record); }));
}

bool Logging::addFile(const QString& path) {
    if (!fileSink_.open(path))
        return false;
    if (!fileAttached_) {
        fileAttached_ = true;
        sinks_.push_back(root_.listen([this](const LogRecord& record) {
            if (record.level >= LoggingLevel::severe)
                fileSink_.writeLine(fileLineOf(record));
        }));
    }
    return true;
}

void Logging::markRun(const QString& identity) {
    fileSink_.writeLine(QString());
    fileSink_.writeLine(u"---- run started " % localIsoSecondsOf(root_.now()) % u"  \u00b7  " % identity % u' ' %
                        QString(20, u'-'));
}

bool Logging::openCrashStore(const QString& workingDir) {
    return crashStore_.open(workingDir);
}

QString Logging::fileLineOf(const LogRecord& record) {
    QString line = formatRecord(record);
    if (record.error)
        line += u": " % errorText(record.error->exception).replace(u'\n', u' ');
    return line;
}

void Logging::logToolkitError(const ToolkitErrorReport& report) {
    if (report.silent)
        return;
    QString message = u"Qt error in " % report.library;
    if (report.context)
        message += u' ' % *report.context;
    message += u": " % report.exceptionText;
    uncaughtLogger().error(message, report.exception, report.stackTrace);
    crashStore_.record(crashStore_.crashText(message, report.stackTrace));
}

bool Logging::logUncaughtError(const platform::Error& error, const std::optional<platform::StackTrace>& stackTrace) {
    const QString text = errorText(error.exception);
    uncaughtLogger().severe(u"QCoreApplicationError: " % text, error, stackTrace);
    crashStore_.record(crashStore_.crashText(u"Uncaught " % typeNameOf(error.exception) % u": " % text, stackTrace));
    return true;
}

void logStart() {
    Logging::process().start();
}
bool logAddFile(const QString& path) {
    return Logging::process().addFile(path);
}
void logMarkRun(const QString& identity) {
    Logging::process().markRun(identity);
}
bool openAppCrashStore(const QString& workingDir) {
    return Logging::process().openCrashStore(workingDir);
}
void logToolkitError(const ToolkitErrorReport& report) {
    Logging::process().logToolkitError(report);
}
bool logUncaughtError(const platform::Error& error, const std::optional<platform::StackTrace>& stackTrace) {
    return Logging::process().logUncaughtError(error, stackTrace);
}
LogRing& logRing() {
    return Logging::process().ring();
}
