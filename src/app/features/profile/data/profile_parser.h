#pragma once

#include "async/clock.h"
#include "async/lazy_task.h"
#include "async/result.h"
#include "core/db/profile_entries.h"
#include "core/http_client/app_http_client.h"
#include "core/http_client/http_cancel_token.h"
#include "core/logger/logger.h"
#include "features/chain/model/chain_mode.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/model/user_override.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace kcore {
class FetchUrlResponse;
}

// Response headers: a JSON object of name to text (a header that came once) or list of texts (several times), in
// the order the names first came. (A struct, not the JSON value itself: a task's result must not convert from
// anything.)
struct FlatHeaders {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();

    bool operator==(const FlatHeaders&) const = default;
};

// Which hosts a subscription's inner links may name: a subscription from this machine (or its link) may name hosts
// there too; any other only hosts elsewhere.
enum class InnerLinkHosts { publicOnly, localToo };

// The core's URL fetch: (url, user agent, cancel signal) to the pending reply. A transport failure (core not
// running, call cancelled) is thrown from the task; the binding cancels the call when the signal fires.
using CoreFetchFunction =
    std::function<QCoro::Task<kcore::FetchUrlResponse>(QString url, QString userAgent, HttpCancelToken cancel)>;

// Turns a subscription download or pasted content into the database values of a profile: downloads (through the
// core first, then directly), reads the headers, expands inner subscription links and derives the name, update
// interval, usage and links. Also builds a profile's override of the core options. Made by its provider with
// std::make_shared: running tasks keep it alive.
class ProfileParser : public std::enable_shared_from_this<ProfileParser>, private InfraLogger {
public:
    using OnRetry = std::function<void(const DownloadRetryNotice&)>;
    using CompanionTask = platform::LazyTask<ProfileEntriesCompanion, ProfileFailure>;

    static inline const QString downloadCanceledMessage =
        QStringLiteral("HTTP request for getting profile content canceled by user.");
    static inline const QString innerLinkCanceledMessage =
        QStringLiteral("HTTP request for getting an inner subscription link canceled by user.");
    static constexpr int coreFetchTimeoutMs = 30000;
    static constexpr std::chrono::milliseconds retryDelay{1000};
    static constexpr int expansionWorkers = 4;
    static constexpr int maxInnerLinks = 1000;
    static constexpr qint64 maxInnerLinkBytes = maxMemoryBody;
    // What a subscription download may write.
    static constexpr qint64 maxSubscriptionBytes = maxMemoryBody;
    static constexpr int contentHeaderLines = 10;
    static constexpr std::int64_t maxUpdateIntervalHours = 8760;
    static constexpr std::int64_t defaultKeepTop = 5;

    ProfileParser(std::shared_ptr<AppHttpClient> httpClient, CoreFetchFunction fetchUrl,
                  platform::Clock& clock = platform::Clock::system());

    // ---- entry points (the repository's)

    CompanionTask addRemote(QString url, QString id, QString path, std::optional<HttpCancelToken> cancelToken = {},
                            OnRetry onRetry = {}, std::optional<UserOverride> userOverride = {});
    CompanionTask updateRemote(RemoteProfileEntity profile, QString path,
                               std::optional<HttpCancelToken> cancelToken = {}, OnRetry onRetry = {});
    // content has been written to path by the caller.
    CompanionTask addLocal(QString content, QString id, QString path, std::optional<UserOverride> userOverride = {});
    // path holds the new content; no download, header merge or link expansion.
    platform::Result<ProfileEntriesCompanion, ProfileFailure> offlineUpdate(const ProfileEntity& profile,
                                                                            const QString& path) const;
    // The profile with its name, last update and (remote) interval, usage and links derived.
    platform::Result<ProfileEntity, ProfileFailure> parse(const ProfileEntity& profile, const QString& path) const;
    // A display name for the kind of content ("WireGuard", "VMess", a link's own name, "Unknown").
    static QString protocol(const QString& content);

    // ---- download

    // Both ways, with one retry after 1 s when the problem may pass; the body ends up in path.
    platform::LazyTask<FlatHeaders, ProfileFailure> downloadProfile(QString url, QString path,
                                                                    std::optional<HttpCancelToken> cancelToken = {},
                                                                    OnRetry onRetry = {});
    // One attempt. Throws ProfileFailure (download or cancelByUser) or any other error.
    QCoro::Task<FlatHeaders> downloadOnce(QString url, QString path, HttpCancelToken cancelToken);
    // Name to list of texts: a one-text list becomes that text.
    static FlatHeaders flattenHeaders(const QList<std::pair<QString, QStringList>>& headers);

    // ---- headers and usage

