/*
 * Downloads a JSON list of profiles, narrows it to a region and adds the entry a user agrees to.
 * The build asks the core's fetch function first and turns to the HTTP client when that throws or
 * answers with anything but a 200; both replies go through the same parser. The filtered list
 * awaits the full one, and addFreeProfile hands an accepted entry to the notifier that adds
 * profiles.
 */
#include "features/profile/notifier/free_profiles_notifier.h"

#include "core/http_client/http_client_provider.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/preference_enums.h"
#include "core/utils/json_reading_async.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/profile/data/profile_parser_provider.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/settings/data/config_options.h"

#include <exception>
#include <memory>

namespace {

// The core's reply as text for the log: "HTTP <status>" for an answer, else the error's name and detail.
QString coreFailureOf(const kcore::FetchUrlResponse& reply) {
    if (reply.error() == kcore::FETCH_URL_ERROR_NONE)
        return QStringLiteral("HTTP ") + QString::number(reply.status_code());
    return QString::fromStdString(kcore::FetchUrlError_Name(reply.error())) + QLatin1Char(' ') +
           QString::fromStdString(reply.error_detail());
}

// The document, read on the thread pool when it is large (it may be up to its 1 MiB cap).
QCoro::Task<QList<FreeProfile>> parseProfiles(QByteArray bytes) {
    // Taken before the move below, because the lambda then owns the bytes and the local array can
    // no longer tell their size.
    const qsizetype size = bytes.size();
    auto parsing = readDocumentOffThreadWhenLarge(size, [bytes = std::move(bytes)] {
        return free_profiles::parse(bytes).profiles;
    });
    co_return co_await parsing;
}

} // namespace

FreeProfilesNotifier::FreeProfilesNotifier()
    : AppLogger(QStringLiteral("FreeProfilesNotifier")) {}

QCoro::Task<QList<FreeProfile>> FreeProfilesNotifier::build(platform::Ref ref) {
    const std::shared_ptr<AppHttpClient> http = ref.watch(httpClientProvider);
    const CoreFetchFunction fetch = ref.watch(coreFetchFunctionProvider);
    // Only read, unlike the two watched above: a change of the address alone does not build the
    // list again.
    const QString url = ref.read(freeProfilesUrlProvider);
    // A copy in the coroutine's own frame, so the log lines after each wait do not reach through
    // the notifier.
    const Logger log = loggy();

    // The core first: the request leaves through the core's own network.
    try {
        auto fetching = fetch(url, http->userAgent, HttpCancelToken());
        const kcore::FetchUrlResponse reply = co_await fetching;
        if (reply.error() == kcore::FETCH_URL_ERROR_NONE && reply.status_code() == 200) {
            // An exception from the parser also lands in the catch below, so a document from the
            // core that cannot be read leads to a second download and not to a failed build.
            auto parsing = parseProfiles(QByteArray::fromStdString(reply.body()));
            co_return co_await parsing;
        }
        // Reached by a fetch error and by an answer other than 200: a 404 is logged as "HTTP 404"
        // and the HTTP client gets its turn.
        log.warning(QStringLiteral("core download of the free profiles failed: ") + coreFailureOf(reply));
    } catch (...) {
        log.warning(QStringLiteral("core download of the free profiles failed"), platform::Error::current());
    }

    // Then the client's own HTTP client.
    try {
        HttpGetOptions options;
        options.responseType = HttpResponseType::bytes;
        options.maxBytes = free_profiles::maxDocumentBytes;
        auto getting = http->get(url, options);
        const HttpResponse response = co_await getting;
        // A missing status counts as 0, which takes the failure branch and gives the empty list.
        const int status = response.statusCode.value_or(0);
        if (status != 200) {
            log.severe(QStringLiteral("download of the free profiles failed: HTTP ") + QString::number(status));
            co_return QList<FreeProfile>();
        }
        const auto* bytes = std::get_if<QByteArray>(&response.body);
        // A body that is not held as bytes is parsed as an empty document, so the parser decides
        // its outcome too.
        auto parsing = parseProfiles(bytes ? *bytes : QByteArray());
        co_return co_await parsing;
    } catch (const HttpRequestError& error) {
        // A refused answer is a status like any other: the list is empty.
        if (error.kind == HttpRequestError::Kind::badResponse && error.response && error.response->statusCode) {
            log.severe(QStringLiteral("download of the free profiles failed: HTTP ") +
                       QString::number(*error.response->statusCode));
            co_return QList<FreeProfile>();
        }
        // No usable status came back, so the error is passed on: watchers see a failed build,
        // which they can tell from an empty list.
        log.error(QStringLiteral("download of the free profiles failed"), platform::Error::current());
        throw;
    } catch (...) {
        log.error(QStringLiteral("download of the free profiles failed"), platform::Error::current());
        throw;
    }
}

const platform::FutureProvider<QList<FreeProfile>> freeProfilesFilteredByRegionProvider{
    "freeProfilesFilteredByRegionProvider", platform::Lifetime::autoDispose(),
    [](platform::Ref ref) -> QCoro::Task<QList<FreeProfile>> {
        const QString region = enumName(ref.watch(ConfigOptions::region));
        auto loading = ref.watchFuture(freeProfilesNotifierProvider);
        const QList<FreeProfile> all = co_await loading;
        co_return free_profiles::filteredByRegion(all, region);
    }};

// The profile is taken by value because it is needed again after the dialog, when the caller's own
// may be gone.
QCoro::Task<bool> addFreeProfile(platform::ProviderContainer& container, FreeProfile profile) {
    // Read once, so the title, the consent text and the override agree on a language even if the
    // preference changes while the dialog is open.
    const QString language = container.read(localePreferencesProvider).name();
    auto asking = container.notifier(dialogNotifierProvider)
                      .showFreeProfileConsent(profile.title.of(language), profile.consent.of(language));
    if (!co_await asking)
        co_return false;
    auto adding =
        container.notifier(addProfileNotifierProvider).addManual(profile.sublink, profile.userOverride(language));
    co_await adding;
    // addManual gives no value, so true means that the user agreed and the add has run, not that a
    // profile was stored.
    co_return true;
}

const platform::Provider<QString> freeProfilesUrlProvider{
    "freeProfilesUrlProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) {
        return QStringLiteral("https://raw.githubusercontent.com/quillmarsh/quillmarsh/main/free-profiles.json");
    }};

const platform::AsyncNotifierProvider<FreeProfilesNotifier> freeProfilesNotifierProvider{
    "freeProfilesNotifierProvider", platform::Lifetime::autoDispose()};
