/*
 * Keeps a bool for whether the host starts the application at login, and refreshes it by a timer.
 * build() gives the first value and arms the timer; each timer run starts updateStatus() and arms
 * the next. enable() and disable() publish the wanted value once the host call succeeds, without
 * reading it back. The coroutines hold a QPointer, because the notifier may be destroyed while
 * they wait.
 */
#include "features/auto_start/auto_start_notifier.h"

#include "async/detached.h"
#include "core/app_info/app_info_provider.h"
#include "core/utils/clock_provider.h"
#include "features/auto_start/launch_at_startup.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QCoro::Task<bool> AutoStartNotifier::build(platform::Ref ref) {
    QPointer<AutoStartNotifier> self(this);
    auto info = ref.readFuture(appInfoProvider);
    co_await info;
    const auto facility = ref.read(launchAtStartupProvider);
    platform::Clock& clock = *ref.read(clockProvider);
    bool enabled = false;
    std::optional<platform::Error> failure;
    try {
        auto asking = facility->isEnabled();
        enabled = co_await asking;
    } catch (...) {
        // Only stored here: logging uses the notifier, which must first be known to be alive.
        // enabled stays false.
        failure = platform::Error::current();
    }
    if (!self)
        co_return enabled;
    if (failure)
        loggy().warning(u"auto start status could not be read, taking it as disabled"_s, failure, failure->stackTrace);
    loggy().info(u"auto start is ["_s + (enabled ? u"Enabled"_s : u"Disabled"_s) + u']');
    scheduleRecheck(clock);
    // The QPointer covers a disposal callback that runs after the notifier is destroyed.
    ref.onDispose([self] {
        if (self)
            self->timer_.reset();
    });
    co_return enabled;
}

void AutoStartNotifier::scheduleRecheck(platform::Clock& clock) {
    // Each run arms the next one and does not wait for the read it started, so a slow or failing
    // host does not stop later rechecks. The clock is captured by reference and must outlive the
    // timer.
    timer_ = clock.schedule(recheckPeriod, [this, &clock] {
        platform::startDetached([](QPointer<AutoStartNotifier> self) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto updating = self->updateStatus();
            co_await updating;
        }(this));
        scheduleRecheck(clock);
    });
}

QCoro::Task<bool> AutoStartNotifier::updateStatus() {
    QPointer<AutoStartNotifier> self(this);
    loggy().debug(u"update auto start status"_s);
    const auto facility = ref().read(launchAtStartupProvider);
    // Empty means that the read failed, which is not the same as the host answering false; only an
    // answer reaches setState().
    std::optional<bool> enabled;
    try {
        auto asking = facility->isEnabled();
        enabled = co_await asking;
    } catch (...) {
        const auto error = platform::Error::current();
        if (self)
            loggy().warning(u"auto start status could not be read"_s, error, error.stackTrace);
    }
    if (!self || !enabled)
        co_return state().valueOrNull() ? *state().valueOrNull() : false;
    setState(platform::AsyncValue<bool>::data(*enabled));
    co_return *enabled;
}

QCoro::Task<void> AutoStartNotifier::enable() {
    QPointer<AutoStartNotifier> self(this);
    loggy().debug(u"enabling auto start"_s);
    const auto facility = ref().read(launchAtStartupProvider);
    auto enabling = facility->enable();
    // A failure throws out of this line, so the state is not touched.
    co_await enabling;
    if (self)
        setState(platform::AsyncValue<bool>::data(true));
}

QCoro::Task<void> AutoStartNotifier::disable() {
    QPointer<AutoStartNotifier> self(this);
    loggy().debug(u"disabling auto start"_s);
    const auto facility = ref().read(launchAtStartupProvider);
    auto disabling = facility->disable();
    co_await disabling;
    if (self)
        setState(platform::AsyncValue<bool>::data(false));
}

const platform::AsyncNotifierProvider<AutoStartNotifier> autoStartNotifierProvider{"autoStartNotifierProvider",
                                                                                   platform::Lifetime::keepAlive()};
