/*
 * Compares the newest release in the feed with the running version and publishes the outcome as
 * the notifier's state. check() does the work on demand; checkOnStart() puts a daily limit in
 * front of it and passes on only a release in the Available state; ignoreRelease() stores the
 * version that later checks compare against. These methods are coroutines that hold a QPointer to
 * the notifier, because it can be destroyed while they are suspended, and they test it before
 * setting a state again.
 */
#include "features/app_update/notifier/app_update_notifier.h"

#include "core/app_info/app_info_provider.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "features/app_update/data/app_update_repository.h"
#include "features/app_update/model/semantic_version.h"

#include <QPointer>

#include <stdexcept>

using namespace app_update_state;

AppUpdateNotifier::AppUpdateNotifier()
    : AppLogger(QStringLiteral("AppUpdateNotifier")) {}

AppUpdateState AppUpdateNotifier::build(platform::Ref&) {
    return Initial{};
}

QCoro::Task<AppUpdateState> AppUpdateNotifier::check() {
    QPointer self(this);
    loggy().debug(QStringLiteral("checking for update"));
    setState(Checking{});
    platform::Ref ref = this->ref();
    auto infoTask = ref.readFuture(appInfoProvider);
    const AppInfoEntity info = co_await infoTask;
    // The notifier is gone, so no state is set; Checking only gives the caller a value.
    if (!self)
        co_return Checking{};
    // A release kind other than general ends here, before the feed is asked.
    if (info.release != Release::general) {
        loggy().debug(QStringLiteral("custom update checkers are not allowed for [") + releaseName(info.release) +
                      QStringLiteral("] release"));
        setState(Disabled{});
        co_return Disabled{};
    }
    const bool beta = ref.read(Preferences::betaUpdates);
    const auto repository = ref.read(appUpdateRepositoryProvider);
    auto fetch = repository->getLatestVersion(beta);
    const auto result = co_await fetch;
    if (!self)
        co_return Checking{};
    AppUpdateState next;
    if (!result) {
        loggy().warning(QStringLiteral("failed to get latest version: ") + result.error().toString());
        next = Error{result.error()};
    } else {
        const auto remote = SemanticVersion::parse(result->version);
        const auto own = SemanticVersion::parse(info.version);
        if (!remote || !own) {
            // When the feed's version parsed, the running version is the one that failed, so the
            // message names that one.
            const auto error = platform::Error::of(std::runtime_error(
                "the version [" + (remote ? info.version : result->version).toStdString() + "] does not parse"));
            loggy().warning(QStringLiteral("error parsing versions"), error, error.stackTrace);
            next = Error{AppUpdateFailure(AppUpdateUnexpectedFailure(error))};
        } else if (*remote > *own) {
            // Stays empty when nothing is stored or the stored value has another kind; the release
            // then counts as not ignored.
            std::optional<QString> ignored;
            try {
                ignored = loadedPreferences(ref)->getAs<QString>(ignoredVersionKey);
            } catch (const StoredKindError&) {
            }
            // Only the exact version is held back: with 1.3.0 ignored, 1.3.1 is still Available.
            if (ignored && *ignored == result->version) {
                loggy().debug(QStringLiteral("ignored release [") + result->version + u']');
                next = Ignored{*result};
            } else {
                loggy().debug(QStringLiteral("new version available: ") + result->toString());
                next = Available{*result};
            }
        } else {
            loggy().info(QStringLiteral("already using latest version[") + info.version + QStringLiteral("], remote: [") +
                         result->version + u']');
            next = NotAvailable{};
        }
    }
    setState(next);
    co_return next;
}

QCoro::Task<std::optional<RemoteVersionEntity>> AppUpdateNotifier::checkOnStart() {
    QPointer self(this);
    platform::Ref ref = this->ref();
    auto infoTask = ref.readFuture(appInfoProvider);
    const AppInfoEntity info = co_await infoTask;
    if (!self || info.release != Release::general)
        co_return std::nullopt;
    const auto store = loadedPreferences(ref);
    const qint64 now = ref.read(clockProvider)->now().toMSecsSinceEpoch();
    // Without a readable stamp the last check counts as 0, so a first start passes the limit
    // below.
    qint64 last = 0;
    try {
        last = store->getAs<qint64>(lastCheckKey).value_or(0);
    } catch (const StoredKindError&) {
    }
    // After 86,399,999 ms the method still returns here; at 86,400,000 ms, a full 24 hours, the
    // check goes on.
    if (now - last <= checkIntervalMs)
        co_return std::nullopt;
    // Written before the fetch, so a failed fetch also waits a day.
    auto stored = store->set(lastCheckKey, now);
    // If the write fails, the exception leaves the method here and no fetch is made.
    co_await stored;
    if (!self)
        co_return std::nullopt;
    auto checked = check();
    const auto state = co_await checked;
    if (const auto* available = std::get_if<Available>(&state))
        co_return available->versionInfo;
    co_return std::nullopt;
}

QCoro::Task<void> AppUpdateNotifier::ignoreRelease(RemoteVersionEntity release) {
    loggy().debug(QStringLiteral("ignoring release [") + release.version + u']');
    platform::Ref ref = this->ref();
    QPointer self(this);
    // The key holds a single version, so ignoring a release replaces the one ignored before. The
    // state changes only once the write is done.
    auto stored = loadedPreferences(ref)->set(ignoredVersionKey, release.version);
    co_await stored;
    if (self)
        setState(Ignored{std::move(release)});
}

const platform::NotifierProvider<AppUpdateNotifier> appUpdateNotifierProvider{"appUpdateNotifierProvider",
                                                                              platform::Lifetime::keepAlive()};
