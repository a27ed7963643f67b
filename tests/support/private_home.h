#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// An empty home folder of the process's own for as long as the object lives: HOME, the XDG folders and TMPDIR
// point into a private temporary directory, so everything the app finds through the standard folders (with or
// without Qt's test mode) starts out empty and is removed afterwards. Child processes inherit it. The previous
// values come back at destruction. Make it before anything reads those folders, while no other thread runs.
class PrivateHome {
public:
    PrivateHome() {
        const QString root = dir_.path();
        set("HOME", root);
        set("XDG_CONFIG_HOME", root + QStringLiteral("/.config"));
        set("XDG_DATA_HOME", root + QStringLiteral("/.local/share"));
        set("XDG_STATE_HOME", root + QStringLiteral("/.local/state"));
        set("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
        set("TMPDIR", root + QStringLiteral("/tmp"));
        QDir().mkpath(root + QStringLiteral("/tmp"));
        // Qt wants the runtime folder private.
        const QString runtime = root + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set("XDG_RUNTIME_DIR", runtime);
    }
    ~PrivateHome() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    void set(const char* name, const QString& value) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value.toLocal8Bit());
    }

    // Outside the home it replaces: QTemporaryDir reads TMPDIR once, before it is changed.
    QTemporaryDir dir_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace testsupport
