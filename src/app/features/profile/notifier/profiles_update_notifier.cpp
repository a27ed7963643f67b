/*
 * Updates the remote profiles in the background, periodically and on request. The scheduler calls
 * updateProfiles(), which decides by the stored check time whether a cycle may run; runCycle()
 * then picks the profiles, updates them one by one through their own notifiers and records which
 * keep failing. Two preferences carry the memory between cycles: the time of the last check and a
 * map from profile id to the start of its failures. trigger() raises a flag that lets one cycle
 * skip the time checks and ends it with a toast.
 */
#include "features/profile/notifier/profiles_update_notifier.h"

#include "async/detached.h"
#include "async/first_value.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "core/utils/json_reading.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/profile_notifier.h"
#include "gen/translations.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

QString durationText(std::chrono::microseconds duration) {
    // Whole seconds, cut off and not rounded: 1,500,000 microseconds give "1s".
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + u"s"_s;
}

} // namespace

ForegroundProfilesUpdateNotifier::ForegroundProfilesUpdateNotifier()
    : AppLogger(u"ForegroundProfilesUpdateNotifier"_s) {}

ForegroundProfilesUpdateNotifier::~ForegroundProfilesUpdateNotifier() = default;

std::optional<std::pair<QString, bool>> ForegroundProfilesUpdateNotifier::build(platform::Ref& ref) {
    platform::Clock& clock = *ref.watch(clockProvider);
    QPointer<ForegroundProfilesUpdateNotifier> self(this);
    // The listenings of the previous build have ended with it.
    followed_.clear();
    // Each build makes a new scheduler; the lambda holds a QPointer since a cycle may be started
    // when the notifier is gone.
    scheduler_ = std::make_unique<PeriodicTaskScheduler>(
        PeriodicTaskSettings{u"profiles update worker"_s, interval, timeout, minimumCycle, maxDelay},
        [self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            self->loggy().debug(u"cycle ["_s + QString::number(self->cycle_) + u"]"_s);
            ++self->cycle_;
            auto cycle = self->updateProfiles();
            co_await cycle;
        },
        clock);
    ref.onDispose([self] {
        if (!self || !self->scheduler_)
            return;
        // Waits for a running cycle to end (bounded by its time-out), then drops the scheduler.
        platform::startDetached([](std::unique_ptr<PeriodicTaskScheduler> scheduler) -> QCoro::Task<void> {
            auto stopping = scheduler->stop();
            co_await stopping;
        }(std::move(self->scheduler_)));
    });
    // Watched, so the end of the intro rebuilds this notifier and the new scheduler is started
    // then. Until that time the scheduler exists but is not started.
    if (ref.watch(Preferences::introCompleted)) {
        loggy().debug(u"intro done, starting"_s);
        scheduler_->start();
    } else {
        loggy().debug(u"intro in process, skipping"_s);
    }
    return std::nullopt;
}

QCoro::Task<void> ForegroundProfilesUpdateNotifier::trigger() {
    loggy().debug(u"triggering update"_s);
    // Raised before runNow(), so the cycle it starts finds the flag. It stays up until a cycle
    // takes it.
    force_ = true;
    if (scheduler_)
        scheduler_->runNow();
    co_return;
}

ForegroundProfilesUpdateNotifier::FailingSince
ForegroundProfilesUpdateNotifier::readFailingSince(const KeyValueStore& preferences) {
    // Reads leniently: a missing value, one of another kind or text that is not a JSON object
    // gives an empty map, and a single unreadable entry is left out without losing the others.
    FailingSince map;
    std::optional<QString> text;
    try {
        text = preferences.getAs<QString>(failingSinceKey);
    } catch (const StoredKindError&) {
        return map;
    }
    if (!text)
        return map;
    const auto json = readJsonDocument(text->toUtf8());
    if (!json || !json->is_object())
        return map;
    for (const auto& [id, value] : json->items()) {
        if (!value.is_string())
            continue;
        if (const auto time = readDateTime(QString::fromStdString(value.get<std::string>())))
            map.emplace(QString::fromStdString(id), *time);
    }
    return map;
}

