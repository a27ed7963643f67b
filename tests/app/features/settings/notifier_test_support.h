#pragma once

#include "core/logger/log_root.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"

#include <functional>
#include <vector>

namespace optionstest {

// Keeps the toasts it is asked to show, and the action of the last one.
class RecordingMessenger final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type) override {
        toasts.append({type, message});
        lastAction = std::move(action);
    }
    QList<std::pair<NotificationType, QString>> toasts;
    std::optional<ToastAction> lastAction;
};

// A messenger key with the messenger attached, as the App root attaches its own.
inline std::shared_ptr<AppScaffoldMessengerKey> attached(ScaffoldMessenger& messenger) {
    auto key = std::make_shared<AppScaffoldMessengerKey>();
    key->attach(&messenger);
    return key;
}

// The records of one logger while run runs.
inline std::vector<LogRecord> logsOf(const QString& loggerName, const std::function<void()>& run) {
    std::vector<LogRecord> records;
    const auto subscription = processLogRoot().listen([&](const LogRecord& record) {
        if (record.loggerName == loggerName)
            records.push_back(record);
    });
    run();
    return records;
}

} // namespace optionstest
