/*
 * Maps log records to trail entries and report events, and decides from the carried exception
 * which may go out. canLogEvent is the wider gate, for leaving any trace; canSendEvent is the
 * narrower one, for an event. Both find the kind of failure by rethrowing the stored exception,
 * and nothing is kept between calls. reportBeforeSend puts a finished event through the narrower
 * gate and overwrites its user.
 */
#include "core/analytics/error_report_mapping.h"

#include "core/model/failure.h"
#include "core/model/http_request_error.h"

namespace {

// A failure wrapping itself must not recurse forever.
constexpr int maxNesting = 32;

// The cast drops anything finer than a millisecond.
QDateTime utcOf(LogInstant time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString stackText(const platform::StackTrace& trace) {
    return trace.toString();
}

// Rethrowing is the way to learn the dynamic type behind an exception_ptr. No error, or a chain
// still unresolved past maxNesting, counts as sendable, so doubt falls on the side of reporting.
bool canSend(const std::exception_ptr& error, int depth) {
    if (!error || depth > maxNesting)
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        // A wrapper is judged by what it wraps: around an HttpRequestError it gives false, around
        // an empty pointer true.
        if (const UnexpectedFailure* unexpected = asUnexpectedFailure(failure))
            return canSend(unexpected->error, depth + 1);
        return !isExpectedFailure(failure) && !isExpectedMeasuredFailure(failure);
    } catch (const HttpRequestError&) {
        return false;
    } catch (const HttpErrorCause& cause) {
        // Socket, TLS and HTTP protocol errors of the network stack.
        return cause.type == HttpErrorCause::Type::format || cause.type == HttpErrorCause::Type::os;
    } catch (...) {
        return true;
    }
}

// Looks at the outermost failure only; unlike canSend it does not unwrap an unexpected one.
bool isExpectedMeasured(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return isExpectedMeasuredFailure(failure);
    } catch (...) {
        return false;
    }
}

} // namespace

bool canSendEvent(const std::exception_ptr& error) {
    return canSend(error, 0);
}

// For a measured failure this is true while canSendEvent is false, which is how it can leave a
// trail entry without being sendable as an event.
bool canLogEvent(const std::exception_ptr& error) {
    return isExpectedMeasured(error) || canSendEvent(error);
}

// Matches exact values, not ranges: 900 gives "warning", but 850 gives none.
std::optional<QString> toReportLevel(const LoggingLevel& level) {
    switch (level.value) {
    case 300:
    case 400:
    case 500:
        return QStringLiteral("debug");
    case 700:
    case 800:
        return QStringLiteral("info");
    case 900:
        return QStringLiteral("warning");
    case 1000:
        return QStringLiteral("error");
    case 1200:
        return QStringLiteral("fatal");
    default:
        return std::nullopt;
    }
}

Breadcrumb toBreadcrumb(const LogRecord& record) {
    Breadcrumb crumb;
    crumb.message = record.message;
    crumb.category = QStringLiteral("log");
    crumb.type = QStringLiteral("debug");
    crumb.timestamp = utcOf(record.time);
    // A trail entry needs a level, so an unmapped one such as 850 becomes "info" here, whereas
    // toReportEvent leaves it unset.
    crumb.level = toReportLevel(record.level).value_or(QStringLiteral("info"));
    if (record.error)
        crumb.data.emplace_back(QStringLiteral("LogRecord.error"), record.error->message());
    if (record.stackTrace)
        crumb.data.emplace_back(QStringLiteral("LogRecord.stackTrace"), stackText(*record.stackTrace));
    crumb.data.emplace_back(QStringLiteral("LogRecord.loggerName"), record.loggerName);
    crumb.data.emplace_back(QStringLiteral("LogRecord.sequenceNumber"), record.sequenceNumber);
    return crumb;
}

ReportEvent toReportEvent(const LogRecord& record) {
    ReportEvent event;
    event.timestamp = utcOf(record.time);
    event.logger = record.loggerName;
    event.level = toReportLevel(record.level);
    event.message = record.message;
    event.throwable = record.error;
    event.extra.emplace_back(QStringLiteral("LogRecord.sequenceNumber"), record.sequenceNumber);
    return event;
}

std::optional<ReportEvent> reportBeforeSend(ReportEvent event, const ReportHint&) {
    // An event without a throwable is checked as a null error and therefore passes.
    if (!canSendEvent(event.throwable ? event.throwable->exception : std::exception_ptr()))
        return std::nullopt;
    event.user = ReportUser{QString(), QString(), QStringLiteral("0.0.0.0")};
    return event;
}
