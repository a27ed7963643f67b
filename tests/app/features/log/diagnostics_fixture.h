/*
 * Gives the log and diagnostics tests a provider container whose outside dependencies are members
 * of the fixture. A test sets up state through the store, ring, clock, core and folder, and the
 * code under test meets the same objects through its providers. The constructor mounts the first
 * container; calling mount again replaces it while the other members keep their state, which is
 * how a restart is played. Asynchronous work goes through run, which waits for the task and hands
 * back its value or its exception.
 */
#pragma once

// A container for the diagnostics tests: preferences in memory, a fake clock, the folders in a temporary
// directory, a log ring of the test's own, the English texts, recorded toasts and a core of the test's choice.

#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/logger/log_ring_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/log/data/diagnostics_core.h"
#include "gen/translations.h"
#include "task_probe.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace diagnostics_test {

using namespace Qt::StringLiterals;

// Keeps the messages in the order they were shown, with their type, and drops the action. The list
// lives on across mounts, so a test clears it before checking a later toast.
class ToastRecorder final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType type) override {
        toasts.append({type, message});
    }
    QList<std::pair<NotificationType, QString>> toasts;
};

class FixedAppInfo : public AppInfo {
public:
    // Shared by all instances, since the container builds its own FixedAppInfo. A changed value
    // takes effect when the info is next built and stays for later tests until it is set back.
    static inline QString version = u"2.1.0"_s;
    QCoro::Task<AppInfoEntity> build(platform::Ref) override {
        AppInfoEntity info;
        info.name = u"Quillmarsh"_s;
        info.version = version;
        info.buildNumber = u"210"_s;
        info.operatingSystem = u"linux"_s;
        info.operatingSystemVersion = u"Debian 12"_s;
        co_return info;
    }
};

// A core given as two clients (the same one for a single-channel core) and a crash signal the test fires.
class TestCore final : public DiagnosticsCore {
public:
    // Null stands for a core that is not set up: the getter then throws instead of returning null,
    // and callers are tested against that.
    std::shared_ptr<CoreClient> fg;
    std::shared_ptr<CoreClient> bg;

    std::shared_ptr<CoreClient> foreground() const override {
        if (!fg)
            throw std::runtime_error("the core is not set up");
        return fg;
    }
    std::shared_ptr<CoreClient> background() const override {
        if (!bg)
            throw std::runtime_error("the core is not set up");
        return bg;
    }
    // Two null clients are equal as well, so fg is checked first: a core that is not set up is not
    // single-channel.
    bool isSingleChannel() const override { return fg && fg == bg; }
    platform::Stream<platform::Unit> coreCrashes() const override {
        // The observer is kept in the core itself, so it can be reached by crash(). The lambda
        // holds a plain pointer to the core, which therefore has to outlive the stream.
        return platform::Stream<platform::Unit>([this](platform::Observer<platform::Unit> observer) {
            listeners.push_back(observer);
            return platform::Subscription();
        });
    }
    // Calls the listeners directly, one after the other, so their handlers have started by the
    // time this returns. Observers without a data handler are skipped.
    void crash() const {
        for (const auto& listener : listeners)
            if (listener.onData)
                listener.onData(platform::unit);
    }
    // Mutable because coreCrashes() is const in the interface but has to register its observers.
    mutable std::vector<platform::Observer<platform::Unit>> listeners;
};

class Fixture : public ::testing::Test {
protected:
    // The member initializers below have run by now, so mount can already use the store, the ring,
    // the clock and the core.
    Fixture() { mount(); }

    // A new run over the same folders and stored preferences (a restart of the client).
    void mount(std::vector<platform::Override> extra = {}) {
        // The old container goes first, so the old run has ended before the new one starts on the
        // same store, ring and clock.
        container.reset();
        std::vector<platform::Override> overrides{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.path(), dir.path(), dir.path()}),
            platform::overrideWith(appInfoProvider, [] { return std::make_unique<FixedAppInfo>(); }),
            platform::overrideWithValue(logRingProvider, &ring),
            platform::overrideWithValue(diagnosticsCoreProvider, std::shared_ptr<DiagnosticsCore>(core)),
            platform::overrideWithValue(appScaffoldMessengerKeyProvider, messengerKey()),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   })};
        // A test's own overrides come after the common ones.
        for (auto& override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<platform::ProviderContainer>(std::move(overrides), clock);
        // Translations and directories load asynchronously. Waiting for both here lets tests read
        // them at once; workingDir() relies on the value being present.
        EXPECT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).hasValue(); }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return container->read(appDirectoriesProvider).hasValue(); }));
    }

    // Each mount gets a new key, attached to the same recorder, so toasts from before and after a
    // restart end up in one list.
    std::shared_ptr<AppScaffoldMessengerKey> messengerKey() {
        auto key = std::make_shared<AppScaffoldMessengerKey>();
        key->attach(&messenger);
        return key;
    }

    // Runs a coroutine to its end from plain test code. The task moves into the probe, which keeps
    // its result or its exception until the wait is over.
    template <typename T> T run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        // Rethrown in the test's own context, so a failing task fails the test instead of being
        // lost.
        if (probe->exception)
            std::rethrow_exception(probe->exception);
        // A task of void has no value to return, so this branch is dropped at compile time for it.
        if constexpr (!std::is_void_v<T>)
            return *probe->value;
    }

    QString workingDir() const { return container->read(appDirectoriesProvider).valueOrNull()->workingDir; }
    // Takes a path relative to the working folder, creates missing parent folders and replaces
    // what the file held before.
    void writeFile(const QString& relative, const QByteArray& bytes) const {
        const QString path = QDir(workingDir()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // This leaves writeFile but not the test that called it; the failure is still recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Puts the record straight into the ring, past the loggers and their level checks. The numbers
    // begin at 1 and go on across mounts, so they stay unique within a test.
    void log(const LoggingLevel& level, const QString& logger, const QString& message) {
        LogRecord record{level, message, logger, LogRoot::systemTime(), ++sequence, std::nullopt, std::nullopt};
        ring.add(std::move(record));
    }

    // Declared first and so destroyed last: the folder is removed after the container that works
    // in it.
    QTemporaryDir dir;
    // Time stands still at noon UTC on 2 March 2026 until a test advances it, so polling happens
    // when the test says so.
    testsupport::FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC)};
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    LogRing ring;
    qint64 sequence = 0;
    std::shared_ptr<TestCore> core = std::make_shared<TestCore>();
    ToastRecorder messenger;
    // Declared last and so destroyed first, because its overrides hold plain pointers to the ring,
    // the clock and the messenger above.
    std::unique_ptr<platform::ProviderContainer> container;
};

} // namespace diagnostics_test
