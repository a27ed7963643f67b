/*
 * Adds a profile from pasted text, a typed address or a zip archive, and shows the user how it
 * went. The three add methods each hand guarded a body that finds the repository and stores the
 * profile through storeResult, which turns a failed outcome into an exception. Guarded sets the
 * loading state, runs the body and sets the final state; transition then starts report, which
 * shows a toast or the failure. Notices of download retries go to a separate provider, cleared
 * whenever loading starts or ends. The notifier can go away during any wait, so code that resumes
 * later reaches it through a QPointer.
 */
#include "features/profile/notifier/add_profile_notifier.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/utils/link_parsers.h"
#include "core/utils/text_decoding.h"
#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/profile_failure_presenter.h"
#include "gen/translations.h"

#include <QMetaObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString loggerName = u"AddProfileNotifier"_s;

// Throws the failure instead of returning it, so that the add's body ends there and guarded
// catches it like any other exception.
template <typename T>
QCoro::Task<T> storeResult(platform::LazyTask<T, ProfileFailure> task, QString failureLine, QString successLine) {
    const Logger log = appLogger(loggerName);
    auto running = task();
    auto outcome = co_await running;
    if (!outcome) {
        log.warning(failureLine, platform::Error::of(outcome.error()));
        throw outcome.error();
    }
    log.info(successLine);
    co_return std::move(*outcome);
}

QCoro::Task<std::shared_ptr<ProfileRepository>> repositoryOf(platform::Ref handle) {
    auto reading = handle.readFuture(profileRepositoryProvider);
    co_return co_await reading;
}

// The toast or the failure's dialog for a finished add; a cancel by the user shows nothing.
QCoro::Task<void> report(platform::Ref handle, AddProfileState next) {
    std::optional<ProfileFailure> failure;
    if (next.hasError()) {
        // Rethrowing is how the stored error gets its type back. A cancel can arrive as its own
        // type or held inside a ProfileFailure, so both forms are checked; an exception of another
        // type is wrapped as unexpected.
        try {
            next.errorOrNull()->rethrow();
        } catch (const ProfileCancelByUserFailure&) {
            co_return;
        } catch (const ProfileFailure& thrown) {
            if (std::holds_alternative<ProfileCancelByUserFailure>(thrown.value()))
                co_return;
            failure = thrown;
        } catch (...) {
            failure = ProfileFailure::unexpected(*next.errorOrNull());
        }
    } else if (!next.valueOrNull() || !*next.valueOrNull()) {
        // No error and no value is the idle state build returns, which deserves no success toast.
        co_return;
    }
    auto texts = handle.readFuture(translationsProvider);
    const auto translations = co_await texts;
    if (failure)
        handle.read(profileFailurePresenterProvider)(*failure, translations->pages().profiles().msg().add().failure());
    else
        handle.read(inAppNotificationControllerProvider)->showSuccessToast(translations->pages().profiles().msg().save().success());
}

} // namespace

AddProfileNotifier::AddProfileNotifier()
    : AppLogger(loggerName) {}

AddProfileNotifier::~AddProfileNotifier() = default;

AddProfileState AddProfileNotifier::build(platform::Ref& ref) {
    // The dispose callback may run when the notifier is already gone, hence the guarded pointer.
    QPointer<AddProfileNotifier> self(this);
    ref.onDispose([self] {
        if (!self)
            return;
        self->loggy().debug(u"disposing"_s);
        // Empties the member before cancelling, so code that runs as a result of the cancel finds
        // no token there.
        if (auto token = std::exchange(self->cancelToken_, std::nullopt))
            token->cancel();
        // A rebuild leaves a running add behind: the retry it showed goes with it.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->ref().notifier(addProfileRetryProvider).set(std::nullopt);
            },
            Qt::QueuedConnection);
    });
    return AddProfileState::data(std::nullopt);
}

UserOverride AddProfileNotifier::namedOverride(const QString& name) {
    UserOverride userOverride;
    userOverride.version = UserOverride::currentVersion;
    userOverride.name = name;
    userOverride.isAutoUpdateDisable = false;
    userOverride.adminPreference = UserAdminPreference::unset;
    return userOverride;
}

void AddProfileNotifier::onRetry(const DownloadRetryNotice& notice) {
    ref().notifier(addProfileRetryProvider).set(AddProfileRetryState{notice.failure, notice.next, notice.of});
}

void AddProfileNotifier::transition(AddProfileState next) {
    // Copied before setState replaces it, as the comparison below needs the old loading flag.
    const AddProfileState previous = state();
    setState(next);
    // True both when an add starts and when it ends, so a retry notice from one add is not carried
    // into the next.
    if (previous.isLoading() != next.isLoading())
        ref().notifier(addProfileRetryProvider).set(std::nullopt);
    // Report runs detached: the add finishes without waiting for the translations or the message.
    if (!next.isLoading())
        platform::startDetached(report(ref(), std::move(next)));
}

