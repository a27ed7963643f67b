/*
 * Takes a chosen release through to a started installer. update() picks the file for this copy's
 * install kind, download() fetches it into a private folder and checks it, and only the path that
 * comes back goes to the installer. The state is both the report to the interface and the guard
 * against a second run, while cancelToken_ connects cancel() with the running transfer. Errors
 * travel as exceptions from download() to update(), which turns them into Idle or Failed.
 */
#include "features/app_update/data/app_updater.h"

#include "async/error.h"
#include "core/app_info/app_info_provider.h"
#include "core/http_client/http_client_provider.h"
#include "core/model/http_request_error.h"
#include "features/app_update/data/update_download_folder.h"
#include "features/app_update/model/remote_version_entity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

using namespace app_updater_state;

namespace {

// The largest file taken when the release names no size.
constexpr qint64 unsizedDownloadLimit = qint64(1) << 30;

// An exception_ptr can be examined only by throwing it again, so the error is caught here by type.
// The pointer must not be null. Anything but an HttpRequestError counts as a real failure.
bool isCancelled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError& e) {
        return e.kind == HttpRequestError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// A file or link at path is taken away; a folder is left (it then fails the download).
void removeEntry(const QString& path) {
    const QFileInfo info(path);
    // isFile() follows links and is false for a dangling one, so isSymLink() is asked too.
    // QFile::remove() then deletes the link itself, not its target.
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

} // namespace

bool XdgOpenInstaller::open(const QString& file) {
    // The path is passed as an argument of its own with no shell between, so blanks in it need no
    // quoting.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
}

InstallKind buildInstallKind(platform::Ref& ref) {
    const auto info = ref.watch(appInfoProvider);
    // While the app info has no value the release counts as general, which leaves the decision to
    // $APPIMAGE and the program's path.
    const Release release = info.valueOrNull() ? info.valueOrNull()->release : Release::general;
    return detectInstallKind(release, QProcessEnvironment::systemEnvironment().value(QStringLiteral("APPIMAGE")),
                             QCoreApplication::applicationFilePath());
}

QString buildCpuArchitecture(platform::Ref&) {
    return QSysInfo::currentCpuArchitecture();
}

QString buildUpdateFolder(platform::Ref&) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quillmarsh/updates");
}

AppUpdater::AppUpdater()
    : AppLogger(QStringLiteral("AppUpdater")) {}

AppUpdaterState AppUpdater::build(platform::Ref&) {
    return Idle{};
}

