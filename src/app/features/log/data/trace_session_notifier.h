#pragma once

#include "async/turns.h"
#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"
#include "features/log/model/log_level.h"
#include "state/providers.h"

#include <QDateTime>

// A trace session: the core logs at trace for ten minutes, then the earlier level comes back by itself, also across
// a restart. The state is the local end time of the running session, none when none runs.
class TraceSessionNotifier : public platform::Notifier<std::optional<QDateTime>>, private AppLogger {
public:
    static constexpr auto sessionLength = std::chrono::seconds(600);

    TraceSessionNotifier();

    std::optional<QDateTime> build(platform::Ref& ref) override;

    bool active() const { return state().has_value(); }
    // Starts and ends take turns in call order, so a start racing the timed end never leaves the level at trace
    // with no session stored (or the reverse).
    // Begins a session, or extends the running one, to ten minutes from now.
    QCoro::Task<void> start();
    // Ends the running session at once, without a notice.
    QCoro::Task<void> stop();
    // The core level stored when the session began; none when nothing (or no level's name) is stored.
    std::optional<LogLevel> levelBefore() const;

private:
    QCoro::Task<void> end(bool withNotice);
    void arm(const QDateTime& until);
    void showEndedNotice();
    std::shared_ptr<KeyValueStore> store() const;

    std::unique_ptr<platform::TimerHandle> timer_;
    platform::Turns turns_;
};

extern const platform::NotifierProvider<TraceSessionNotifier> traceSessionProvider;
