#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_entity.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

// The state of one profile's update: idle (data), in progress (loading) or failed (error).
using UpdateProfileState = platform::AsyncValue<std::monostate>;

// Downloads one remote profile again on request and reconnects when it is the active one. Back to idle 2 s after
// an update ended.
class UpdateProfileNotifier : public platform::Notifier<UpdateProfileState>, private AppLogger {
public:
    static constexpr std::chrono::seconds idleAfter{2};

    explicit UpdateProfileNotifier(QString id);
    ~UpdateProfileNotifier() override;

    UpdateProfileState build(platform::Ref& ref) override;

    // Returns at once while an update of this profile runs.
    QCoro::Task<void> updateProfile(RemoteProfileEntity profile, bool isBulk = false);
    // Completes when no update of this profile runs any more.
    QCoro::Task<void> settled();

    const QString& id() const { return id_; }

private:
    void wakeWaiters();

    QString id_;
    std::unique_ptr<platform::TimerHandle> idleTimer_;
    std::vector<std::function<void()>> waiters_;
};

extern const platform::Family<platform::NotifierProvider<UpdateProfileNotifier>, QString> updateProfileNotifierProvider;
