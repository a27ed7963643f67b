/*
 * Forwards checked links to the event channel's listener, queueing them while nobody listens.
 * Listening stores the sink and flushes the queue in arrival order; cancelling drops the sink, so
 * later links queue again.
 */
#include "app_links_host.h"

#include "link_filter.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(appLinksLog, "host.links")

namespace host {

AppLinksHost::AppLinksHost(platform::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent)
    , channel_(messenger, channelName) {
    channel_.setStreamHandler(
        [this](const platform::EncodableValue&, platform::EventSink sink) -> std::optional<platform::MethodError> {
            sink_ = sink;
            // The exchange empties the queue before sending, so no link is delivered twice.
            for (const QString& link : std::exchange(waiting_, {}))
                sink.success(link);
            return std::nullopt;
        },
        [this](const platform::EncodableValue&) -> std::optional<platform::MethodError> {
            sink_.reset();
            return std::nullopt;
        });
}

// The handlers capture this, so they are removed before the members go.
AppLinksHost::~AppLinksHost() { channel_.setStreamHandler({}); }

void AppLinksHost::offer(const QString& arg) {
    if (const LinkRejection rejection = checkLink(arg); rejection != LinkRejection::none) {
        qCWarning(appLinksLog).noquote() << describeRejection(rejection, arg.toUtf8().size());
        return;
    }
    if (sink_ && sink_->isActive()) {
        sink_->success(arg);
        return;
    }
    waiting_.append(arg);
    // With eight links waiting, a ninth pushes out the oldest.
    while (waiting_.size() > maxWaiting)
        waiting_.removeFirst();
}

} // namespace host
