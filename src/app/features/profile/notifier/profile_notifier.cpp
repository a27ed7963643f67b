/*
 * Runs the update of a single remote profile and publishes its progress as loading, data or error.
 * An update stores the downloaded profile, reconnects if that profile is active, sets the outcome,
 * wakes the callers of settled() and lastly starts the timer back to idle. The notifier may be
 * destroyed at any await, so the coroutine works through a copied ref and checks a QPointer before
 * touching members.
 */
#include "features/profile/notifier/profile_notifier.h"

#include "async/first_settled.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/translations_provider.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_failure_presenter.h"
#include "gen/translations.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

UpdateProfileNotifier::UpdateProfileNotifier(QString id)
    : AppLogger(u"UpdateProfileNotifier"_s)
    , id_(std::move(id)) {}

UpdateProfileNotifier::~UpdateProfileNotifier() {
    idleTimer_.reset();
    // Woken once this notifier is gone, so they find it gone instead of half destroyed.
    if (auto* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [waiters = std::exchange(waiters_, {})] {
                for (const auto& wake : waiters)
                    wake();
            },
            Qt::QueuedConnection);
    }
}

UpdateProfileState UpdateProfileNotifier::build(platform::Ref&) {
    return UpdateProfileState::data(std::monostate());
}

void UpdateProfileNotifier::wakeWaiters() {
    // The list is emptied before the first wake, so a waiter that resumes and calls settled()
    // again registers in the fresh list instead of changing the one being walked.
    for (auto& wake : std::exchange(waiters_, {}))
        wake();
}

QCoro::Task<void> UpdateProfileNotifier::settled() {
    if (!state().isLoading())
        co_return;
    // Shared by the stored callback and this coroutine, so waking works whichever of the two lives
    // longer.
    auto slot = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    waiters_.push_back([slot] { slot->offer(platform::unit); });
    co_await slot->wait();
}

QCoro::Task<void> UpdateProfileNotifier::updateProfile(RemoteProfileEntity profile, bool isBulk) {
    if (state().isLoading())
        co_return;
    QPointer<UpdateProfileNotifier> self(this);
    // Dropped before loading is set, so the idle timer of the previous update does not end this
    // one's loading state.
    idleTimer_.reset();
    // Set before the first await: a second call that comes in during the haptic feedback already
    // sees loading and returns.
    setState(UpdateProfileState::loading());
    const platform::Ref handle = ref();
    if (!isBulk) {
        auto impact = handle.notifier(hapticServiceProvider).lightImpact();
        co_await impact;
        if (!self)
            co_return;
    }

    // The failure is kept and handled after the block, because C++ does not allow co_await inside
    // a catch handler.
    std::optional<platform::Error> failed;
    try {
        auto repositoryReading = handle.readFuture(profileRepositoryProvider);
        const auto repository = co_await repositoryReading;
        auto upsert = repository->upsertRemote(profile.url);
        auto upserting = upsert();
        const auto updated = co_await upserting;
        if (!updated) {
            loggy().warning(u"failed to update profile"_s, platform::Error::of(updated.error()));
            throw updated.error();
        }
        loggy().info(u"successfully updated profile"_s);
        // The profile as stored now, not the record this update started from.
        auto activeReading = handle.readFuture(activeProfileProvider);
        const auto active = co_await activeReading;
        if (active && active->id() == profile.id) {
            auto reconnecting = handle.notifier(connectionNotifierProvider).reconnect(*active);
            co_await reconnecting;
        }
    } catch (...) {
        // A failed reconnect lands here too, so the update counts as failed although the new
        // profile was already stored.
        failed = platform::Error::current();
    }
    if (!self)
        co_return;
    // The outcome is set before the waiters wake, since a caller of settled() reads state() right
    // after it.
    setState(failed ? UpdateProfileState::error(*failed) : UpdateProfileState::data(std::monostate()));
    wakeWaiters();
    std::optional<ProfileFailure> shown;
    // Bulk updates stay silent here; their caller reads the error from the state.
    if (failed && !isBulk) {
        try {
            // Rethrown only to recover its type: a ProfileFailure is shown as it is, anything else
            // is wrapped as unexpected.
            failed->rethrow();
        } catch (const ProfileFailure& failure) {
            shown = failure;
        } catch (...) {
            shown = ProfileFailure::unexpected(*failed);
        }
    }
    if (shown) {
        try {
            auto translationsReading = handle.readFuture(translationsProvider);
            const auto texts = co_await translationsReading;
            if (self)
                handle.read(profileFailurePresenterProvider)(*shown,
                                                             texts->pages().profiles().msg().update().failure());
        } catch (...) {
            const auto error = platform::Error::current();
            if (self)
                loggy().warning(u"the update failure can not be shown"_s, error, error.stackTrace);
        }
    }
    if (!self)
        co_return;
    idleTimer_ = handle.read(clockProvider)->schedule(idleAfter, [self] {
        if (self)
            self->setState(UpdateProfileState::data(std::monostate()));
    });
}

const platform::Family<platform::NotifierProvider<UpdateProfileNotifier>, QString> updateProfileNotifierProvider{
    "updateProfileNotifierProvider", platform::Lifetime::autoDispose(std::chrono::seconds(60)),
    [](QString id) { return std::make_unique<UpdateProfileNotifier>(std::move(id)); }};
