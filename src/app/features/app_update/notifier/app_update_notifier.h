#pragma once

#include "core/logger/logger.h"
#include "features/app_update/model/app_update_state.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <optional>

// Looks for a newer release of the client: once a day at start and on demand. The state lives for the run.
class AppUpdateNotifier : public platform::Notifier<AppUpdateState>, private AppLogger {
public:
    static inline const QString lastCheckKey = QStringLiteral("last_update_check");
    static inline const QString ignoredVersionKey = QStringLiteral("ignored_release_version");
    // A start check runs when more than this has passed since the last one.
    static constexpr qint64 checkIntervalMs = 86'399'999;

    AppUpdateNotifier();

    AppUpdateState build(platform::Ref& ref) override;

    QCoro::Task<AppUpdateState> check();
    // The newer release to offer, or none; fetches at most once a day.
    QCoro::Task<std::optional<RemoteVersionEntity>> checkOnStart();
    QCoro::Task<void> ignoreRelease(RemoteVersionEntity release);
};

extern const platform::NotifierProvider<AppUpdateNotifier> appUpdateNotifierProvider;
