#pragma once

#include "async/clock.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/keep_top/keep_top_proxies.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The hand-picking dialog's tests: waking the asleep proxies (and undoing it), delay tests with their marks, and
// speed-test runs of three workers. The tests run in the core; their results come back through the model's group.
class KeepTagsRuns : public QObject {
public:
    static constexpr std::chrono::milliseconds pingMarksLife{30'000};
    static constexpr std::chrono::milliseconds pollEvery{300};
    static constexpr std::chrono::milliseconds notShownAfter{4'000};
    static constexpr std::chrono::milliseconds longestTest{120'000};
    static constexpr int workers = 3;

    // What the runs ask of the outside.
    struct Calls {
        std::function<QCoro::Task<void>()> wakeAll;
        std::function<QCoro::Task<void>()> restore;
        std::function<QCoro::Task<bool>(QStringList)> urlTestProxies;
        std::function<QCoro::Task<void>(QString)> speedTest;
        std::function<QCoro::Task<std::optional<SpeedTestTarget>>(int chosen, int shown)> pickSpeedTestTarget;
        // The marks changed: rows being pinged look different.
        std::function<void()> changed;
    };

    KeepTagsRuns(const KeepTagsModel& model, platform::Clock& clock, Calls calls, QObject* parent = nullptr);

    bool woken() const { return woken_; }
    int speedRun() const { return speedRun_; }
    const QHash<QString, qint64>& pingMarks() const { return pingMarks_; }

    // After every rebuild, when the build is the first or isLive changed and the core is connected: wakes once when
    // proxies are asleep, and pings the loaded, untested proxies that the answering filter hides.
    void afterBuild();
    QCoro::Task<void> wake();
    QCoro::Task<void> pingTags(QStringList tags);
    QCoro::Task<void> ping();
    bool beingPinged(const QString& tag) const;
    QCoro::Task<void> speedTest();
    QCoro::Task<void> speedTestTags(QStringList tags);
    // The dialog closed: stops the workers and the marks' timer; restores the woken profile without a result.
    void close(bool withResult);

private:
    QCoro::Task<void> worker(int run, std::shared_ptr<QStringList> queue);
    bool testing(const QString& tag) const;
    bool stopped(int run) const { return speedRun_ != run; }

    const KeepTagsModel& model_;
    platform::Clock& clock_;
    Calls calls_;
    bool woken_ = false;
    bool closed_ = false;
    std::optional<bool> lastLive_;
    QHash<QString, qint64> pingMarks_;
    std::unique_ptr<platform::TimerHandle> pingTimer_;
    int speedRun_ = 0;
};
