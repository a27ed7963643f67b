/*
 * Builds the core service under test inside a provider container and takes it down again. A test
 * calls makeService once, then sets the service up and drives it. The container's factory moves
 * the prepared interface into the service, while raw pointers to it stay behind for the test.
 * Statuses, toasts and restart signals come back into plain members the test reads. TearDown needs
 * the service to be still alive, because it reaches the interface through those pointers.
 */
#pragma once

#include "core/directories/app_directories.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "fake_clock.h"
#include "fake_vpn_host.h"
#include "korvanecore/core_interface/core_interface_macos.h"
#include "korvanecore/core_restart_signal.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "scripted_core_interface.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

class FixedDirectories : public AppDirectories {
public:
    explicit FixedDirectories(AppDirectoriesEntity directories)
        : directories_(std::move(directories)) {}
    QCoro::Task<AppDirectoriesEntity> build(platform::Ref) override { co_return directories_; }

private:
    AppDirectoriesEntity directories_;
};

// Runs a lazy task to its end and gives its result.
template <typename T, typename F> platform::Result<T, F> run(const platform::LazyTask<T, F>& task) {
    // Calling the task is what starts it, so passing the same task twice does its work twice.
    return await(task(), 60000);
}

// A core service on a real stand-in companion, in a container with the test's folders and preferences, and a fake
// clock for the service's own waits. Its interface is the platform's (behind a fake host offering no VPN) or, for
// the tests that drive the managed status themselves, a scripted one.
class CoreServiceFixture : public ::testing::Test {
protected:
    void TearDown() override {
        // The watch goes first, so that statuses published during the shutdown no longer reach the
        // test's list. A stop parked by holdStop is let go next; otherwise it would still be
        // suspended while the interface is disposed.
        statusWatch.cancel();
        if (scripted)
            scripted->releaseStop();
        if (service)
            await(service->coreInterface().dispose());
        if (core)
            await(core->shutdown());
    }

    void makeService(bool useScripted = false) {
        QDir().mkpath(directories.baseDir);
        QDir().mkpath(directories.tempDir);
        QDir().mkpath(directories.workingDir);
        CoreLocations locations;
        locations.executable = StandinLauncher::corePath();
        locations.library = StandinLauncher::libraryPath();
        const quint16 port = 0; // the companion picks its own and reports it
        if (useScripted) {
            // The interface runs on the system clock and the service gets the fake one, so
            // advancing the fake clock moves the service's timeouts but not the interface's.
            auto made = std::make_unique<ScriptedCoreInterface>(platform::Clock::system(), locations, shortLimits(),
                                                                port);
            // Taken before the move below. Both pointers name the same object, which the service
            // owns later.
            scripted = made.get();
            core = made.get();
            pendingInterface = std::move(made);
        } else {
            auto made = std::make_unique<CoreInterfaceMacOS>(host.appEnd(), platform::Clock::system(), locations,
                                                             shortLimits(), port);
            core = made.get();
            pendingInterface = std::move(made);
        }
        container = std::make_unique<platform::ProviderContainer>(std::vector<platform::Override>{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>())),
            platform::overrideWith(appDirectoriesProvider,
                                   [this] { return std::make_unique<FixedDirectories>(directories); }),
            platform::overrideWith(korvaneCoreServiceProvider,
                                   [this](platform::Ref& ref) {
                                       // The interface can be moved out only once, so this factory
                                       // serves one service for each makeService call.
                                       return std::make_shared<KorvaneCoreService>(ref, std::move(pendingInterface),
                                                                                   clock);
                                   }),
        });
        await(container->future(appDirectoriesProvider)); // loaded, as the start-up steps leave it
        service = container->read(korvaneCoreServiceProvider);
        service->setErrorToast([this](const QString& text) { toasts << text; });
        restartSignal = container->listen(coreRestartSignalProvider, [this](int) { ++restarts; });
    }

    // Records every status the service publishes to one watcher.
    void recordStatuses() {
        // A second call replaces the earlier watch but keeps the statuses already recorded. Before
        // setup the stream fails and ends at once, so a test that reads the list has to call this
        // after setup.
        statusWatch = service->watchStatus().listen([this](const CoreStatus& status) { statuses.push_back(status); });
    }

    QString writeConfig() const {
        // The path is the same on each call and the content is rewritten. The file closes on
        // return, so the text is on disk before the caller passes the path on. Tests select by the
        // tags "fast" and "proxy".
        const QString path = QDir(root.path()).filePath(QStringLiteral("config.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"outbounds":[{"type":"vless","tag":"fast","server":"fast.example","server_port":443,"uuid":"u"},
            {"type":"direct","tag":"direct"},{"type":"selector","tag":"proxy","outbounds":["fast"]}]})");
        return path;
    }

    bool lastStatusIs(const CoreStatus& expected) const { return !statuses.empty() && statuses.back() == expected; }

    QTemporaryDir root = makeTempDir();
    // Initialised from root, which therefore has to be declared before it.
    AppDirectoriesEntity directories{root.path() + QStringLiteral("/base"), root.path() + QStringLiteral("/tmp"),
                                     root.path() + QStringLiteral("/work")};
    // Members are destroyed in reverse order, so the subscriptions, the service and the container
    // go before the clock and the host they were built with.
    FakeClock clock;
    FakeVpnHost host;
    // Owned by the service; kept for the test's hooks.
    CoreInterfaceDesktop* core = nullptr;
    ScriptedCoreInterface* scripted = nullptr;
    std::unique_ptr<platform::ProviderContainer> container;
    std::shared_ptr<KorvaneCoreService> service;
    platform::Subscription restartSignal;
    platform::Subscription statusWatch;
    std::vector<CoreStatus> statuses;
    QStringList toasts;
    int restarts = 0;

private:
    std::unique_ptr<CoreInterface> pendingInterface;
};

} // namespace testsupport
