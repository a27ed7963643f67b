#pragma once

#include "async/error.h"
#include "async/stack_trace.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Named values in the order they were added.
using ReportData = std::vector<std::pair<QString, QVariant>>;

// A trail entry: what happened before an event.
struct Breadcrumb {
    QString message;
    QString category;
    QString type;
    QDateTime timestamp;
    QString level;
    ReportData data;
};

struct ReportUser {
    QString username;
    QString email;
    QString ipAddress;
    bool operator==(const ReportUser&) const = default;
};

// An event as the report client would send it.
struct ReportEvent {
    QDateTime timestamp;
    QString logger;
    std::optional<QString> level;
    QString message;
    std::optional<platform::Error> throwable;
    ReportData extra;
    std::optional<ReportUser> user;
};

// What comes with an event besides its fields.
struct ReportHint {
    std::optional<platform::StackTrace> stackTrace;
};

struct ErrorReportOptions {
    QString endpoint;
    bool debug = false;
    QString serverName;
    bool attachThreads = true;
    double tracesSampleRate = 0.2;
    QStringList integrations;
    std::function<std::optional<ReportEvent>(ReportEvent, const ReportHint&)> beforeSend;
};

// The client of an outside crash-report service. Captures and trail entries are handed over without waiting; the
// client owns queueing and transport.
class ErrorReportClient {
public:
    virtual ~ErrorReportClient() = default;

    virtual QCoro::Task<void> init(ErrorReportOptions options) = 0;
    virtual QCoro::Task<void> close() = 0;
    virtual bool isEnabled() const = 0;

    virtual void captureEvent(ReportEvent event, ReportHint hint) = 0;
    virtual void addBreadcrumb(Breadcrumb breadcrumb) = 0;
};
