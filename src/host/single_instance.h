#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalSocket;
class QLockFile;

namespace host {

class LinkListener;

// One running program per user. The first launch listens on a local socket in a private folder of the user's runtime
// directory ($XDG_RUNTIME_DIR/quillmarsh, 0700, owned by the user), so no other user can reach it; a later launch hands
// its arguments to it and exits.
//
// Wire form, per connection: frames of a 4-byte big-endian length and that many bytes of UTF-8, one argument each. The
// listener drops a frame longer than 64 KiB (skipping its bytes), not valid UTF-8 or ending inside a UTF-8 sequence (a
// leading byte-order mark is taken off, not refused), reads at most 64 frames and 4 MiB per connection, and closes a
// connection idle for 5 s or open for 10 s. At most 16 connections are open at once, far below the descriptor limit: a
// new one closes the oldest, after reading whatever the oldest already holds (a launch writes everything at once, so a
// burst of launches loses nothing); when accepting fails (no descriptor left) the listener pauses and tries again, and
// never gives up its socket. Warnings about connections are rate-limited; a spell of failed accepts is logged once,
// with its error.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The private folder under the user's runtime directory; empty when it cannot be made private.
    static QString defaultDirectory();

    // directory: where the socket and its lock live; made (0700) when missing, refused when it is not a folder of
    // this user that only this user can enter.
    explicit SingleInstance(QString directory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // busy: an instance listens but did not take the connection in time (its queue stayed full); this launch must
    // neither listen in its place nor run beside it.
    enum class Role { primary, forwarded, alone, busy };

    // Forwards arguments to a running instance (forwarded), or else starts listening (primary), but only when
    // nobody listens (no socket, or the connection refused). When neither works (no private folder, the socket
    // cannot be made) the program runs on its own (alone). Every wait is bounded.
    Role start(const QStringList& arguments);

    QString socketPath() const;

    enum class Forwarding { forwarded, nobodyListens, busy };
    // The client half alone: sends arguments to the instance listening at socketPath. nobodyListens only when the
    // socket is missing or the connection is refused; a full queue is waited on until the timeout (busy). Once
    // connected the result is forwarded, and the arguments get writeBudget of their own to be written (a write
    // that then fails is logged, never taken for "nobody listens").
    static Forwarding forward(const QString& socketPath, const QStringList& arguments,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    static constexpr int maxFramesPerConnection = 64;
    static constexpr qint64 maxBytesPerConnection = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds idleLimit{5000};
    static constexpr std::chrono::milliseconds writeBudget{1000};

    struct Limits {
        int maxConnections = 16;
        std::chrono::milliseconds connectionDeadline{10000};
        // Connections the kernel queues before this run accepts them.
        int backlog = 64;
    };
    // Before start(); tests tighten them.
    void setLimits(Limits limits) { limits_ = limits; }

Q_SIGNALS:
    // An argument a later launch forwarded (already within the size limit; not yet checked as a link).
    void argumentReceived(const QString& argument);

private:
    bool ensurePrivateDirectory() const;
    bool listen();
    void accept(int descriptor);

    QString directory_;
    Limits limits_;
    std::unique_ptr<QLockFile> lock_;
    QPointer<LinkListener> listener_;
    // Open connections, oldest first.
    QList<QPointer<QLocalSocket>> connections_;
};

} // namespace host
