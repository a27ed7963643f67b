/*
 * Keeps the proxies page's group up to date and carries out the page's operations. build()
 * subscribes to the repository's stream, turns each group into a sorted ShownGroup and publishes
 * it; when the stream ends, a timer invalidates the provider so that build() subscribes anew. The
 * operations are coroutines that call the repository and leave test results to that same stream.
 * The sort order and the held pick are shared between them: changeProxy() sets the pick, sorted()
 * applies it, and build() drops it when the order or the running state changes.
 */
#include "features/proxy/notifier/proxies_overview_notifier.h"

#include "core/haptic/haptic_service.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/utils/clock_provider.h"
#include "core/utils/duration_text.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/proxy/model/upload_test_bytes.h"
#include "features/proxy/notifier/proxy_toast.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"
#include "korvanecore/core_restart_signal.h"

#include <QPointer>

ProxiesOverviewNotifier::ProxiesOverviewNotifier()
    : AppLogger(QStringLiteral("ProxiesOverviewNotifier")) {}

ProxiesOverviewNotifier::State ProxiesOverviewNotifier::build(platform::Ref& ref) {
    const bool running = ref.watch(serviceRunningProvider);
    ref.watch(coreRestartSignalProvider);
    sort_ = ref.watch(proxiesSortNotifierProvider);
    // A rebuild after a core restart signal or an ended stream changes neither value, so the held
    // pick and the retry progress survive it. On the first build both remembered values are empty
    // and the reset runs too.
    if (lastRunning_ != running || lastSort_ != sort_) {
        lastRunning_ = running;
        lastSort_ = sort_;
        pickedSlot_.reset();
        retry_.reset();
    }
    if (!running)
        return State::data(nullptr);

    // State of one build, shared by its stream callbacks and its dispose hook. `first` catches a
    // group that arrives while listen() is still running, when there is no state to set yet.
    struct Follow {
        bool subscribing = true;
        std::optional<ProxiesGroup> first;
        std::unique_ptr<platform::TimerHandle> rebuild;
        platform::Subscription subscription;
    };
    auto follow = std::make_shared<Follow>();
    // The pending rebuild and the stream belong to this build and end with it; the next build
    // makes its own.
    ref.onDispose([follow] {
        follow->rebuild.reset();
        follow->subscription.cancel();
    });
    const platform::Ref self = ref;
    auto* clock = ref.read(clockProvider);
    const auto repository = ref.watch(proxyRepositoryProvider);
    follow->subscription = repository->watchProxies().listen(
        [this, follow, self](const platform::Result<OutboundGroupHandle, ProxyFailure>& event) {
            // `self` is the ref of the build that subscribed: once that build is over, a late
            // event must not overwrite the state of a newer one.
            if (!self.isActive())
                return;
            // Any event from the core shows the subscription works.
            retry_.reset();
            // Stays null after an error or an empty handle, and that null is published: the old
            // group is not kept on show.
            ProxiesGroup group;
            if (!event)
                loggy().warning(QStringLiteral("error receiving proxies: ") + event.error().toString());
            else if (*event)
                // While subscribing, inside build, the notifier has no state to read yet.
                group = sorted(*event, follow->subscribing ? nullptr : shownGroup());
            if (follow->subscribing)
                follow->first = std::move(group);
            else
                onEvent(std::move(group));
        },
        {},
        [this, follow, self, clock] {
            if (!self.isActive())
                return;
            // The backoff is a member, so its progress carries over from one rebuild to the next
            // until an event resets it.
            const auto wait = retry_.next();
            loggy().debug(QStringLiteral("proxies stream ended, resubscribing in ") + durationText(wait));
            follow->rebuild = clock->schedule(wait, [self] {
                if (self.isActive())
                    self.invalidateSelf();
            });
        });
    // From here on events go through onEvent(). If several came during listen(), the last one is
    // the initial state.
    follow->subscribing = false;
    // The stream starts without a group until the core's first one.
    return State::data(follow->first.value_or(nullptr));
}

