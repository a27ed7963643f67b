#include "single_instance.h"

#include "link_filter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(singleInstanceLog, "host.links")

namespace host {

// The listening socket, accepted by hand: QLocalServer closes itself and deletes its socket file when an accept
// fails (as it does when the process is out of descriptors), leaving the run without a listener while a later
// launch either believes it forwarded or becomes a second instance. This one pauses instead and tries again.
class LinkListener final : public QObject {
public:
    LinkListener(std::function<void(int)> onAccepted, QObject* parent)
        : QObject(parent)
        , onAccepted_(std::move(onAccepted)) {
        retry_.setSingleShot(true);
        retry_.setInterval(std::chrono::milliseconds(250));
        connect(&retry_, &QTimer::timeout, this, [this] {
            if (notifier_)
                notifier_->setEnabled(true);
            acceptAll();
        });
    }

    ~LinkListener() override {
        if (descriptor_ < 0)
            return;
        ::close(descriptor_);
        // Only the file this run made: another run may have replaced it meanwhile.
        struct stat info {};
        if (::lstat(path_.constData(), &info) == 0 && info.st_ino == inode_)
            ::unlink(path_.constData());
    }

    bool listen(const QString& path, int backlog) {
        path_ = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
            qCWarning(singleInstanceLog) << "cannot listen for later launches: the socket path is too long";
            return false;
        }
        std::memcpy(address.sun_path, path_.constData(), static_cast<std::size_t>(path_.size()));
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0) {
            qCWarning(singleInstanceLog) << "cannot listen for later launches:" << std::strerror(errno);
            return false;
        }
        // Nobody answered on the socket: what is left of it belongs to a run that ended.
        ::unlink(path_.constData());
        struct stat info {};
        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::chmod(path_.constData(), 0600) != 0 || ::listen(descriptor, backlog) != 0 ||
            ::lstat(path_.constData(), &info) != 0) {
            qCWarning(singleInstanceLog) << "cannot listen for later launches:" << std::strerror(errno);
            ::close(descriptor);
            return false;
        }
        descriptor_ = descriptor;
        inode_ = info.st_ino;
        notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptAll(); });
        return true;
    }

private:
    void acceptAll() {
        for (;;) {
            const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection >= 0) {
                noteRecovery();
                onAccepted_(connection);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            const int error = errno; // before anything else can change it
            if (error == EAGAIN || error == EWOULDBLOCK) {
                noteRecovery();
                return;
            }
            // Out of descriptors or memory: the waiting launches stay queued in the socket until there is room. The
            // first failure of a spell is logged, the rest are counted and told when accepting works again.
            if (failedAccepts_++ == 0)
                qCWarning(singleInstanceLog).noquote()
                    << "cannot accept a later launch now, trying again every 250 ms:" << std::strerror(error);
            notifier_->setEnabled(false);
            retry_.start();
            return;
        }
    }

    void noteRecovery() {
        if (failedAccepts_ == 0)
            return;
        qCWarning(singleInstanceLog) << "accepting later launches again after" << failedAccepts_ << "failed attempts";
        failedAccepts_ = 0;
    }

    std::function<void(int)> onAccepted_;
    QByteArray path_;
    int descriptor_ = -1;
    ino_t inode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    int failedAccepts_ = 0;
};

