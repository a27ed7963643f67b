#pragma once

#include "../standin/standin_launcher.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

using namespace std::chrono_literals;

// Runs a task to its end within `timeoutMs` and gives its value; a throw or a time-out fails the test.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 30000) {
    auto result = probe(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return result->done; }, timeoutMs));
    if (result->exception) {
        try {
            std::rethrow_exception(result->exception);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the task threw: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "the task threw";
        }
    }
    return result->value.value_or(T{});
}

inline QCoro::Task<bool> completed(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}

inline void await(QCoro::Task<void> task, int timeoutMs = 30000) {
    await(completed(std::move(task)), timeoutMs);
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for the lifetime of the object (the companion inherits the environment).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name) {
        qputenv(name_, value);
    }
    ~ScopedEnvironment() { qunsetenv(name_); }

private:
    const char* name_;
};

// The limits of the launch, short enough for tests.
inline CoreLaunchLimits shortLimits() {
    CoreLaunchLimits limits;
    limits.readiness = 20s;
    limits.stopGrace = 3s;
    limits.afterKill = 5s;
    limits.restartDelay = 20ms;
    limits.hello = 5s;
    return limits;
}

// Keeps what the interface told its hooks.
class RecordingDesktop : public CoreInterfaceDesktop {
public:
    using CoreInterfaceDesktop::CoreInterfaceDesktop;
    void onCoreProcessExited(const QString& message) override { exits << message; }
    void onCoreProcessRestarted() override { ++restarts; }

    QStringList exits;
    int restarts = 0;
};

// The application's folders in a temporary folder, and a desktop core interface. The companion picks its own port
// (0: it reports the one it got); the core library cannot report one, so it is given a port found free.
struct DesktopCore {
    QTemporaryDir root = makeTempDir();
    AppDirectoriesEntity directories{root.path() + QStringLiteral("/base"), root.path() + QStringLiteral("/tmp"),
                                     root.path() + QStringLiteral("/work")};
    quint16 port = 0;
    std::unique_ptr<RecordingDesktop> core;

    explicit DesktopCore(CoreLaunchLimits limits = shortLimits(), bool withExecutable = true)
        : port(withExecutable ? 0 : StandinLauncher::freeLoopbackPort()) {
        QDir().mkpath(directories.baseDir);
        QDir().mkpath(directories.tempDir);
        QDir().mkpath(directories.workingDir);
        CoreLocations locations;
        if (withExecutable)
            locations.executable = StandinLauncher::corePath();
        locations.library = StandinLauncher::libraryPath();
        core = std::make_unique<RecordingDesktop>(platform::Clock::system(), locations, limits, port);
    }
    ~DesktopCore() {
        if (core)
            await(core->shutdown());
    }

    QString setup() { return await(core->setup(directories, false, 1)); }
    QString path(const QString& relative) const { return root.path() + u'/' + relative; }
};

} // namespace testsupport