bool ForegroundProfilesUpdateNotifier::gaveUp(const std::optional<QDateTime>& since, const QDateTime& now) {
    // No mark means the profile is not failing. The limit itself counts as reached.
    return since && since->msecsTo(now) >= std::chrono::milliseconds(giveUpAfter).count();
}

QString ForegroundProfilesUpdateNotifier::dateTimeText(const QDateTime& time) {
    // Written in local time with milliseconds and without an offset; readDateTime() takes such
    // text as local time again.
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

std::optional<QDateTime> ForegroundProfilesUpdateNotifier::readDateTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Text with an offset or a Z is accepted as well and brought to local time here.
    return time.toLocalTime();
}

QCoro::Task<void> ForegroundProfilesUpdateNotifier::saveFailing(FailingSince map) {
    // The whole map is written anew, so entries dropped by the caller vanish from the store too.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [id, time] : map)
        json[id.toStdString()] = dateTimeText(time).toStdString();
    platform::Ref handle = ref();
    auto store = loadedPreferences(handle);
    auto writing = store->set(failingSinceKey, QString::fromStdString(json.dump()));
    if (!co_await writing)
        loggy().warning(u"the failing profiles can not be stored"_s);
}

QCoro::Task<void> ForegroundProfilesUpdateNotifier::updateProfiles() {
    QPointer<ForegroundProfilesUpdateNotifier> self(this);
    // Taken and lowered in one step, so one trigger forces one cycle and the next periodic one
    // checks the time again.
    const bool forced = std::exchange(force_, false);
    platform::Ref handle = ref();
    auto store = loadedPreferences(handle);
    platform::Clock& clock = *handle.read(clockProvider);
    // Read before the cycle and stored after it: the interval counts from the start of a cycle,
    // however long its downloads take.
    const QDateTime now = clock.now();

    std::optional<QDateTime> previous;
    try {
        if (const auto text = store->getAs<QString>(checkKey))
            previous = readDateTime(*text);
    } catch (const StoredKindError&) {
    }
    // If the interval were 60 s and the previous run at 10:00:00, a cycle at 10:00:59 would be
    // skipped and one at 10:01:00 would run. Without a readable previous time the cycle runs.
    if (!forced && previous && previous->addSecs(interval.count()) > now) {
        // Skipped cycles leave the check time alone, so one that comes a little early does not push the next one.
        loggy().debug(u"too soon! previous run: ["_s + dateTimeText(*previous) + u"]"_s);
        co_return;
    }
    loggy().debug((forced ? u"[FORCED] "_s : QString()) + u"running, previous run: ["_s +
                  (previous ? dateTimeText(*previous) : u"null"_s) + u"]"_s);

    auto running = runCycle(forced);
    // Held back until the check time is written, then rethrown to the scheduler; co_await is not
    // allowed in the catch handler.
    std::optional<platform::Error> failed;
    try {
        co_await running;
    } catch (...) {
        failed = platform::Error::current();
    }
    // A cycle that ran, even one that failed, sets the time the next periodic one waits from.
    auto writing = store->set(checkKey, dateTimeText(now));
    co_await writing;
    if (failed)
        failed->rethrow();
}

