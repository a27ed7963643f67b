#pragma once

#include "../client/client_fixture.h"
#include "../standin/standin_fixture.h"
#include "fake_clock.h"
#include "fake_vpn_host.h"
#include "core/logger/logger.h"
#include "korvanecore/core_interface/core_interface_macos.h"

#include <QRegularExpression>

#include <QList>
#include <ostream>

inline void PrintTo(const CoreStatus& status, std::ostream* out) {
    *out << status.toString().toStdString();
}

namespace testsupport {

// Runs a task whose waits are on `clock`: whenever the next timer is due in exactly `step`, time moves by `step`.
// Longer timers (the limits under test) stay pending unless `upTo` allows them.
template <typename T>
std::shared_ptr<TaskProbe<T>> driveWithClock(QCoro::Task<T> task, FakeClock& clock, std::chrono::milliseconds step,
                                              int timeoutMs = 30000) {
    auto result = probe(std::move(task));
    while (!result->done) {
        if (!waitUntil([&] { return result->done || clock.nextDueIn() == step; }, timeoutMs))
            break;
        if (!result->done)
            clock.advance(step);
    }
    return result;
}

// The text of what a task threw, or "" when it did not throw.
template <typename T>
std::string thrownText(const std::shared_ptr<TaskProbe<T>>& result) {
    if (!result->exception)
        return {};
    try {
        std::rethrow_exception(result->exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown";
    }
}

// The stop's log lines, with every number written as N.
struct StopLog {
    QStringList lines;
    platform::Subscription subscription = processLogRoot().listen([this](const LogRecord& record) {
        if (record.loggerName.endsWith(u"CoreInterfaceLinux") && record.message.startsWith(u"stop: "))
            lines << QString(record.message).replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("N"));
    });
};

// A minimal configuration the stand-in starts with.
inline QByteArray directConfig() {
    return QByteArrayLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");
}

// The macOS core interface on a fake host and a fake clock, with the stand-in companion as its foreground core.
struct MacCore {
    QTemporaryDir root = makeTempDir();
    AppDirectoriesEntity directories{root.path() + QStringLiteral("/base"), root.path() + QStringLiteral("/tmp"),
                                     root.path() + QStringLiteral("/work")};
    quint16 port = 0; // the companion picks its own and reports it
    FakeClock clock;
    FakeVpnHost host;
    std::unique_ptr<CoreInterfaceMacOS> core;
    QList<CoreStatus> statuses;
    int clientChanges = 0;
    platform::Subscription statusSubscription;
    platform::Subscription changeSubscription;

    MacCore() {
        QDir().mkpath(directories.baseDir);
        QDir().mkpath(directories.tempDir);
        QDir().mkpath(directories.workingDir);
        CoreLocations locations;
        locations.executable = StandinLauncher::corePath();
        locations.library = StandinLauncher::libraryPath();
        core = std::make_unique<CoreInterfaceMacOS>(host.appEnd(), clock, locations, shortLimits(), port);
        statusSubscription = core->managedStatus().listen([this](const CoreStatus& status) { statuses << status; });
        changeSubscription = core->clientChanges().listen([this](const platform::Unit&) { ++clientChanges; });
    }
    ~MacCore() {
        statusSubscription.cancel();
        changeSubscription.cancel();
        if (core) {
            await(core->dispose());
            await(core->shutdown());
        }
    }

    QString setup() { return await(core->setup(directories, false, 1)); }
    // Sets up and waits for the foreground core's first status (its current state), which arrives on its own time.
    QString setupAndHearForeground() {
        const auto before = statuses.size();
        const QString error = setup();
        if (error.isEmpty() && !waitUntil([&] { return statuses.size() > before; }))
            return QStringLiteral("the foreground core sent no status");
        return error;
    }
    QString config(const QByteArray& content = directConfig()) const {
        const QString file = directories.workingDir + QStringLiteral("/config.json");
        writeFile(file, content);
        return file;
    }
    CoreStatus latest() const { return statuses.isEmpty() ? CoreStatus() : statuses.last(); }

    static SingboxConfigOption options(bool tun, bool systemProxy = false) {
        SingboxConfigOption options;
        options.enableTun = tun;
        options.setSystemProxy = systemProxy;
        return options;
    }
};

} // namespace testsupport
