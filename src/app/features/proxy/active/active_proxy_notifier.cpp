/*
 * Publishes the outbound in use and runs the delay test, upload test and switch to the fastest
 * member. build() maps the main outbounds' loading, error and data states onto its own. The
 * actions don't set the state themselves: they call the repository and report failures. Each is a
 * coroutine that may outlive the notifier, so it takes what it needs before its first suspension
 * and checks a QPointer before touching members again.
 */
#include "features/proxy/active/active_proxy_notifier.h"

#include "async/detached.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "features/proxy/active/active_outbound.h"
#include "features/proxy/active/main_outbounds_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/proxy/model/upload_test_bytes.h"
#include "features/proxy/notifier/proxy_toast.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QPointer>

ActiveProxyNotifier::ActiveProxyNotifier()
    : AppLogger(QStringLiteral("ActiveProxyNotifier")) {}

ActiveProxyNotifier::State ActiveProxyNotifier::build(platform::Ref& ref) {
    // Both values are watched before any early return, so a change of either rebuilds the notifier
    // even from the loading or error state.
    const auto chainStatus = ref.watch(ConfigOptions::chainStatus);
    const auto& outbounds = ref.watch(mainOutboundsNotifierProvider);
    if (outbounds.hasError())
        return State::error(*outbounds.errorOrNull());
    if (outbounds.isLoading() || !outbounds.valueOrNull())
        return State::loading();
    return State::data(activeOutboundOf(*outbounds.valueOrNull(), chainStatus));
}

void ActiveProxyNotifier::urlTest() {
    // A call the throttler lets through starts the coroutine detached, so the caller doesn't wait
    // for the test.
    throttler_.call([this] { platform::startDetached(runUrlTest()); });
}

QCoro::Task<void> ActiveProxyNotifier::runUrlTest() {
    // Without a current outbound there is nothing to test, so no haptic or core call is made.
    const State current = state();
    if (current.isLoading() || current.hasError())
        co_return;
    QPointer<ActiveProxyNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    // The repository returns a lazy task; the trailing parentheses start it, and co_await waits
    // for its result.
    const auto result = co_await repository->urlTest(QString())();
    // A failed test (the core briefly unreachable, say) is not a crash: it is logged, not raised.
    if (self && !result)
        loggy().warning(QStringLiteral("error testing group: ") + result.error().toString());
}

// groupTag is taken by value so that it stays alive in the coroutine across the suspensions.
QCoro::Task<void> ActiveProxyNotifier::switchToLowest(QString groupTag) {
    QPointer<ActiveProxyNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    const auto result = co_await repository->selectProxy(std::move(groupTag), QStringLiteral("lowest"))();
    // Success needs no report, and a destroyed notifier has no logger or ref left to report with.
    if (!self || result)
        co_return;
    loggy().warning(QStringLiteral("error switching to lowest: ") + result.error().toString());
    toastError([](const Translations& t) { return t.pages().proxies().switchFailed(); });
}

QCoro::Task<void> ActiveProxyNotifier::uploadTest() {
    QPointer<ActiveProxyNotifier> self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    // The size is fixed here; changing the setting during the haptic impact doesn't affect this
    // test.
    const qint64 bytes = uploadTestBytes(ref().read(ConfigOptions::uploadTestSize));
    co_await ref().notifier(hapticServiceProvider).lightImpact();
    const auto result = co_await repository->uploadTest(QString(), bytes)();
    if (!self || result)
        co_return;
    loggy().warning(QStringLiteral("error testing upload: ") + result.error().toString());
    toastError([](const Translations& t) { return t.pages().proxies().upload().failed(); });
}

// A plain function pointer, so the lambdas passed in can't capture anything.
void ActiveProxyNotifier::toastError(QString (*text)(const Translations&)) {
    toastProxyError(ref(), text);
}

const platform::NotifierProvider<ActiveProxyNotifier> activeProxyNotifierProvider{"activeProxyNotifierProvider",
                                                                                  platform::Lifetime::keepAlive()};
