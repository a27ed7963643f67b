#pragma once

#include "channel/method_channel.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hosttest {

// A stand-in for the host program (or pkexec, or the install script): a bash script written into a private folder.
inline QString writeScript(const QString& path, const QString& body) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/bash\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

inline QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A service's data folder and control port held by the test user: a secret, a build identifier and a listener.
struct FakeService {
    QTemporaryDir dir;
    QTcpServer listener;

    FakeService(const QByteArray& buildId = "build-7") {
        writeText(dir.filePath(QStringLiteral("control.secret")), QByteArray(44, 's') + "\n");
        writeText(dir.filePath(QStringLiteral("build.id")), buildId + "\n");
        EXPECT_TRUE(listener.listen(QHostAddress::LocalHost));
    }
    QString dataDir() const { return dir.path(); }
    quint16 port() const { return listener.serverPort(); }
};

// One answer of a method call, filled in when it arrives.
struct Answer {
    std::optional<platform::MethodResult> result;
    bool arrived() const { return result.has_value(); }
    platform::EncodableMap map() const {
        const auto* value = result ? std::get_if<platform::EncodableValue>(&*result) : nullptr;
        return value && value->isMap() ? value->toMap() : platform::EncodableMap();
    }
    std::optional<platform::MethodError> error() const {
        const auto* failure = result ? std::get_if<platform::MethodError>(&*result) : nullptr;
        return failure ? std::optional(*failure) : std::nullopt;
    }
    bool notImplemented() const { return result && std::holds_alternative<platform::NotImplemented>(*result); }
};

inline std::shared_ptr<Answer> invoke(const platform::MethodChannel& channel, const QString& method,
                                      platform::EncodableValue arguments = {}) {
    auto answer = std::make_shared<Answer>();
    channel.invokeMethod(method, arguments, [answer](platform::MethodResult result) { answer->result = result; });
    return answer;
}

} // namespace hosttest
