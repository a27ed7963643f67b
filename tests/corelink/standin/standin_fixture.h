#pragma once

#include "standin_client.h"
#include "standin_launcher.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <admin_bg_service.grpc.pb.h>
#include <gtest/gtest.h>
#include <hello.grpc.pb.h>
#include <kcore.grpc.pb.h>
#include <nlohmann/json.hpp>

namespace testsupport {

using namespace std::chrono_literals;
using Kind = StandinReadiness::Kind;

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two proxies and the usual plumbing outbounds; "broken" sits in the reserved .invalid domain and fails its tests.
inline QByteArray sampleConfig() {
    return QByteArrayLiteral(R"({"outbounds":[
        {"type":"vless","tag":"fast","server":"fast.example","server_port":443,"uuid":"u"},
        {"type":"trojan","tag":"broken","server":"down.invalid","server_port":443,"password":"p"},
        {"type":"direct","tag":"direct"},
        {"type":"selector","tag":"proxy","outbounds":["fast","broken"]}]})");
}

// A companion core in its own temporary folders, started the way the client starts it, with the first client
// identity stored where the client keeps it. It listens on `listenPort`, by default 0: a port of its own choosing,
// reported in its readiness line and kept in `port`.
struct CompanionCore {
    QTemporaryDir root = makeTempDir();
    quint16 listenPort = 0;
    quint16 port = 0;
    StandinLauncher launcher;
    StandinReadiness readiness;

    QString path(const QString& relative) const { return root.path() + u'/' + relative; }

    // `extra` is added to the environment of the core.
    StandinReadiness launch(const QString& faults = {}, std::chrono::milliseconds wait = 15s,
                            const QProcessEnvironment& extra = {}) {
        writeFile(path(QStringLiteral("base/grpc/client.crt")),
                  QByteArray::fromStdString(clientIdentity().certificatePem));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("KORVANE_CORE_SECRET"), QStringLiteral("per-run-secret-for-the-tests"));
        environment.insert(QStringLiteral("KORVANE_STANDIN_FAULTS"), faults);
        environment.insert(extra);
        EXPECT_TRUE(launcher.start(StandinLauncher::corePath(),
                                   StandinLauncher::companionArguments(root.path(), listenPort), environment));
        readiness = launcher.waitForReadiness(wait);
        port = readiness.port != 0 ? readiness.port : listenPort;
        return readiness;
    }

    std::shared_ptr<grpc::Channel> channel(int identity = 0) const {
        return mutualTlsChannel(port, readiness.certificatePem.toStdString(), clientIdentity(identity));
    }
    std::unique_ptr<kcore::Core::Stub> core() const { return kcore::Core::NewStub(channel()); }

    QString writeConfig(const QByteArray& content = sampleConfig()) const {
        const auto file = path(QStringLiteral("config.json"));
        writeFile(file, content);
        return file;
    }
};

// A background service on its own port (picked by itself: 0 until it is ready) and data folder, found by the
// tunnel commands through the environment.
struct BackgroundService {
    QTemporaryDir root = makeTempDir();
    quint16 port = 0;
    StandinLauncher launcher;

    ~BackgroundService() { launcher.stop(200ms); } // it does not watch its standard input; SIGTERM ends it

    QString dataDir() const { return root.path() + QStringLiteral("/data"); }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("KORVANE_SERVICE_LISTEN"), QStringLiteral("127.0.0.1:%1").arg(port));
        environment.insert(QStringLiteral("KORVANE_SERVICE_DATA_DIR"), dataDir());
        return environment;
    }
    // `extra` is added to the environment of the service.
    StandinReadiness launch(const QProcessEnvironment& extra = {}) {
        auto all = environment();
        all.insert(extra);
        EXPECT_TRUE(launcher.start(StandinLauncher::corePath(), {QStringLiteral("admin_bgservice")}, all));
        const auto readiness = launcher.waitForReadiness();
        if (readiness.port != 0)
            port = readiness.port;
        return readiness;
    }
    std::string secret() const {
        return readFile(dataDir() + QStringLiteral("/control.secret")).trimmed().toStdString();
    }

    // "started" or "stopped", as the service reports its engine.
    std::string engineStatus() const {
        auto admin = adminbgservice::KorvaneAdminBG::NewStub(plaintextChannel(port));
        grpc::ClientContext context;
        withDeadline(context);
        context.AddMetadata("x-korvane-secret", secret());
        adminbgservice::AdminBgResponse response;
        const auto status = admin->Status(&context, kcommon::Empty(), &response);
        return status.ok() ? response.message() : "error: " + status.error_message();
    }

    // Runs "korvane-core tunnel ..." against this service; the exit code and the standard error.
    std::pair<int, QByteArray> tunnel(const QStringList& words) const {
        QProcess command;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(this->environment());
        command.setProcessEnvironment(environment);
        command.start(StandinLauncher::corePath(), QStringList{QStringLiteral("tunnel")} + words);
        if (!command.waitForFinished(20000)) {
            command.kill();
            command.waitForFinished(5000);
            return {-1, "timed out"};
        }
        return {command.exitCode(), command.readAllStandardError()};
    }

    QString writeRequest(const QByteArray& json) const {
        const QString file = root.path() + QStringLiteral("/korvane-tunnel-request.json");
        writeFile(file, json);
        return file;
    }
};

// The request file the host writes for "tunnel connect".
inline QByteArray tunnelRequest(const QByteArray& configContent) {
    nlohmann::json request{{"configContent", configContent.toStdString()},
                           {"configName", "Work"},
                           {"settingsJSON", "{}"},
                           {"resources", {{"geo.db", "AAEC"}}},
                           {"disableMemoryLimit", false},
                           {"ownerPid", 4242}};
    return QByteArray::fromStdString(request.dump());
}

inline kcore::StartRequest startRequest(const QString& configPath) {
    kcore::StartRequest request;
    request.set_config_path(configPath.toStdString());
    request.set_config_name("sample");
    return request;
}

} // namespace testsupport
