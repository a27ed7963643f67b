#pragma once

#include "standin_client.h"
#include "standin_launcher.h"
#include "temp_dir.h"

#include <hello.grpc.pb.h>
#include <kcore.grpc.pb.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
// identity stored where the client keeps it.
struct CompanionCore {
    QTemporaryDir root = makeTempDir();
    quint16 port = StandinLauncher::freeLoopbackPort();
    StandinLauncher launcher;
    StandinReadiness readiness;

    QString path(const QString& relative) const { return root.path() + u'/' + relative; }

    StandinReadiness launch(const QString& faults = {}, std::chrono::milliseconds wait = 15s) {
        writeFile(path(QStringLiteral("base/grpc/client.crt")), QByteArray::fromStdString(clientIdentity().certificatePem));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("KORVANE_CORE_SECRET"), QStringLiteral("per-run-secret-for-the-tests"));
        environment.insert(QStringLiteral("KORVANE_STANDIN_FAULTS"), faults);
        EXPECT_TRUE(launcher.start(StandinLauncher::corePath(), StandinLauncher::companionArguments(root.path(), port),
                                   environment));
        readiness = launcher.waitForReadiness(wait);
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

inline kcore::StartRequest startRequest(const QString& configPath) {
    kcore::StartRequest request;
    request.set_config_path(configPath.toStdString());
    request.set_config_name("sample");
    return request;
}

} // namespace testsupport
