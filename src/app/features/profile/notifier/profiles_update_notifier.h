#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"
#include "features/profile/notifier/periodic_task_scheduler.h"
#include "state/providers.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

// Keeps remote profiles fresh while the client runs: every cycle updates those whose interval has passed,
// remembers since when a profile's updates fail and gives up on it after 72 h; the update-all action forces a run
// of every remote profile and reports it in a toast. Its scheduler runs only once the introduction is done.
class ForegroundProfilesUpdateNotifier : public platform::Notifier<std::optional<std::pair<QString, bool>>>,
                                         private AppLogger {
public:
    using FailingSince = std::map<QString, QDateTime>;

    static inline const QString checkKey = QStringLiteral("profiles_update_check");
    static inline const QString failingSinceKey = QStringLiteral("profiles_update_failing_since");
    static constexpr std::chrono::seconds interval{900};
    static constexpr std::chrono::seconds timeout{300};
    static constexpr std::chrono::seconds minimumCycle{300};
    static constexpr std::chrono::seconds maxDelay{10800};
    static constexpr std::chrono::hours giveUpAfter{72};

    ForegroundProfilesUpdateNotifier();
    ~ForegroundProfilesUpdateNotifier() override;

    std::optional<std::pair<QString, bool>> build(platform::Ref& ref) override;

    // Forces a run now.
    QCoro::Task<void> trigger();
    // One cycle.
    QCoro::Task<void> updateProfiles();

    static FailingSince readFailingSince(const KeyValueStore& preferences);
    static bool gaveUp(const std::optional<QDateTime>& since, const QDateTime& now);
    // The stored form: local time without a zone, milliseconds.
    static QString dateTimeText(const QDateTime& time);
    static std::optional<QDateTime> readDateTime(const QString& text);

    int cycle() const { return cycle_; }
    bool schedulerStarted() const { return scheduler_ && scheduler_->isStarted(); }
    bool cycleRunning() const { return scheduler_ && scheduler_->isRunning(); }

private:
    QCoro::Task<void> saveFailing(FailingSince map);
    QCoro::Task<void> runCycle(bool forced);

    std::unique_ptr<PeriodicTaskScheduler> scheduler_;
    // Profiles whose notifier this build listens to already: one listening each, however many cycles update it.
    std::set<QString> followed_;
    int cycle_ = 0;
    bool force_ = false;
};

extern const platform::NotifierProvider<ForegroundProfilesUpdateNotifier> foregroundProfilesUpdateNotifierProvider;