// The body is a parameter, so it lives in this coroutine's frame until the end. That matters
// because the bodies are coroutine lambdas, whose captures are reached through the lambda object
// after each wait.
QCoro::Task<void> AddProfileNotifier::guarded(Body body) {
    // A second add during a running one is dropped without a message or a change of state.
    if (state().isLoading())
        co_return;
    QPointer<AddProfileNotifier> self(this);
    // A handle of its own lets the body go on using providers after the notifier is gone.
    const platform::Ref handle = ref();
    transition(AddProfileState::loading());
    std::optional<platform::Error> failed;
    try {
        auto running = body(handle);
        co_await running;
    } catch (...) {
        failed = platform::Error::current();
    }
    // Without the notifier there is no state to set, so neither a success nor a failure is
    // reported.
    if (!self)
        co_return;
    transition(failed ? AddProfileState::error(*failed) : AddProfileState::data(platform::unit));
}

QCoro::Task<void> AddProfileNotifier::addClipboard(QString text) {
    QPointer<AddProfileNotifier> self(this);
    auto adding = guarded([self, text = std::move(text)](platform::Ref handle) -> QCoro::Task<void> {
        const Logger log = appLogger(loggerName);
        // Checked before any parsing or decoding. Thrown inside the body, it reaches the user as a
        // failed add, with loading already shown.
        if (text.size() > maxTextLength)
            throw ProfileFailure::invalidConfig();
        const auto link = LinkParser::parse(text);
        auto reading = repositoryOf(handle);
        const auto repository = co_await reading;
        if (link) {
            log.debug(u"adding remote profile"_s);
            UpsertRemoteOptions options;
            options.activate = true;
            // A link without a name leaves the override unset rather than storing an empty name.
            if (!link->name.isEmpty())
                options.userOverride = namedOverride(link->name);
            HttpCancelToken token;
            // Kept in the member so that the dispose callback can cancel this download; a token
            // left from an earlier add is cancelled before it is replaced.
            if (self) {
                if (self->cancelToken_)
                    self->cancelToken_->cancel();
                self->cancelToken_ = token;
            }
            options.cancelToken = token;
            // The download may outlast the notifier, so a notice that comes too late is ignored.
            options.onRetry = [self](const DownloadRetryNotice& notice) {
                if (self)
                    self->onRetry(notice);
            };
            auto storing = storeResult(repository->upsertRemote(link->url, std::move(options)),
                                       u"failed to add profile"_s, u"successfully added profile"_s);
            co_await storing;
        } else {
            log.debug(u"adding profile, content"_s);
            auto storing = storeResult(repository->addLocal(safeDecodeBase64(text)), u"failed to add profile"_s,
                                       u"successfully added profile"_s);
            co_await storing;
        }
    });
    co_await adding;
}

QCoro::Task<void> AddProfileNotifier::addManual(QString url, UserOverride userOverride) {
    QPointer<AddProfileNotifier> self(this);
    auto adding = guarded([self, url = std::move(url),
                           userOverride = std::move(userOverride)](platform::Ref handle) -> QCoro::Task<void> {
        auto reading = repositoryOf(handle);
        const auto repository = co_await reading;
        UpsertRemoteOptions options;
        options.activate = true;
        // Passed on as given, whereas the clipboard path builds an override from the link's name.
        options.userOverride = userOverride;
        options.onRetry = [self](const DownloadRetryNotice& notice) {
            if (self)
                self->onRetry(notice);
        };
        auto storing = storeResult(repository->upsertRemote(url, std::move(options)), u"failed to add profile"_s,
                                   u"successfully added profile, mark as active? [true]"_s);
        co_await storing;
    });
    co_await adding;
}

QCoro::Task<void> AddProfileNotifier::addArchive(QByteArray bytes, QString name) {
    auto adding = guarded([bytes = std::move(bytes), name = std::move(name)](platform::Ref handle) -> QCoro::Task<void> {
        const QString text = readZipText(bytes);
        // An archive that yields no text is reported as an invalid configuration before the
        // repository is asked for.
        if (text.isEmpty())
            throw ProfileFailure::invalidConfig();
        auto reading = repositoryOf(handle);
        const auto repository = co_await reading;
        auto storing = storeResult(repository->addLocal(text, namedOverride(name)), u"failed to add profile from zip"_s,
                                   u"successfully added profile from zip"_s);
        co_await storing;
    });
    co_await adding;
}

const platform::NotifierProvider<AddProfileRetry> addProfileRetryProvider{"addProfileRetryProvider",
                                                                          platform::Lifetime::autoDispose()};

const platform::NotifierProvider<AddProfilePageNotifier> addProfilePageNotifierProvider{
    "addProfilePageNotifierProvider", platform::Lifetime::autoDispose()};

const platform::NotifierProvider<AddProfileNotifier> addProfileNotifierProvider{
    "addProfileNotifierProvider", platform::Lifetime::autoDispose(std::chrono::seconds(60))};