void ProxiesOverviewNotifier::onEvent(ProxiesGroup group) {
    setState(State::data(std::move(group)));
}

ProxiesGroup ProxiesOverviewNotifier::sorted(OutboundGroupHandle group, const ProxiesGroup& shown) const {
    // Usually few items changed since the group shown now: only those are placed again.
    return std::make_shared<const ShownGroup>(std::move(group), sort_, pickedSlot_, shown.get());
}

ProxiesGroup ProxiesOverviewNotifier::shownGroup() const {
    // A local copy, since the pointer taken from it below must stay valid until the group is
    // copied out.
    const State current = state();
    const auto* group = current.valueOrNull();
    return group ? *group : nullptr;
}

// A null group counts as settled too; only loading and failure do not.
bool ProxiesOverviewNotifier::settled() const {
    const State current = state();
    return !current.isLoading() && !current.hasError();
}

QCoro::Task<void> ProxiesOverviewNotifier::changeProxy(QString groupTag, QString outboundTag) {
    loggy().debug(QStringLiteral("changing proxy, group: [") + groupTag + QStringLiteral("] - outbound: [") +
                  outboundTag + QLatin1Char(']'));
    // The group as it was when the user picked. Holding the pointer keeps its rows alive through
    // the waits below, even if the core sends newer groups.
    const ProxiesGroup remembered = shownGroup();
    if (!remembered)
        co_return;
    QPointer<ProxiesOverviewNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    const auto result = co_await repository->selectProxy(groupTag, outboundTag)();
    // Anything that touches the notifier has to come after this check: it may have been disposed
    // during either wait.
    if (!self)
        co_return;
    if (!result) {
        loggy().warning(QStringLiteral("error selecting outbound: ") + result.error().toString());
        toastError([](const Translations& t) { return t.pages().proxies().switchFailed(); });
        co_return;
    }
    std::string tag = outboundTag.toStdString();
    const auto& rows = remembered->rows();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const OutboundRow& row) { return row.item->tag() == tag; });
    if (found == rows.end())
        co_return;
    // The slot is the row in the remembered group, where the user saw the outbound: picked at row
    // 7, it is held at index 7 when later groups are sorted.
    pickedSlot_ = PickedSlot{static_cast<int>(found - rows.begin()), outboundTag};
    // Marked in the newest group: one that arrived while the core answered is not replaced by an older one.
    const ProxiesGroup latest = shownGroup();
    const ProxiesGroup base = latest ? latest : remembered;
    const auto& baseRows = base->rows();
    // The newest group may no longer hold the outbound. Nothing is marked then, but the slot stays
    // set for the groups to come.
    if (std::none_of(baseRows.begin(), baseRows.end(), [&](const OutboundRow& row) { return row.item->tag() == tag; }))
        co_return;
    setState(State::data(std::make_shared<const ShownGroup>(base->withSelected(std::move(tag)))));
}

QCoro::Task<bool> ProxiesOverviewNotifier::urlTest(QString tag) {
    loggy().debug(QStringLiteral("testing group: [") + tag + QLatin1Char(']'));
    // While the state is loading or failed no request is sent, and the caller gets the same false
    // as for a refusal.
    if (!settled())
        co_return false;
    QPointer<ProxiesOverviewNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    const auto result = co_await repository->urlTest(tag)();
    // A refused test is an ordinary outcome (the core busy or just stopped): logged, not a crash.
    if (!result && self)
        loggy().warning(QStringLiteral("error testing group: ") + result.error().toString());
    co_return result.has_value();
}

QCoro::Task<bool> ProxiesOverviewNotifier::urlTestProxies(QStringList tags) {
    // Nothing to test counts as success, with no haptic and no request.
    if (tags.isEmpty())
        co_return true;
    loggy().debug(QStringLiteral("testing %1 proxies").arg(tags.size()));
    if (!settled())
        co_return false;
    QPointer<ProxiesOverviewNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    const auto result = co_await repository->urlTestProxies(tags)();
    if (!result && self)
        loggy().warning(QStringLiteral("error testing proxies: ") + result.error().toString());
    co_return result.has_value();
}

