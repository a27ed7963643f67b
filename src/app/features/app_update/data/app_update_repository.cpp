/*
 * Fetches a release list over HTTP and picks the highest version the caller accepts, giving back
 * either that release or a failure value. The public call wraps the fetch, which waits for the
 * response and then for the parsing, and turns exceptions into failures. Parsing works on plain
 * values alone, so a large list can be read away from the calling thread. The address comes from
 * an environment variable if that passes a check, otherwise from the built-in default, and the
 * providers at the end join these parts.
 */
#include "features/app_update/data/app_update_repository.h"

#include "core/utils/json_reading_async.h"
#include "features/app_update/data/github_release_parser.h"
#include "features/app_update/model/semantic_version.h"

#include <QHostAddress>
#include <QUrl>

#include <stdexcept>

using Json = nlohmann::ordered_json;

// The address is taken as given; the check on it happens in release_feed::chosen before it gets
// here.
AppUpdateRepositoryImpl::AppUpdateRepositoryImpl(std::shared_ptr<AppHttpClient> client, QString feedUrl)
    : InfraLogger(QStringLiteral("AppUpdateRepositoryImpl"))
    , client_(std::move(client))
    , feedUrl_(std::move(feedUrl)) {}

QCoro::Task<platform::Result<RemoteVersionEntity, AppUpdateFailure>>
AppUpdateRepositoryImpl::getLatestVersion(bool includePreReleases) {
    // Anything thrown on the way becomes the unexpected failure with its error and stack trace.
    try {
        auto fetched = fetch(includePreReleases);
        // The wait has to stay inside the try: what fetch or the parsing throws surfaces at this
        // co_await, and returning the task unawaited would let it pass the catch.
        co_return co_await fetched;
    } catch (...) {
        co_return std::unexpected(AppUpdateFailure(AppUpdateUnexpectedFailure(platform::Error::current())));
    }
}

namespace {

using release_feed::FeedReading;

// Plain values only, so that it can run on the thread pool.
FeedReading readFeed(const QByteArray& bytes, bool includePreReleases, qsizetype maxBytes) {
    // A blank body, like null or an empty array below, returns a reading not marked as listed.
    // That differs from a list in which no release qualified, and fetch logs a warning only for
    // the former.
    if (bytes.trimmed().isEmpty())
        return {};
    auto read = readJsonDocument(bytes, {.maxDepth = 256, .maxBytes = maxBytes});
    if (!read)
        throw std::runtime_error("the release list is not JSON: " + read.error().toStdString());
    const Json& json = *read;
    if (json.is_null() || (json.is_array() && json.empty()))
        return {};
    if (!json.is_array())
        throw std::runtime_error("the release list is not a list");
    FeedReading reading{.listed = true};
    // The feed's order is not relied on: 2.0.0, 2.2.0, 2.1.0 leaves 2.2.0.
    std::optional<SemanticVersion> bestVersion;
    for (const auto& element : json) {
        // One element that is not an object fails the whole list, whereas a release that cannot be
        // parsed, or whose version cannot, is merely skipped below.
        if (!element.is_object())
            throw std::runtime_error("the release list holds something that is not a release");
        auto release = GithubReleaseParser::parse(element);
        if (!release || (release->preRelease && !includePreReleases))
            continue;
        const auto version = SemanticVersion::parse(release->version);
        if (!version)
            continue;
        // Of equal versions the earlier in the feed wins.
        if (!bestVersion || *version > *bestVersion) {
            // Both change together, since the next comparison must be against the version of the
            // release held in newest.
            bestVersion = version;
            reading.newest = std::move(release);
        }
    }
    return reading;
}

} // namespace

QCoro::Task<platform::Result<RemoteVersionEntity, AppUpdateFailure>>
AppUpdateRepositoryImpl::fetch(bool includePreReleases) {
    // A local copy of the shared pointer keeps the client alive through the request even if the
    // repository is destroyed meanwhile.
    const auto client = client_;
    // The repository may be gone when the answer arrives: nothing of it is touched after the first wait.
    const Logger log = loggy();
    HttpGetOptions options;
    options.responseType = HttpResponseType::bytes;
    options.maxBytes = maxFeedBytes;
    auto request = client->get(feedUrl_, options);
    const HttpResponse response = co_await request;
    if (response.statusCode != 200) {
        log.warning(QStringLiteral("failed to fetch latest version info"));
        co_return std::unexpected(AppUpdateFailure(AppUpdateUnexpectedFailure()));
    }
    // A body of another type than bytes counts as empty, and so ends as a list that was not read.
    const auto* body = std::get_if<QByteArray>(&response.body);
    const QByteArray bytes = body ? *body : QByteArray();
    auto reading = release_feed::read(bytes, includePreReleases, maxFeedBytes);
    const FeedReading feed = co_await reading;
    if (!feed.listed) {
        log.warning(QStringLiteral("failed to fetch latest version info"));
        co_return std::unexpected(AppUpdateFailure(AppUpdateUnexpectedFailure()));
    }
    // The list was read but held no acceptable release, for instance only pre-releases while those
    // are excluded. The caller gets the same failure as above, without a warning in the log.
    if (!feed.newest)
        co_return std::unexpected(AppUpdateFailure(AppUpdateUnexpectedFailure()));
    co_return *feed.newest;
}

QCoro::Task<FeedReading> release_feed::read(QByteArray bytes, bool includePreReleases, qsizetype maxBytes) {
    // A long list with its release notes is read on the thread pool.
    const qsizetype size = bytes.size();
    auto reading = readDocumentOffThreadWhenLarge(size, [bytes = std::move(bytes), includePreReleases, maxBytes] {
        return readFeed(bytes, includePreReleases, maxBytes);
    });
    co_return co_await reading;
}

// An empty setting gives the default silently, a refused one gives it with a warning. Plain http
// passes for a loopback host only; https passes for any host.
QString release_feed::chosen(const QString& setting) {
    if (setting.isEmpty())
        return defaultUrl;
    // Strict mode makes a malformed address invalid instead of repairing it, so it falls back to
    // the default.
    const QUrl url(setting, QUrl::StrictMode);
    const QString host = url.host().toLower();
    // QHostAddress parses literal addresses and looks up no names, which is why localhost needs
    // its own comparison.
    const bool loopback = host == u"localhost" || QHostAddress(host).isLoopback();
    const bool allowed =
        url.isValid() && !host.isEmpty() && (url.scheme() == u"https" || (url.scheme() == u"http" && loopback));
    const Logger log = infraLogger(QStringLiteral("AppUpdateRepositoryImpl"));
    if (allowed) {
        log.info(QStringLiteral("release feed from ") + developerVariable + QStringLiteral(": ") + url.toString());
        return url.toString();
    }
    log.warning(developerVariable +
                QStringLiteral(" is not an https or loopback http address; using the release feed"));
    return defaultUrl;
}

const platform::Provider<QString> releaseFeedUrlProvider{
    "releaseFeedUrlProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) {
        // An unset variable reads as an empty string and so selects the default. The temporary
        // from toLatin1 lives until the end of the full expression, which keeps constData valid
        // during the call.
        return release_feed::chosen(qEnvironmentVariable(release_feed::developerVariable.toLatin1().constData()));
    }};

const platform::Provider<std::shared_ptr<AppUpdateRepository>> appUpdateRepositoryProvider{
    "appUpdateRepositoryProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) -> std::shared_ptr<AppUpdateRepository> {
        return std::make_shared<AppUpdateRepositoryImpl>(ref.watch(httpClientProvider),
                                                         ref.watch(releaseFeedUrlProvider));
    }};
