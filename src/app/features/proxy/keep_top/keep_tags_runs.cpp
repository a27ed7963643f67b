/*
 * Starts the dialog's wake, delay and speed tests as coroutines and remembers what was asked for.
 * The owner calls afterBuild() after each model rebuild; results arrive in the model's live info,
 * which the ping marks and the workers are compared with. Raising speedRun_ makes workers of an
 * earlier run stop at their next check. Coroutines that use members after an await check a
 * QPointer first, as the object may be gone.
 */
#include "features/proxy/keep_top/keep_tags_runs.h"

#include "async/delay.h"
#include "async/detached.h"

#include <QPointer>

namespace {

qint64 testSeconds(const kcore::OutboundInfo& info) {
    return info.url_test_time().seconds();
}

} // namespace

KeepTagsRuns::KeepTagsRuns(const KeepTagsModel& model, platform::Clock& clock, Calls calls, QObject* parent)
    : QObject(parent)
    , model_(model)
    , clock_(clock)
    , calls_(std::move(calls)) {}

void KeepTagsRuns::afterBuild() {
    const bool live = model_.view().isLive;
    const bool first = !lastLive_.has_value();
    const bool changed = lastLive_ && *lastLive_ != live;
    lastLive_ = live;
    // The state is stored before this return, so an offline build counts too: offline, live, live
    // acts on the second build only.
    if (!(first || changed) || !live || closed_)
        return;
    if (model_.view().pausedCount > 0 && !woken_)
        platform::startDetached(wake());
    // The answering filter is on from the start: measure what it hides for lack of a delay, as switching it on does,
    // so a first opening fills its list instead of matching nothing.
    if (model_.choices().statusPick.contains(KeepTagsStatus::answering) && pingMarks_.isEmpty())
        platform::startDetached(pingTags(model_.untestedLoaded()));
}

QCoro::Task<void> KeepTagsRuns::wake() {
    // Set before the await, so a rebuild meanwhile does not wake again and close() knows there is
    // something to restore.
    woken_ = true;
    if (calls_.changed)
        calls_.changed();
    auto waking = calls_.wakeAll();
    co_await waking;
}

QCoro::Task<void> KeepTagsRuns::pingTags(QStringList tags) {
    if (tags.isEmpty())
        co_return;
    QHash<QString, qint64> marks;
    for (const auto& tag : tags) {
        // The mark is the time of the previous test; a different time later means the new result
        // is in.
        if (const auto* live = model_.liveInfo().value(tag))
            marks.insert(tag, testSeconds(*live));
    }
    pingMarks_ = std::move(marks);
    QPointer self(this);
    // Ends the marks of tests that never report back.
    pingTimer_ = clock_.schedule(pingMarksLife, [self] {
        if (!self)
            return;
        self->pingMarks_.clear();
        if (self->calls_.changed)
            self->calls_.changed();
    });
    if (calls_.changed)
        calls_.changed();
    auto testing = calls_.urlTestProxies(std::move(tags));
    co_await testing;
}

QCoro::Task<void> KeepTagsRuns::ping() {
    auto pinging = pingTags(model_.view().shownLive);
    co_await pinging;
}

bool KeepTagsRuns::beingPinged(const QString& tag) const {
    const auto mark = pingMarks_.constFind(tag);
    if (mark == pingMarks_.cend())
        return false;
    const auto* live = model_.liveInfo().value(tag);
    // With mark 1000, a live time of 1000 is still waiting and 1007 is done.
    return live && testSeconds(*live) == *mark;
}

QCoro::Task<void> KeepTagsRuns::speedTest() {
    // Copied before the question, so the test covers the lists whose sizes were asked about, even
    // if the model rebuilds meanwhile.
    const QStringList chosen = model_.view().chosenLive;
    const QStringList shown = model_.view().shownLive;
    QPointer self(this);
    auto asking = calls_.pickSpeedTestTarget(int(chosen.size()), int(shown.size()));
    const auto target = co_await asking;
    if (!self || !target || closed_)
        co_return;
    auto running = speedTestTags(*target == SpeedTestTarget::chosen ? chosen : shown);
    co_await running;
}

QCoro::Task<void> KeepTagsRuns::speedTestTags(QStringList tags) {
    const int run = ++speedRun_;
    auto queue = std::make_shared<QStringList>(std::move(tags));
    std::vector<QCoro::Task<void>> running;
    // QCoro tasks start when created, so the workers already share the queue; the loop below only
    // waits for them.
    for (int i = 0; i < workers; ++i)
        running.push_back(worker(run, queue));
    for (auto& each : running)
        co_await each;
}

bool KeepTagsRuns::testing(const QString& tag) const {
    const auto* live = model_.liveInfo().value(tag);
    return live && (live->upload_testing() || live->download_testing());
}

QCoro::Task<void> KeepTagsRuns::worker(int run, std::shared_ptr<QStringList> queue) {
    QPointer self(this);
    platform::Clock& clock = clock_;
    while (self && !stopped(run) && !queue->isEmpty()) {
        const QString tag = queue->takeFirst();
        auto requesting = calls_.speedTest(tag);
        co_await requesting;
        if (!self)
            co_return;
        const QDateTime asked = clock.now();
        bool seen = false;
        while (self && !stopped(run)) {
            co_await platform::delay(clock, pollEvery);
            if (!self || stopped(run))
                co_return;
            const auto waited = std::chrono::milliseconds(asked.msecsTo(clock.now()));
            // A test is over once it was seen running and no longer is. One never seen is given up
            // after 4 seconds.
            if (testing(tag))
                seen = true;
            else if (seen || waited > notShownAfter)
                break;
            if (waited > longestTest)
                break;
        }
    }
}

void KeepTagsRuns::close(bool withResult) {
    if (closed_)
        return;
    closed_ = true;
    // No worker holds the new number, so all of them stop.
    ++speedRun_;
    pingTimer_.reset();
    if (!withResult && woken_)
        platform::startDetached(calls_.restore());
}