QCoro::Task<void> ProxiesOverviewNotifier::speedTestAll() {
    const ProxiesGroup group = shownGroup();
    if (!group)
        co_return;
    // The pointers lead into `group`, which this coroutine holds until its end.
    std::vector<const kcore::OutboundInfo*> candidates;
    for (const auto& item : group->items()) {
        if (!item.is_group() && !item.resting())
            candidates.push_back(&item);
    }
    const qint64 limit = ref().read(ConfigOptions::uploadTestLimit);
    // With 50 candidates and a limit of 20, twenty single tests follow; with 12 candidates, or a
    // limit of 0, one request for the whole group's tag covers them.
    if (limit < 1 || limit >= static_cast<qint64>(candidates.size())) {
        co_await speedTest(QString::fromStdString(group->tag()));
        co_return;
    }
    const QStringList tags = fastestProxies(candidates, static_cast<int>(limit));
    QPointer<ProxiesOverviewNotifier> self(this);
    for (const QString& tag : tags) {
        // The notifier may go away during a test; the remaining tags are then dropped. The
        // direction is read anew for each tag, so a changed setting applies from the next one.
        if (!self)
            co_return;
        co_await speedTest(tag);
    }
}

QCoro::Task<void> ProxiesOverviewNotifier::speedTest(QString tag) {
    // Read once per tag: changing the setting during the download does not alter whether the
    // upload follows.
    const auto direction = ref().read(ConfigOptions::speedTestDirection);
    if (direction == SpeedTestDirection::upload) {
        co_await uploadTest(tag);
        co_return;
    }
    QPointer<ProxiesOverviewNotifier> self(this);
    co_await downloadTest(tag);
    // The upload starts only after the download has ended, whether that succeeded or not, as
    // runSpeedTest() reports a failure itself and returns normally.
    if (self && direction == SpeedTestDirection::both)
        co_await uploadTest(tag);
}

QCoro::Task<void> ProxiesOverviewNotifier::uploadTest(QString tag) {
    return runSpeedTest(std::move(tag), false);
}

QCoro::Task<void> ProxiesOverviewNotifier::downloadTest(QString tag) {
    return runSpeedTest(std::move(tag), true);
}

QCoro::Task<void> ProxiesOverviewNotifier::runSpeedTest(QString tag, bool download) {
    QPointer<ProxiesOverviewNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    // Clamped on the way: a stored 80 gives 50 MiB, 52428800 bytes. Read before the first wait,
    // while the notifier surely exists.
    const qint64 bytes = uploadTestBytes(ref().read(ConfigOptions::uploadTestSize));
    // From here to the check after the call only locals are used, so a notifier disposed during
    // the haptic does no harm and the test still starts.
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    // Separate statements: g++ 12 evaluates both arms of a conditional holding co_await.
    auto call = download ? repository->downloadTest(tag, bytes) : repository->uploadTest(tag, bytes);
    const auto result = co_await call();
    if (!self || result)
        co_return;
    loggy().warning((download ? QStringLiteral("error testing download: ") : QStringLiteral("error testing upload: ")) +
                    result.error().toString());
    toastError([](const Translations& t) { return t.pages().proxies().upload().failed(); });
}

QCoro::Task<void> ProxiesOverviewNotifier::clearSpeedTests() {
    QPointer<ProxiesOverviewNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    const auto result = co_await repository->clearSpeedTests()();
    // Logged only; unlike a failed speed test this raises no toast.
    if (self && !result)
        loggy().warning(QStringLiteral("error clearing the speed tests: ") + result.error().toString());
}

void ProxiesOverviewNotifier::toastError(QString (*text)(const Translations&)) {
    toastProxyError(ref(), text);
}

const platform::NotifierProvider<ProxiesOverviewNotifier> proxiesOverviewNotifierProvider{
    "proxiesOverviewNotifierProvider", platform::Lifetime::autoDispose(std::chrono::seconds(15))};
