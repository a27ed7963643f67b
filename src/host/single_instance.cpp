#include "single_instance.h"

#include "link_filter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(singleInstanceLog, "host.links")

namespace host {

namespace {

const QString socketName = QStringLiteral("links");
constexpr std::chrono::milliseconds lockWait{2000};

// Reads the frames of one forwarding connection, with the limits of the wire form.
class ForwardedConnection final : public QObject {
public:
    ForwardedConnection(QLocalSocket* socket, SingleInstance* owner)
        : QObject(socket)
        , socket_(socket)
        , owner_(owner) {
        idle_.setSingleShot(true);
        idle_.setInterval(SingleInstance::idleLimit);
        connect(&idle_, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        idle_.start();
        read();
    }

private:
    void read() {
        idle_.start();
        while (socket_->bytesAvailable() > 0) {
            if (skipping_ > 0) {
                const qint64 skipped = socket_->skip(std::min(skipping_, socket_->bytesAvailable()));
                if (skipped <= 0)
                    return;
                total_ += skipped;
                skipping_ -= skipped;
            } else if (!length_) {
                if (socket_->bytesAvailable() < 4)
                    return;
                char header[4];
                socket_->read(header, 4);
                total_ += 4;
                const quint32 length = qFromBigEndian<quint32>(header);
                if (++frames_ > SingleInstance::maxFramesPerConnection) {
                    qCWarning(singleInstanceLog) << "closed a forwarding connection: more than"
                                                 << SingleInstance::maxFramesPerConnection << "arguments";
                    socket_->abort();
                    return;
                }
                if (length > static_cast<quint32>(maxLinkBytes)) {
                    qCWarning(singleInstanceLog).noquote() << describeRejection(LinkRejection::tooLong, length);
                    skipping_ = length;
                } else {
                    length_ = length;
                }
            } else {
                if (socket_->bytesAvailable() < *length_)
                    return;
                const QByteArray bytes = socket_->read(*length_);
                total_ += *length_;
                length_.reset();
                if (owner_)
                    Q_EMIT owner_->argumentReceived(QString::fromUtf8(bytes));
            }
            if (total_ > SingleInstance::maxBytesPerConnection) {
                qCWarning(singleInstanceLog) << "closed a forwarding connection: more than 4 MiB";
                socket_->abort();
                return;
            }
        }
    }

    QLocalSocket* socket_;
    QPointer<SingleInstance> owner_;
    QTimer idle_;
    std::optional<qint64> length_;
    qint64 skipping_ = 0;
    qint64 total_ = 0;
    int frames_ = 0;
};

// A folder only this user may enter: owned by the user, no symbolic link, no access for group or others.
bool isPrivateDirectory(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString SingleInstance::defaultDirectory() {
    // Qt checks the runtime directory itself (owned by the user, 0700) and makes a private one when it is unset.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    return QDir(runtime).filePath(QStringLiteral("quillmarsh"));
}

SingleInstance::SingleInstance(QString directory, QObject* parent)
    : QObject(parent)
    , directory_(std::move(directory)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

QString SingleInstance::socketPath() const { return QDir(directory_).filePath(socketName); }

bool SingleInstance::ensurePrivateDirectory() const {
    if (directory_.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(directory_);
    // Made with 0700 from the start; an existing one must already be private.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!isPrivateDirectory(directory_)) {
        qCWarning(singleInstanceLog) << "the single-instance folder is not private; running without it";
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    if (!ensurePrivateDirectory())
        return Role::alone;
    // Two launches at once: the lock decides which one listens.
    lock_ = std::make_unique<QLockFile>(QDir(directory_).filePath(QStringLiteral("links.lock")));
    lock_->setStaleLockTime(std::chrono::seconds(10));
    const bool locked = lock_->tryLock(lockWait);
    if (forward(socketPath(), arguments)) {
        lock_.reset();
        return Role::forwarded;
    }
    if (!locked) {
        lock_.reset();
        return Role::alone;
    }
    const bool listening = listen();
    lock_->unlock();
    lock_.reset();
    return listening ? Role::primary : Role::alone;
}

bool SingleInstance::listen() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the socket: what is left of it belongs to a run that ended.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        qCWarning(singleInstanceLog) << "cannot listen for later launches:" << server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    server_ = server;
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection())
        new ForwardedConnection(socket, this);
}

bool SingleInstance::forward(const QString& socketPath, const QStringList& arguments,
                             std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(timeout.count())))
        return false;
    // From here on a running instance answered: this launch is the second one whatever happens to the write.
    for (const QString& argument : arguments) {
        const QByteArray bytes = argument.toUtf8();
        // Too long for the listener: not sent at all.
        if (bytes.size() > maxLinkBytes) {
            qCWarning(singleInstanceLog).noquote() << describeRejection(LinkRejection::tooLong, bytes.size());
            continue;
        }
        char header[4];
        qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), header);
        socket.write(header, 4);
        socket.write(bytes);
    }
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    if (socket.bytesToWrite() > 0)
        qCWarning(singleInstanceLog) << "the running instance did not take the forwarded arguments in time";
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
        socket.waitForDisconnected(static_cast<int>(deadline.remainingTime()));
    return true;
}

} // namespace host