namespace {

const QString socketName = QStringLiteral("links");

// A flood of connections must not flood the log: at most a few warnings every ten seconds, then a count of the
// ones left out.
bool mayWarn() {
    static QElapsedTimer window;
    static int given = 0;
    static int withheld = 0;
    constexpr int perWindow = 5;
    if (!window.isValid() || window.hasExpired(10000)) {
        if (withheld > 0)
            qCWarning(singleInstanceLog) << withheld << "more warnings about forwarding connections were not logged";
        window.start();
        given = 0;
        withheld = 0;
    }
    if (given < perWindow) {
        ++given;
        return true;
    }
    ++withheld;
    return false;
}
constexpr std::chrono::milliseconds lockWait{2000};

// Reads the frames of one forwarding connection, with the limits of the wire form.
class ForwardedConnection final : public QObject {
public:
    ForwardedConnection(QLocalSocket* socket, SingleInstance* owner, std::chrono::milliseconds deadline)
        : QObject(socket)
        , socket_(socket)
        , owner_(owner) {
        idle_.setSingleShot(true);
        idle_.setInterval(SingleInstance::idleLimit);
        connect(&idle_, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // A launch sends everything at once: a connection that trickles is cut however it paces its bytes.
        deadline_.setSingleShot(true);
        deadline_.setInterval(deadline);
        connect(&deadline_, &QTimer::timeout, socket, [socket] {
            if (mayWarn())
                qCWarning(singleInstanceLog) << "closed a forwarding connection: open too long";
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        idle_.start();
        deadline_.start();
        read();
    }

private:
    void read() {
        idle_.start();
        for (;;) {
            if (socket_->state() != QLocalSocket::ConnectedState && socket_->bytesAvailable() == 0)
                return;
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
                    if (mayWarn())
                        qCWarning(singleInstanceLog) << "closed a forwarding connection: more than"
                                                 << SingleInstance::maxFramesPerConnection << "arguments";
                    socket_->abort();
                    return;
                }
                if (length > static_cast<quint32>(maxLinkBytes)) {
                    if (mayWarn())
                        qCWarning(singleInstanceLog).noquote() << describeRejection(LinkRejection::tooLong, length);
                    skipping_ = length;
                } else {
                    length_ = length;
                }
            } else {
                // A zero-length frame is complete at once: an empty argument is passed on like any other.
                if (socket_->bytesAvailable() < *length_)
                    return;
                const QByteArray bytes = socket_->read(*length_);
                total_ += *length_;
                length_.reset();
                deliver(bytes);
            }
            if (total_ > SingleInstance::maxBytesPerConnection) {
                if (mayWarn())
                    qCWarning(singleInstanceLog) << "closed a forwarding connection: more than 4 MiB";
                socket_->abort();
                return;
            }
        }
    }

    void deliver(QByteArray bytes) {
        // A leading byte-order mark is UTF-8 too (some launchers write one); it is no part of the argument.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // Stateless: a sequence cut at the end is an error, not something kept for a next call that never comes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString argument = decoder(bytes);
        // The round trip refuses what the decoder mends silently (overlong forms, surrogates, a second mark).
        if (decoder.hasError() || argument.toUtf8() != bytes) {
            if (mayWarn())
                qCWarning(singleInstanceLog).noquote()
                    << "dropped a forwarded argument of" << bytes.size() << "bytes: not UTF-8";
            return;
        }
        if (owner_)
            Q_EMIT owner_->argumentReceived(argument);
    }

    QLocalSocket* socket_;
    QPointer<SingleInstance> owner_;
    QTimer idle_;
    QTimer deadline_;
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
    delete listener_;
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
    switch (forward(socketPath(), arguments)) {
    case Forwarding::forwarded:
        lock_.reset();
        return Role::forwarded;
    case Forwarding::busy:
        // Someone listens: its socket is not ours to replace.
        lock_.reset();
        return Role::busy;
    case Forwarding::nobodyListens:
        break;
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
    auto* listener = new LinkListener([this](int descriptor) { accept(descriptor); }, this);
    if (!listener->listen(socketPath(), limits_.backlog)) {
        delete listener;
        return false;
    }
    listener_ = listener;
    return true;
}

void SingleInstance::accept(int descriptor) {
    connections_.removeIf([](const QPointer<QLocalSocket>& socket) { return socket.isNull(); });
    // At the cap the oldest connection gives way: a launch sends at once, so the oldest is the likeliest stray. What
    // it already sent is read first (a stalled run accepts a burst of launches at once, their bytes all waiting).
    while (connections_.size() >= limits_.maxConnections) {
        const QPointer<QLocalSocket> oldest = connections_.takeFirst();
        while (oldest && oldest->state() == QLocalSocket::ConnectedState && oldest->waitForReadyRead(0)) {
        }
        if (!oldest)
            continue;
        if (mayWarn())
            qCWarning(singleInstanceLog) << "closed a forwarding connection: too many open at once";
        oldest->abort();
        oldest->deleteLater();
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    connections_.append(socket);
    new ForwardedConnection(socket, this, limits_.connectionDeadline);
}

namespace {

// Connects to the socket by hand, to tell "nobody listens" (no socket, refused) from a queue that is full for now
// (EAGAIN), which is waited on until the deadline. -1 and the outcome when no connection was made.
int connectToListener(const QString& socketPath, const QDeadlineTimer& deadline,
                      SingleInstance::Forwarding& outcome) {
    outcome = SingleInstance::Forwarding::nobodyListens;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return -1;
    for (;;) {
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return descriptor;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            outcome = SingleInstance::Forwarding::busy;
            if (!deadline.hasExpired()) {
                ::usleep(20 * 1000);
                continue;
            }
        } else if (errno != ECONNREFUSED && errno != ENOENT) {
            // Another failure (no access, no descriptor): a listener may well be there.
            outcome = SingleInstance::Forwarding::busy;
        }
        ::close(descriptor);
        return -1;
    }
}

} // namespace

SingleInstance::Forwarding SingleInstance::forward(const QString& socketPath, const QStringList& arguments,
                                                   std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    Forwarding outcome = Forwarding::nobodyListens;
    const int descriptor = connectToListener(socketPath, deadline, outcome);
    if (descriptor < 0) {
        if (outcome == Forwarding::busy)
            qCWarning(singleInstanceLog) << "the running instance did not take the connection in time";
        return outcome;
    }
    QLocalSocket socket;
    if (!socket.setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        return Forwarding::busy;
    }
    // From here on a running instance answered: this launch is the second one whatever happens to the write. The
    // write has a budget of its own: a connection made at the very end of the wait must still carry its link.
    const QDeadlineTimer writing(writeBudget);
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
    while (socket.bytesToWrite() > 0 && !writing.hasExpired())
        if (!socket.waitForBytesWritten(static_cast<int>(writing.remainingTime())))
            break;
    if (socket.bytesToWrite() > 0)
        qCWarning(singleInstanceLog) << "the running instance did not take the forwarded arguments in time";
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState && !writing.hasExpired())
        socket.waitForDisconnected(static_cast<int>(writing.remainingTime()));
    return Forwarding::forwarded;
}

} // namespace host
