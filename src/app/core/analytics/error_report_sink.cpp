/*
 * Links the log root to the report client through one subscription shared by the process. While
 * attached, a record is filtered and mapped inside the logging call, and the resulting copy is
 * queued to the application object's thread. Detaching cancels the subscription but not captures
 * already queued, which keep the client alive through their own shared pointer.
 */
#include "core/analytics/error_report_sink.h"

#include "core/analytics/error_report_mapping.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Never destroyed: the log root it listens to may go first at exit.
platform::Subscription& sinkSubscription() {
    static auto* subscription = new platform::Subscription();
    return *subscription;
}

// Without an application object there is no event loop to queue on, so the capture runs at once on
// the calling thread.
void handOver(std::function<void()> capture) {
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(capture), Qt::QueuedConnection);
        return;
    }
    capture();
}

} // namespace

void handleRecordForReport(const LogRecord& record, const std::shared_ptr<ErrorReportClient>& client) {
    try {
        const std::exception_ptr error = record.error ? record.error->exception : std::exception_ptr();
        if (!client || !canLogEvent(error))
            return;
        if (record.level.value >= LoggingLevel::severe.value) {
            // The event is built now and captured by value, because the record is only borrowed
            // for the length of the logging call.
            handOver([client, event = toReportEvent(record), hint = ReportHint{record.stackTrace}]() mutable {
                // The outer try has long been left when a queued capture runs, so the lambda must
                // catch for itself.
                try {
                    client->captureEvent(std::move(event), std::move(hint));
                } catch (...) {
                }
            });
        } else if (record.level.value >= LoggingLevel::info.value) {
            handOver([client, crumb = toBreadcrumb(record)]() mutable {
                try {
                    client->addBreadcrumb(std::move(crumb));
                } catch (...) {
                }
            });
        }
    } catch (...) {
        // A failing capture never reaches the code that logged.
    }
}

void attachErrorReportSink(LogRoot& root, std::shared_ptr<ErrorReportClient> client) {
    auto& subscription = sinkSubscription();
    // A second attach keeps the first client, even when a different one is passed; detach first to
    // change it.
    if (subscription.isActive())
        return;
    subscription =
        root.listen([client = std::move(client)](const LogRecord& record) { handleRecordForReport(record, client); });
}

void detachErrorReportSink() {
    sinkSubscription().cancel();
}

bool isErrorReportSinkAttached() {
    return sinkSubscription().isActive();
}