QCoro::Task<bool> AppUpdater::update(RemoteVersionEntity release) {
    const auto current = state();
    // A request during a running update is answered with true, so the caller does not open the
    // release page and the first run goes on undisturbed.
    if (std::holds_alternative<Downloading>(current) || std::holds_alternative<Installing>(current))
        co_return true;
    platform::Ref ref = this->ref();
    const InstallKind kind = ref.read(installKindProvider);
    const ReleaseAsset* asset = installsItself(kind) ? installAssetIn(kind, release, ref.read(cpuArchitectureProvider))
                                                     : nullptr;
    if (!asset)
        co_return false;
    // The notifier may be destroyed while this coroutine is suspended. The QPointer then turns
    // null, which is why it is tested after the wait, on the normal path and after an exception
    // alike.
    QPointer self(this);
    const ReleaseAsset file = *asset;
    const auto installer = ref.read(updateInstallerProvider);
    // Set before the first co_await, so a second call already meets the guard at the top.
    setState(Downloading{});
    std::exception_ptr failure;
    try {
        auto downloaded = download(file);
        const QString path = co_await downloaded;
        if (!self)
            co_return true;
        setState(Installing{});
        // A true result means only that the opener was started. Idle therefore follows at once,
        // without waiting for the installation to end.
        if (!installer->open(path))
            throw AppUpdaterError(QStringLiteral("the installer could not be started for ") + file.name);
        setState(Idle{});
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return true;
    cancelToken_.reset();
    // A cancelled run returns to Idle without a log entry; other errors are logged and kept in
    // Failed.
    if (isCancelled(failure)) {
        setState(Idle{});
        co_return true;
    }
    const platform::Error error{failure, platform::StackTrace::current()};
    loggy().warning(QStringLiteral("could not update to ") + release.version, error, error.stackTrace);
    setState(Failed{failure});
    co_return true;
}

void AppUpdater::cancel() {
    // Only the token is touched here. The state changes later, when the cancelled error reaches
    // update().
    if (cancelToken_)
        cancelToken_->cancel();
}

QCoro::Task<QString> AppUpdater::download(ReleaseAsset asset) {
    static const QRegularExpression digestPattern(QStringLiteral("^sha256:[0-9a-fA-F]{64}$"));
    if (!asset.digest || !digestPattern.match(*asset.digest).hasMatch())
        throw AppUpdaterError(asset.name +
                              QStringLiteral(": the release has no valid SHA-256 digest; the update was not downloaded."));
    // The name comes from the release and becomes part of a path below, so a separator or ".." in
    // it could lead out of the update folder.
    if (!isPlainFileName(asset.name))
        throw AppUpdaterError(asset.name + QStringLiteral(": not a plain file name; the update was not downloaded."));
    // Drops the seven characters of "sha256:" and lowers the rest, because the pattern accepts
    // both letter cases while sha256OfFile() gives lower-case digits.
    const QString expected = asset.digest->mid(7).toLower();
    platform::Ref ref = this->ref();
    const auto folder = preparePrivateFolder(ref.read(updateFolderProvider));
    if (!folder)
        throw AppUpdaterError(folder.error());
    const QString target = *folder + u'/' + asset.name;
    QPointer self(this);

    // A file left by an earlier run is used again if it still matches, which saves the transfer.
    // exists() is false for a dangling link, hence the second test.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        auto checked = matches(target, asset, expected);
        if (co_await checked)
            co_return target;
        removeEntry(target);
    }

    HttpCancelToken token;
    cancelToken_ = token;
    HttpDownloadOptions options;
    // The announced size is also the upper limit of the transfer; without one the limit is 1 <<
    // 30, that is 1073741824 bytes.
    options.maxBytes = asset.size > 0 ? asset.size : unsizedDownloadLimit;
    const qint64 declared = asset.size;
    options.onReceiveProgress = [self, declared](qint64 received, qint64 total) {
        if (!self)
            return;
        // The total reported by the transfer goes before the release's size. With 512 bytes
        // received, total 0 and declared 2048, the progress is 0.25; with neither size known it
        // stays empty.
        const qint64 whole = total > 0 ? total : declared;
        if (whole <= 0) {
            self->setState(Downloading{});
            return;
        }
        self->setState(Downloading{std::clamp(double(received) / double(whole), 0.0, 1.0)});
    };
    const auto client = ref.read(httpClientProvider);
    auto fetched = client->download(asset.browserDownloadUrl, target, token, options);
    co_await fetched;

    const qint64 length = QFileInfo(target).size();
    // The length is compared before the hash because it needs no reading of the file. With no
    // announced size the digest alone decides.
    if (asset.size > 0 && length != asset.size) {
        // A file that is not the announced one is never kept.
        removeEntry(target);
        throw AppUpdaterError(asset.name + QStringLiteral(": got ") + QString::number(length) + QStringLiteral(" of ") +
                              QString::number(asset.size) + QStringLiteral(" bytes"));
    }
    auto hashed = sha256OfFile(target);
    const auto digest = co_await hashed;
    // A cancel() during hashing has no transfer left to stop, so the token is asked once more
    // before the path is handed on. The file stays, and the next run checks it with matches().
    if (token.isCancelled())
        throw HttpRequestError(HttpRequestError::Kind::cancelled);
    // An unreadable file gives an empty digest, which never equals the expected text, so it is
    // refused here too.
    if (digest != expected) {
        removeEntry(target);
        throw AppUpdaterError(asset.name + QStringLiteral(": SHA-256 verification failed; the update was not installed."));
    }
    co_return target;
}

QCoro::Task<bool> AppUpdater::matches(QString file, ReleaseAsset asset, QString expected) {
    const QFileInfo info(file);
    // The tests run from cheap to costly: kind of entry, announced size, then the digest of the
    // whole file.
    if (info.isSymLink() || !info.isFile())
        co_return false;
    if (asset.size > 0 && info.size() != asset.size)
        co_return false;
    auto hashed = sha256OfFile(file);
    const auto digest = co_await hashed;
    co_return digest && *digest == expected;
}

const platform::Provider<InstallKind> installKindProvider{"installKindProvider", platform::Lifetime::keepAlive(),
                                                          buildInstallKind};

const platform::Provider<QString> cpuArchitectureProvider{"cpuArchitectureProvider", platform::Lifetime::keepAlive(),
                                                          buildCpuArchitecture};

const platform::Provider<QString> updateFolderProvider{"updateFolderProvider", platform::Lifetime::keepAlive(),
                                                       buildUpdateFolder};

const platform::Provider<std::shared_ptr<UpdateInstaller>> updateInstallerProvider{
    "updateInstallerProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<UpdateInstaller> { return std::make_shared<XdgOpenInstaller>(); }};

const platform::NotifierProvider<AppUpdater> appUpdaterProvider{"appUpdaterProvider", platform::Lifetime::keepAlive()};
