#pragma once

#include "async/result.h"
#include "core/http_client/http_client_provider.h"
#include "core/logger/logger.h"
#include "features/app_update/model/app_update_state.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>

// The release list of the project's repository. The development switch QUILLMARSH_DEV_UPDATE_FEED puts another
// address in its place (read once a run), so a build can try the whole update flow on a loopback feed: an https
// address, or http on 127.0.0.1, ::1 or localhost. Anything else is ignored with a warning.
namespace release_feed {
inline const QString developerVariable = QStringLiteral("QUILLMARSH_DEV_UPDATE_FEED");
inline const QString defaultUrl = QStringLiteral("https://api.github.com/repos/quillmarsh/quillmarsh/releases");
// The feed address for the variable's text: the text when it is an address this switch allows, else the default.
QString chosen(const QString& setting);

// What a feed's answer offers: nothing usable (no list, an empty one), or a list with its newest release if any.
struct FeedReading {
    bool listed = false;
    std::optional<RemoteVersionEntity> newest;
};
// Reads the release list and picks its newest release (of equal versions the earlier in the list); a long list is
// read on the thread pool. Throws when the answer is no release list.
QCoro::Task<FeedReading> read(QByteArray bytes, bool includePreReleases, qsizetype maxBytes);
} // namespace release_feed

extern const platform::Provider<QString> releaseFeedUrlProvider;

// Finds the newest usable release.
class AppUpdateRepository {
public:
    virtual ~AppUpdateRepository() = default;
    virtual QCoro::Task<platform::Result<RemoteVersionEntity, AppUpdateFailure>> getLatestVersion(bool includePreReleases) = 0;
};

class AppUpdateRepositoryImpl : public AppUpdateRepository, private InfraLogger {
public:
    // The largest release list read; a longer answer fails the check.
    static constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;

    AppUpdateRepositoryImpl(std::shared_ptr<AppHttpClient> client, QString feedUrl);

    QCoro::Task<platform::Result<RemoteVersionEntity, AppUpdateFailure>> getLatestVersion(bool includePreReleases) override;

private:
    QCoro::Task<platform::Result<RemoteVersionEntity, AppUpdateFailure>> fetch(bool includePreReleases);

    std::shared_ptr<AppHttpClient> client_;
    QString feedUrl_;
};

extern const platform::Provider<std::shared_ptr<AppUpdateRepository>> appUpdateRepositoryProvider;