QCoro::Task<void> ForegroundProfilesUpdateNotifier::runCycle(bool forced) {
    QPointer<ForegroundProfilesUpdateNotifier> self(this);
    platform::Ref handle = ref();
    auto repositoryReading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await repositoryReading;
    if (!self)
        co_return;
    auto listing = platform::firstValue(repository->watchAll());
    const auto first = co_await listing;
    if (!self)
        co_return;
    if (!first) {
        loggy().error(u"error getting profiles"_s, platform::Error::of(first.error()));
        // Ends normally, so updateProfiles() still stores the check time and the next periodic try
        // waits the full interval.
        co_return;
    }
    std::vector<RemoteProfileEntity> remotes;
    for (const auto& profile : *first) {
        if (const auto* remote = profile.remote())
            remotes.push_back(*remote);
    }

    auto store = loadedPreferences(handle);
    FailingSince failing = readFailingSince(*store);
    platform::Clock& clock = *handle.read(clockProvider);
    const QDateTime now = clock.now();
    // Forgets profiles that no longer exist as remote ones and those updated successfully after
    // their mark. A mark equal to lastUpdate is kept, because profiles without options get exactly
    // that mark below.
    std::erase_if(failing, [&](const auto& entry) {
        const auto found = std::find_if(remotes.begin(), remotes.end(),
                                        [&](const RemoteProfileEntity& remote) { return remote.id == entry.first; });
        return found == remotes.end() || found->lastUpdate > entry.second;
    });

    std::vector<RemoteProfileEntity> chosen;
    for (const auto& profile : remotes) {
        const auto since = failing.find(profile.id);
        // Only periodic cycles give up on a profile; a forced one tries it again, and a success
        // removes its mark.
        if (!forced && since != failing.end() && gaveUp(since->second, now)) {
            loggy().debug(u"skipping profile ["_s + profile.id + u"] update: failing since ["_s +
                          dateTimeText(since->second) + u"]"_s);
            continue;
        }
        // A profile without options has no interval and is updated by forced cycles only. With an
        // interval of 12 h and a last update at 08:00 it is due from 20:00 on.
        const bool due = profile.options &&
                         std::chrono::milliseconds(profile.lastUpdate.msecsTo(now)) >=
                             std::chrono::duration_cast<std::chrono::milliseconds>(profile.options->updateInterval);
        if (forced || due) {
            chosen.push_back(profile);
            continue;
        }
        loggy().debug(u"skipping profile ["_s + profile.id + u"] update. last successful update: ["_s +
                      dateTimeText(profile.lastUpdate) + u"] - interval: ["_s +
                      (profile.options ? durationText(profile.options->updateInterval) : u"null"_s) + u"]"_s);
    }

    int updated = 0;
    QStringList failedNames;
    for (const auto& profile : chosen) {
        const auto& member = updateProfileNotifierProvider(profile.id);
        // Keeps the profile's notifier while this build lasts, so its outcome can be read after the update.
        if (!followed_.contains(profile.id)) {
            handle.listen(member, [](const UpdateProfileState&) {});
            followed_.insert(profile.id);
        }
        QPointer<UpdateProfileNotifier> notifier(&handle.notifier(member));
        // The bulk flag turns off the haptic feedback and the failure dialog; this cycle reports
        // the outcome itself.
        auto updating = notifier->updateProfile(profile, true);
        co_await updating;
        // An update of this profile that was already running is awaited too, not taken for a success.
        if (notifier) {
            auto settling = notifier->settled();
            co_await settling;
        }
        if (!self)
            co_return;
        // Read after settled(), when the state holds the outcome. A notifier that is gone has no
        // outcome to read and counts as failed.
        if (notifier && !notifier->state().hasError()) {
            failing.erase(profile.id);
            ++updated;
        } else {
            failedNames << profile.name;
            // The mark is the time the missed update was due, not the time of this try: last
            // success at 08:00 plus 12 h gives 20:00. Repeated failures compute the same value, so
            // the mark does not move forward and the give-up limit can be reached.
            QDateTime since = profile.lastUpdate;
            if (profile.options)
                since = since.addMSecs(
                    std::chrono::duration_cast<std::chrono::milliseconds>(profile.options->updateInterval).count());
            failing.insert_or_assign(profile.id, since);
        }
    }
    // Saved even when no profile was chosen, so that the entries removed above leave the store.
    auto saving = saveFailing(failing);
    co_await saving;
    // Periodic cycles stay silent, and so does a forced one that had nothing to update.
    if (!self || !forced || (updated == 0 && failedNames.isEmpty()))
        co_return;

    auto translationsReading = handle.readFuture(translationsProvider);
    const auto texts = co_await translationsReading;
    if (!self)
        co_return;
    const auto& messages = texts->pages().profiles().msg().update();
    const auto toasts = handle.read(inAppNotificationControllerProvider);
    // One failure is enough for the error toast: of three profiles with one failed it gets 2, 1
    // and the failed name.
    if (!failedNames.isEmpty())
        toasts->showErrorToast(
            messages.bulkPartial(updated, static_cast<int>(failedNames.size()), failedNames.join(u", "_s)));
    else
        toasts->showSuccessToast(messages.bulkSuccess(updated));
}

const platform::NotifierProvider<ForegroundProfilesUpdateNotifier> foregroundProfilesUpdateNotifierProvider{
    "foregroundProfilesUpdateNotifierProvider", platform::Lifetime::keepAlive()};
