#pragma once

#include "async/behavior_subject.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_proxies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <coroutine>
#include <deque>
#include <map>

namespace keeptoptest {

// Stored profiles in memory; a save can be held back until the test lets it through.
class MemoryProfiles final : public ProfileRepository {
public:
    // Tests read and fill the rows directly. saves lists the ids of the overrides that were saved,
    // in order, without those that failed.
    std::map<QString, ProfileEntity> rows;
    std::vector<QString> saves;
    bool failSaves = false;
    bool holdSaves = false;

    // The Task is a closure that makes its coroutine when called. The coroutine reads the captures
    // from the closure and not from its own frame, so the closure has to live until the coroutine
    // is done.
    Task<std::optional<ProfileEntity>> getById(QString id) override {
        return [this, id]() -> QCoro::Task<platform::Result<std::optional<ProfileEntity>, ProfileFailure>> {
            const auto it = rows.find(id);
            if (it == rows.end())
                co_return std::optional<ProfileEntity>();
            co_return std::optional<ProfileEntity>(it->second);
        };
    }
    Task<Unit> setUserOverride(QString id, UserOverride value) override {
        return [this, id, value]() -> QCoro::Task<platform::Result<Unit, ProfileFailure>> {
            // Each held save parks in its own Gate. The flag is read when the save starts, so
            // clearing it later does not free those already waiting; they need releaseOne().
            if (holdSaves)
                co_await Gate{this};
            // This is checked after the gate, so a test can decide while a save is held whether it
            // will fail.
            if (failSaves)
                co_return std::unexpected(ProfileFailure::unexpected());
            // The save is recorded before the row is looked up: an unknown id counts as a save and
            // succeeds but changes no row.
            saves.push_back(id);
            auto it = rows.find(id);
            if (it != rows.end())
                it->second = it->second.copyWith({.userOverride = Value<std::optional<UserOverride>>(std::in_place, value)});
            co_return platform::unit;
        };
    }
    // Lets the oldest held save go on.
    void releaseOne() {
        // At least one save must be held, as front() on an empty deque is undefined. The handle
        // leaves the queue before it is resumed, because the resumed code may start another save
        // and queue that one.
        auto next = held_.front();
        held_.pop_front();
        next.resume();
    }
    std::size_t heldCount() const { return held_.size(); }

    // The methods from here on throw at the call itself instead of returning a failure, so a test
    // that strays into them breaks visibly.
    Task<Unit> init() override { throw std::logic_error("not used"); }
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override { throw std::logic_error("not used"); }
    Task<Unit> upsertRemote(QString, UpsertRemoteOptions) override { throw std::logic_error("not used"); }
    Task<Unit> validateConfig(QString, QString, QString) override { throw std::logic_error("not used"); }
    Task<QString> addLocal(QString, std::optional<UserOverride>) override { throw std::logic_error("not used"); }
    Task<Unit> offlineUpdate(ProfileEntity, QString) override { throw std::logic_error("not used"); }
    Task<QString> getRawConfig(QString) override { throw std::logic_error("not used"); }
    Task<QString> generateConfig(QString) override { throw std::logic_error("not used"); }
    Task<Unit> setAsActive(QString) override { throw std::logic_error("not used"); }
    Task<Unit> setPinned(QString, bool) override { throw std::logic_error("not used"); }
    Task<Unit> deleteById(QString, bool) override { throw std::logic_error("not used"); }

private:
    // Awaiting a Gate always suspends, and nothing but releaseOne() resumes it. The owner must
    // outlive the waiting coroutine.
    struct Gate {
        MemoryProfiles* owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { owner->held_.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    // The handles do not own their coroutines: destroying the queue neither resumes nor frees a
    // save that is still held.
    std::deque<std::coroutine_handle<>> held_;
};

class RecordingConnection final : public ConnectionNotifier {
public:
    // The connection starts as disconnected, and neither method below changes that state; they
    // record the request.
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return Disconnected{}; }
    QCoro::Task<void> reconnect(std::optional<ProfileEntity> profile) override {
        reconnects.push_back(profile);
        co_return;
    }
    QCoro::Task<void> toggleConnection() override {
        ++toggles;
        co_return;
    }
    std::vector<std::optional<ProfileEntity>> reconnects;
    int toggles = 0;
};

// Answers the keep-top and keep-tags dialogs as the test says.
class ScriptedDialogs final : public DialogNotifier {
public:
    // The arguments are stored first and the prepared answer is returned at once, without any
    // window. An answer left empty acts as a dismissed dialog.
    QCoro::Task<std::optional<KeepTopAnswer>> showKeepTop(std::vector<RegionCount> countries, int count,
                                                          QStringList selected, std::int64_t keep, bool quick) override {
        keepTopAsked.push_back({std::move(countries), count, std::move(selected), keep, quick});
        co_return keepTopAnswer;
    }
    QCoro::Task<std::optional<QStringList>> showKeepTags(ProfileEntity, std::vector<ProxyEntry> entries) override {
        keepTagsAsked.push_back(std::move(entries));
        co_return keepTagsAnswer;
    }
    std::vector<KeepTopDialogArgs> keepTopAsked;
    std::optional<KeepTopAnswer> keepTopAnswer;
    std::vector<std::vector<ProxyEntry>> keepTagsAsked;
    std::optional<QStringList> keepTagsAnswer;
};

// Records the tests keep top asks for; speed-test targets as the test says.
class RecordingActions final : public KeepTopProxyActions {
public:
    // The request is recorded even when failing makes it report false, so a test can count
    // attempts that did not succeed.
    QCoro::Task<bool> urlTestProxies(QStringList tags) override {
        pinged.push_back(tags);
        co_return !failing;
    }
    QCoro::Task<void> speedTest(QString tag) override {
        speedTested.append(tag);
        co_return;
    }
    QCoro::Task<std::optional<SpeedTestTarget>> pickSpeedTestTarget(int, int) override { co_return target; }
    std::vector<QStringList> pinged;
    QStringList speedTested;
    std::optional<SpeedTestTarget> target = SpeedTestTarget::shown;
    bool failing = false;
};

// The id serves as the name too, which keeps comparisons short. An empty userOverride means a
// profile without settings of its own, not one with empty settings.
inline ProfileEntity profileWith(const QString& id, std::optional<UserOverride> userOverride,
                                 std::optional<PopulatedHeaders> headers = std::nullopt) {
    RemoteProfileEntity remote;
    remote.id = id;
    remote.name = id;
    remote.url = QStringLiteral("http://127.0.0.1:9/") + id;
    remote.userOverride = std::move(userOverride);
    remote.populatedHeaders = std::move(headers);
    return remote;
}

// The notifier in a container with the profiles in memory, a recording connection, scripted dialogs, preferences
// in memory and configuration files in a temporary folder.
struct KeepTopFixture {
    // Without an activeId no profile is active. The active profile goes into the stream but not
    // into the stored rows, so a test that loads or saves it calls store() first.
    explicit KeepTopFixture(std::optional<QString> activeId = QStringLiteral("p1"),
                            std::optional<kcore::OutboundGroup> initialGroup = std::nullopt, bool withRealDialogs = false)
        : realDialogs(withRealDialogs) {
        QDir(dir.path()).mkpath(QStringLiteral("configs"));
        if (initialGroup)
            group = std::make_shared<const kcore::OutboundGroup>(*initialGroup);
        std::optional<ProfileEntity> active;
        if (activeId)
            active = profileWith(*activeId, std::nullopt);
        // The value is added before the container exists; the subject holds it for whoever listens
        // later, so the first read already has an active profile.
        activeProfiles.add(active);
        // The overrides capture this and the addresses of members, so the fixture must not be
        // copied or moved.
        container = std::make_unique<platform::ProviderContainer>(std::vector<platform::Override>{
            platform::overrideWith(dialogNotifierProvider, [this]() -> std::unique_ptr<DialogNotifier> {
                if (realDialogs)
                    return std::make_unique<DialogNotifier>();
                return std::make_unique<ScriptedDialogs>();
            }),
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(prefs)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(profileRepositoryProvider,
                                        platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(profiles)),
            platform::overrideWith(activeProfileProvider, [this](platform::Ref&) { return activeProfiles.stream(); }),
            platform::overrideWithValue(profilePathResolverProvider, ProfilePathResolver(dir.path())),
            platform::overrideWith(keepTopGroupProvider, [this](platform::Ref&) { return group; }),
            platform::overrideWith(keepTopProxyActionsProvider, [] { return std::make_unique<RecordingActions>(); }),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
            platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<RecordingConnection>(); }),
        }, clock);
    }

