#pragma once

#include "async/lazy_task.h"
#include "async/result.h"
#include "async/stream.h"
#include "core/http_client/http_cancel_token.h"
#include "core/logger/logger.h"
#include "features/profile/data/profile_core.h"
#include "features/profile/data/profile_data_source.h"
#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/model/profile_list_change.h"
#include "features/profile/model/profile_sort_enum.h"
#include "features/profile/model/user_override.h"
#include "features/settings/data/config_option_repository.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The named arguments of upsertRemote.
struct UpsertRemoteOptions {
    bool activate = false;
    std::optional<HttpCancelToken> cancelToken;
    ProfileParser::OnRetry onRetry;
    std::optional<UserOverride> userOverride;
    // The whole add or update ends by then, however slowly its servers answer: a timeout download failure.
    std::chrono::milliseconds deadline = std::chrono::minutes(5);
};

// One delivery of watchAllUpdates: the list (or the failure) and what changed since the list delivered before it
// on the same listening, worked out on the database's worker.
template <typename List>
struct ProfileListUpdate {
    List list;
    ProfileListChange change;

    // Equal lists are one state: an unchanged list is not delivered again, whatever the change says.
    bool operator==(const ProfileListUpdate& other) const { return list == other.list; }
};

// The one entry for operations on stored profiles. Every operation but watchAll is a lazily run task: nothing
// happens until it is run, and running it yields a ProfileFailure or the value; it never throws.
class ProfileRepository {
public:
    template <typename T> using Task = platform::LazyTask<T, ProfileFailure>;
    using Unit = platform::Unit;
    using ProfileList = platform::Result<std::vector<ProfileEntity>, ProfileFailure>;

    virtual ~ProfileRepository() = default;

    virtual Task<Unit> init() = 0;
    virtual platform::Stream<ProfileList> watchAll(ProfilesSort sort = ProfilesSort::lastUpdate,
                                                   SortMode sortMode = SortMode::ascending) = 0;
    using Update = ProfileListUpdate<ProfileList>;
    // watchAll with what changed since the previous list, so a list model can update single rows. By default each
    // list comes as a reset.
    virtual platform::Stream<Update> watchAllUpdates(ProfilesSort sort = ProfilesSort::lastUpdate,
                                                     SortMode sortMode = SortMode::ascending);
    virtual Task<std::optional<ProfileEntity>> getById(QString id) = 0;
    virtual Task<Unit> upsertRemote(QString url, UpsertRemoteOptions options = {}) = 0;
    virtual Task<Unit> validateConfig(QString path, QString tempPath, QString overrideJson) = 0;
    virtual Task<QString> addLocal(QString content, std::optional<UserOverride> userOverride = {}) = 0;
    virtual Task<Unit> offlineUpdate(ProfileEntity profile, QString content) = 0;
    // Stores the profile's user override and what follows from it (name, update interval) and leaves its content
    // as it is. By default the override column alone.
    virtual Task<Unit> updateOverride(ProfileEntity profile);
    virtual Task<QString> getRawConfig(QString id) = 0;
    virtual Task<QString> generateConfig(QString id) = 0;
    virtual Task<Unit> setUserOverride(QString id, UserOverride userOverride) = 0;
    virtual Task<Unit> setAsActive(QString id) = 0;
    virtual Task<Unit> setPinned(QString id, bool pinned) = 0;
    virtual Task<Unit> deleteById(QString id, bool isActive) = 0;
};

