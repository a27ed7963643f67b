#pragma once

#include "channel/event_channel.h"

#include <QObject>
#include <QStringList>

#include <optional>

namespace platform {
class BinaryMessenger;
} // namespace platform

namespace host {

// The host's end of App's link stream (event channel "quillmarsh/app_links"): each link of the client's schemes is
// sent to App as a string event. Links that come before App listens (the first launch's own argument) wait, the
// newest few kept, and are sent when it starts listening. Anything else is dropped with a log line.
class AppLinksHost final : public QObject {
    Q_OBJECT

public:
    static inline const QString channelName = QStringLiteral("quillmarsh/app_links");
    static constexpr int maxWaiting = 8;

    explicit AppLinksHost(platform::BinaryMessenger& messenger, QObject* parent = nullptr);
    ~AppLinksHost() override;

    // Checks arg (size, scheme) and sends or keeps it.
    void offer(const QString& arg);

    const QStringList& waiting() const { return waiting_; }

private:
    platform::EventChannel channel_;
    std::optional<platform::EventSink> sink_;
    QStringList waiting_;
};

} // namespace host