    KeepTopNotifier& notifier() { return container->notifier(keepTopNotifierProvider); }
    RecordingConnection& connection() {
        container->read(connectionNotifierProvider);
        return static_cast<RecordingConnection&>(container->notifier(connectionNotifierProvider));
    }
    RecordingActions& actions() { return static_cast<RecordingActions&>(container->notifier(keepTopProxyActionsProvider)); }
    // The cast holds for the scripted dialogs only. A fixture made with withRealDialogs has a
    // plain DialogNotifier here and must take it from the container.
    ScriptedDialogs& dialogs() { return static_cast<ScriptedDialogs&>(container->notifier(dialogNotifierProvider)); }

    void store(const ProfileEntity& profile) { profiles->rows.insert_or_assign(profile.id(), profile); }
    // A profile that was never stored makes at() throw, while a stored one without settings gives
    // an empty UserOverride.
    UserOverride stored(const QString& id = QStringLiteral("p1")) {
        return profiles->rows.at(id).userOverride().value_or(UserOverride{});
    }
    // The file goes where the path resolver looks for it, in the folder the constructor made. A
    // failed ASSERT leaves just this function, and the calling test goes on.
    void writeConfig(const QString& id, const QByteArray& text) {
        QFile file(ProfilePathResolver(dir.path()).file(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    bool realDialogs = false;
    QTemporaryDir dir;
    testsupport::FakeClock clock;
    // Null means no group is reported, which the keep-tags dialog takes as not connected.
    KeepTopGroup group;
    platform::BehaviorSubject<std::optional<ProfileEntity>> activeProfiles;
    // The core reports a new group.
    void setGroup(const kcore::OutboundGroup& next) {
        group = std::make_shared<const kcore::OutboundGroup>(next);
        // The override hands out the member as it was when the provider was built, so without this
        // the listeners would keep the old group.
        container->invalidate(keepTopGroupProvider);
    }
    // Preferences whose writes can be refused.
    class Prefs final : public MemoryKeyValueStore {
    public:
        bool refuse = false;

    protected:
        // A write is reported as failed while refuse is set.
        bool persist() override { return !refuse; }
    };
    std::shared_ptr<Prefs> prefs = std::make_shared<Prefs>();
    std::shared_ptr<MemoryProfiles> profiles = std::make_shared<MemoryProfiles>();
    // Declared last and so destroyed first, while the clock, the profiles and the other members
    // its providers point to are still alive.
    std::unique_ptr<platform::ProviderContainer> container;
};

} // namespace keeptoptest