// Keeps each profile's row and file in step. Content waits in the profile's temporary file until the core has
// validated it, and only then is the row written; the temporary file is gone when an operation ends.
//
// Validating sends the validated profile's options to the core, which takes them at once. So that a running
// connection never keeps another profile's override, the active profile's options go back to the core afterwards
// whenever a connection runs (connectionRunning).
class ProfileRepositoryImpl final : public ProfileRepository,
                                    public std::enable_shared_from_this<ProfileRepositoryImpl>,
                                    private InfraLogger {
public:
    ProfileRepositoryImpl(std::shared_ptr<ProfileDataSource> profileDataSource, ProfilePathResolver profilePathResolver,
                          std::shared_ptr<ProfileCore> core,
                          std::shared_ptr<ConfigOptionRepository> configOptionRepository,
                          std::shared_ptr<ProfileParser> profileParser, std::function<bool()> connectionRunning = {});

    Task<Unit> init() override;
    platform::Stream<ProfileList> watchAll(ProfilesSort sort = ProfilesSort::lastUpdate,
                                           SortMode sortMode = SortMode::ascending) override;
    platform::Stream<Update> watchAllUpdates(ProfilesSort sort = ProfilesSort::lastUpdate,
                                             SortMode sortMode = SortMode::ascending) override;
    Task<std::optional<ProfileEntity>> getById(QString id) override;
    Task<Unit> upsertRemote(QString url, UpsertRemoteOptions options = {}) override;
    Task<Unit> validateConfig(QString path, QString tempPath, QString overrideJson) override;
    Task<QString> addLocal(QString content, std::optional<UserOverride> userOverride = {}) override;
    Task<Unit> offlineUpdate(ProfileEntity profile, QString content) override;
    Task<Unit> updateOverride(ProfileEntity profile) override;
    Task<QString> getRawConfig(QString id) override;
    Task<QString> generateConfig(QString id) override;
    Task<Unit> setUserOverride(QString id, UserOverride userOverride) override;
    Task<Unit> setAsActive(QString id) override;
    Task<Unit> setPinned(QString id, bool pinned) override;
    Task<Unit> deleteById(QString id, bool isActive) override;

private:
    template <typename T> using Outcome = platform::Result<T, ProfileFailure>;

    QCoro::Task<Outcome<Unit>> runUpsertRemote(QString url, UpsertRemoteOptions options);
    QCoro::Task<Outcome<Unit>> upsertSteps(QString url, UpsertRemoteOptions options, std::optional<ProfileEntity> found,
                                           QString id);
    QCoro::Task<Outcome<Unit>> runValidateConfig(QString path, QString tempPath, QString overrideJson);
    QCoro::Task<Outcome<Unit>> validateSteps(QString path, QString tempPath, QString overrideJson);
    // Puts the active profile's options back into a running core; a failure is logged.
    QCoro::Task<void> restoreActiveOptions(QString validatedPath);
    QCoro::Task<Outcome<QString>> runAddLocal(QString content, std::optional<UserOverride> userOverride);
    QCoro::Task<Outcome<Unit>> runOfflineUpdate(ProfileEntity profile, QString content);
    QCoro::Task<Outcome<Unit>> runUpdateOverride(ProfileEntity profile);
    // The stored profile of that id, or notFound when there is none or it is of another kind.
    QCoro::Task<Outcome<ProfileEntity>> storedLike(ProfileEntity profile);
    QCoro::Task<Outcome<Unit>> offlineUpdateSteps(ProfileEntity stored, ProfileEntity given, QString content,
                                                  QString tempPath);
    // One column of the row with that id.
    Task<Unit> editColumn(QString id, ProfileEntriesCompanion values);
    // A core call yields its text or value; a call that throws is caught as ProfileFailure::unexpected.
    template <typename T>
    static QCoro::Task<platform::Result<T, QString>> callCore(platform::LazyTask<T, QString> call,
                                                              std::optional<platform::Error>& thrown);

    std::shared_ptr<ProfileDataSource> profileDataSource_;
    ProfilePathResolver profilePathResolver_;
    std::shared_ptr<ProfileCore> core_;
    std::shared_ptr<ConfigOptionRepository> configOptionRepository_;
    std::shared_ptr<ProfileParser> profileParser_;
    std::function<bool()> connectionRunning_;
};

// Built from its five parts (a new value of any of them builds a new repository) after its init has run; a failed
// init is the provider's error.
QCoro::Task<std::shared_ptr<ProfileRepository>> buildProfileRepository(platform::Ref ref);

extern const platform::FutureProvider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider;
