#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace host {

// One running program per user. The first launch listens on a local socket in a private folder of the user's
// runtime directory ($XDG_RUNTIME_DIR/quillmarsh, 0700, owned by the user), so no other user can reach it; a later
// launch hands its arguments to it and exits.
//
// Wire form, per connection: frames of a 4-byte big-endian length and that many bytes of UTF-8, one argument each.
// The listener drops a frame longer than 64 KiB (skipping its bytes), reads at most 64 frames and 4 MiB per
// connection, and closes a connection idle for 5 s.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The private folder under the user's runtime directory; empty when it cannot be made private.
    static QString defaultDirectory();

    // directory: where the socket and its lock live; made (0700) when missing, refused when it is not a folder of
    // this user that only this user can enter.
    explicit SingleInstance(QString directory, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { primary, forwarded, alone };

    // Forwards arguments to a running instance (forwarded), or else starts listening (primary). When neither works
    // (no private folder, the socket cannot be made) the program runs on its own (alone). Every wait is bounded.
    Role start(const QStringList& arguments);

    QString socketPath() const;

    // The client half alone: sends arguments to the instance listening at socketPath. False when none listens;
    // true once one answered (a write that then fails is logged, never taken for "nobody listens").
    static bool forward(const QString& socketPath, const QStringList& arguments,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    static constexpr int maxFramesPerConnection = 64;
    static constexpr qint64 maxBytesPerConnection = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds idleLimit{5000};

Q_SIGNALS:
    // An argument a later launch forwarded (already within the size limit; not yet checked as a link).
    void argumentReceived(const QString& argument);

private:
    bool ensurePrivateDirectory() const;
    bool listen();
    void accept();

    QString directory_;
    std::unique_ptr<QLockFile> lock_;
    QPointer<QLocalServer> server_;
};

} // namespace host