    // The allowed subscription headers of the response and the first lines of the content. Never throws.
    static platform::Result<PopulatedHeaders, ProfileFailure> populateHeaders(const QString& content,
                                                                              const std::optional<FlatHeaders>& remote);
    static nlohmann::ordered_json parseHeadersFromContent(const QString& content);
    // Adds content headers missing from remoteHeaders (in place) and keeps the allowed, non-empty entries.
    static PopulatedHeaders mergeAndValidateHeaders(const nlohmann::ordered_json& contentHeaders,
                                                    nlohmann::ordered_json& remoteHeaders);
    static std::optional<SubscriptionInfo> parseSubscriptionInfo(const QString& text);
    // The name in a content disposition: filename*= (percent-decoded), else filename="…", else an unquoted
    // filename=token; any case. Reads at most maxContentDispositionLength characters, in linear time.
    static QString filenameFromContentDisposition(const QString& text);
    static constexpr qsizetype maxContentDispositionLength = 8 * 1024;
    // The name in a "base64:" title (without the prefix); empty when it does not decode.
    static QString decodeBase64Title(const QString& text);
    static const QStringList& allowedHeaderKeys();

    // ---- link expansion

    static bool isSubscriptionLink(const QString& line);
    // "localhost" and its subdomains, and addresses of this machine or its own networks (isLocalAddress). Only a
    // first check of the text: the address each hop connects to is checked again after lookup.
    static bool isLocalHost(const QString& host);
    // Every inner subscription link replaced by what it serves, four at a time, in line order. Throws the
    // cancel-by-user ProfileFailure when the token is cancelled. Links to local hosts (unless allowed), past the
    // first maxInnerLinks or past maxInnerLinkBytes in all become empty lines, with a warning.
    QCoro::Task<QString> expandLinks(QString text, HttpCancelToken cancelToken, InnerLinkHosts hosts);
    platform::LazyTask<platform::Unit, ProfileFailure>
    expandLinksInFile(QString path, std::optional<HttpCancelToken> cancelToken,
                      InnerLinkHosts hosts = InnerLinkHosts::publicOnly);
    // Which inner links a subscription from url may name.
    static InnerLinkHosts innerLinkHostsOf(const QString& url);

    // ---- profile override of the core options

    static const QStringList& overrideKeys();
    static QString profileOverride(const std::optional<PopulatedHeaders>& headers,
                                   const std::optional<UserOverride>& userOverride);
    static QString profileOverrideHelper(const ProfileEntriesCompanion& companion);
    // A text holding "{" is decoded and must be a JSON object; its members are merged into options in place (objects
    // under the same key recursively, anything else replaced). A text without "{" leaves options unchanged.
    // Throws std::invalid_argument (or a JSON parse error) on an override that is not a JSON object.
    static nlohmann::ordered_json& applyProfileOverride(nlohmann::ordered_json& options, const QString& overrideText);
    static nlohmann::ordered_json& mergeJson(nlohmann::ordered_json& target, const nlohmann::ordered_json& source);
    static std::optional<nlohmann::ordered_json> fragmentTricks(const std::optional<QString>& text);
    static std::optional<std::int64_t> keepTopHeader(const std::optional<QString>& text);
    static std::optional<ChainMode> extraSecurityMode(const std::optional<QString>& text);

    AppHttpClient& httpClient() const { return *httpClient_; }
    platform::Clock& clock() const { return clock_; }

private:
    // parse at `now`; touches nothing but its arguments and the file, so it runs on any thread.
    static platform::Result<ProfileEntity, ProfileFailure> parseAt(const ProfileEntity& profile, const QString& path,
                                                                   const QDateTime& now);
    // parseAt, then the insert values of a new profile or the update values of a stored one.
    static platform::Result<ProfileEntriesCompanion, ProfileFailure>
    companionOf(const ProfileEntity& profile, const QString& path, bool update, const QDateTime& now);
    // companionOf on the thread pool: a local profile without a name is named after its content, read from the file.
    static QCoro::Task<platform::Result<ProfileEntriesCompanion, ProfileFailure>>
    companionOffThread(ProfileEntity profile, QString path, bool update, QDateTime now);
    CompanionTask addOrUpdateRemote(QString url, std::optional<RemoteProfileEntity> stored, QString id, QString path,
                                    std::optional<HttpCancelToken> cancelToken, OnRetry onRetry,
                                    std::optional<UserOverride> userOverride);

    std::shared_ptr<AppHttpClient> httpClient_;
    CoreFetchFunction fetchUrl_;
    platform::Clock& clock_;
};

// The text decoded strictly as Base64 (standard or URL-safe, padded, no white space) and then strictly as UTF-8;
// the input unchanged when either fails. Handing the text over lets its memory go before the decoded text is made.
QString safeDecodeBase64(QString&& text);
QString safeDecodeBase64(const QString& text);
