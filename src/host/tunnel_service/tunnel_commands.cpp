#include "tunnel_service/tunnel_commands.h"

#include "tunnel_service/child_run.h"
#include "tunnel_service/service_files.h"
#include "vpn/vpn_channel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTunnelCommands, "host.tunnel-service")

namespace host {

struct TunnelCommands::Active {
    std::atomic<bool> terminate{false};
};

namespace {

constexpr qsizetype kMaxErrorOutput = 64 * 1024;
constexpr qsizetype kMaxBuildIdOutput = 4 * 1024;

double secondsOf(const QElapsedTimer& timer) {
    return static_cast<double>(timer.elapsed()) / 1000.0;
}

QByteArray requestOf(const StartArguments& arguments) {
    QJsonObject resources;
    for (const auto& [name, bytes] : arguments.resources)
        resources.insert(name, QString::fromLatin1(bytes.toBase64()));
    const QJsonObject request{
        {QStringLiteral("configContent"), arguments.configContent},
        {QStringLiteral("configName"), arguments.configName},
        {QStringLiteral("settingsJSON"), arguments.settingsJson},
        {QStringLiteral("resources"), resources},
        {QStringLiteral("disableMemoryLimit"), arguments.disableMemoryLimit},
        {QStringLiteral("ownerPid"), static_cast<qint64>(::getpid())},
    };
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        written += done;
    }
    return true;
}

// Writes the file in one piece: created 0600 under a temporary name (never following a link), then renamed.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Synced before the rename: a file renamed with bytes still unwritten could replace a whole one with a short one.
    const bool written = writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

class RemoveOnReturn {
public:
    explicit RemoveOnReturn(QString path)
        : path_(std::move(path)) {}
    ~RemoveOnReturn() { QFile::remove(path_); }
    RemoveOnReturn(const RemoveOnReturn&) = delete;
    RemoveOnReturn& operator=(const RemoveOnReturn&) = delete;

private:
    QString path_;
};

std::optional<QString> decodedTrimmed(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

} // namespace

TunnelCommands::TunnelCommands(QString executable, ServiceEndpoint endpoint, TunnelCommandLimits limits)
    : executable_(std::move(executable))
    , endpoint_(std::move(endpoint))
    , limits_(limits) {}

std::optional<QString> TunnelCommands::connect(const StartArguments& arguments) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = folder + QStringLiteral("/korvane-tunnel-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    const RemoveOnReturn removal(path);
    if (folder.isEmpty() || !writePrivateFile(path, requestOf(arguments)))
        return QString::fromLatin1(tunnel_text::cannotPrepare);
    return runTunnelCommand({QStringLiteral("connect"), path});
}

std::optional<QString> TunnelCommands::runTunnelCommand(const QStringList& words) {
    if (executable_.isEmpty() || !QFileInfo(executable_).isExecutable())
        return QString::fromLatin1(tunnel_text::executableMissing);
    auto active = std::make_shared<Active>();
    {
        const std::lock_guard lock(activeMutex_);
        active_ = active;
    }
    const QString name = words.isEmpty() ? QStringLiteral("?") : words.first();
    const bool isDisconnect = name == u"disconnect";
    const auto limit = name == u"connect" ? limits_.connect : limits_.other;

    QElapsedTimer timer;
    timer.start();
    qCInfo(lcTunnelCommands).noquote() << QStringLiteral("korvane tunnel-service: spawning --tunnel %1")
                                              .arg(words.join(QLatin1Char(' ')));
    ChildRequest request{executable_, QStringList{QStringLiteral("--tunnel")} + words, ChildOutput::errorOutput,
                         kMaxErrorOutput, limit, limits_.terminateGrace, &active->terminate};
    const ChildOutcome outcome = runChild(request);
    {
        const std::lock_guard lock(activeMutex_);
        if (active_ == active)
            active_.reset();
    }

    if (!outcome.started)
        return QString::fromLatin1(tunnel_text::cannotTalk);
    if (outcome.timedOut) {
        qCInfo(lcTunnelCommands).noquote()
            << QString::asprintf("korvane tunnel-service: --tunnel %s timed out after %.2fs",
                                 qUtf8Printable(name), secondsOf(timer));
        return isDisconnect ? std::nullopt : std::optional(QString::fromLatin1(tunnel_text::timedOut));
    }
    qCInfo(lcTunnelCommands).noquote()
        << QString::asprintf("korvane tunnel-service: --tunnel %s finished in %.2fs status=%d", qUtf8Printable(name),
                             secondsOf(timer), outcome.exitCode);
    if (outcome.signalled)
        return isDisconnect && !words.isEmpty() ? std::nullopt
                                                : std::optional(QString::fromLatin1(tunnel_text::cancelled));
    if (outcome.exitCode != 0) {
        const std::optional<QString> reason = decodedTrimmed(outcome.output);
        return reason && !reason->isEmpty() ? *reason : QString::fromLatin1(tunnel_text::failed);
    }
    return std::nullopt;
}

void TunnelCommands::terminateActive() {
    std::shared_ptr<Active> taken;
    {
        const std::lock_guard lock(activeMutex_);
        taken.swap(active_);
    }
    if (taken)
        taken->terminate = true;
}

std::optional<QString> TunnelCommands::shippedCoreBuildId() {
    {
        const std::lock_guard lock(buildIdMutex_);
        if (buildId_)
            return buildId_;
    }
    if (executable_.isEmpty() || !QFileInfo(executable_).isExecutable())
        return std::nullopt;
    ChildRequest request{executable_, {QStringLiteral("--tunnel"), QStringLiteral("build-id")},
                         ChildOutput::standardOutput, kMaxBuildIdOutput, limits_.buildId, limits_.terminateGrace,
                         nullptr};
    const ChildOutcome outcome = runChild(request);
    if (!outcome.started || outcome.timedOut || outcome.signalled || outcome.exitCode != 0)
        return std::nullopt;
    const QString text = decodedTrimmed(outcome.output).value_or(QString());
    if (text.isEmpty() || text == u"unset")
        return std::nullopt;
    const std::lock_guard lock(buildIdMutex_);
    buildId_ = text;
    return buildId_;
}

ServiceProbe TunnelCommands::probe() {
    ServiceProbe found;
    if (auto secret = readControlSecret(endpoint_.secretFile()))
        found.secret = *secret;
    found.listener = loopbackPortListener(endpoint_.port, endpoint_.trustedOwner);
    if (!found.secret || found.listener != PortListener::trusted || !loopbackPortAccepts(endpoint_.port))
        return found;
    const std::optional<QString> shipped = shippedCoreBuildId();
    if (!shipped)
        return found;
    const auto service = readServiceText(endpoint_.buildIdFile());
    found.ready = service && *service == *shipped;
    return found;
}

} // namespace host
