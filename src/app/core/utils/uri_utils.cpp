/*
 * Wraps the launcher and the share sheet in coroutines that turn refusals and exceptions into
 * false. tryLaunchAppOrWeb() tries the app link first and hands over to tryLaunch() for the web
 * link. Launcher, sheet and links are taken by value, so the coroutine's frame keeps them alive
 * while it is suspended.
 */
#include "core/utils/uri_utils.h"

#include "core/logger/logger.h"
#include "core/model/error_text.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const Logger& loggy() {
    static const Logger logger = infraLogger(u"UriUtils"_s);
    return logger;
}

QString bracketed(const QUrl& uri) {
    return u'[' + uri.toString() + u']';
}

} // namespace

QCoro::Task<bool> UriUtils::tryLaunch(std::shared_ptr<platform::UrlLauncher> launcher, QUrl uri) {
    std::optional<platform::Error> error;
    try {
        loggy().debug(u"launching "_s + bracketed(uri));
        auto asking = launcher->canLaunch(uri);
        if (!co_await asking) {
            loggy().warning(u"can't launch "_s + bracketed(uri));
            co_return false;
        }
        auto launching = launcher->launch(uri, platform::LaunchMode::externalApplication);
        const bool opened = co_await launching;
        if (!opened)
            loggy().warning(u"no app opened "_s + bracketed(uri));
        co_return opened;
    } catch (...) {
        error = platform::Error::current();
    }
    loggy().warning(u"error launching "_s + bracketed(uri), error, error->stackTrace);
    co_return false;
}

QCoro::Task<bool> UriUtils::tryLaunchAppOrWeb(std::shared_ptr<platform::UrlLauncher> launcher, QUrl appUri,
                                              QUrl webUri) {
    std::optional<platform::Error> error;
    try {
        auto asking = launcher->canLaunch(appUri);
        if (co_await asking) {
            loggy().debug(u"launching "_s + bracketed(appUri));
            auto launching = launcher->launch(appUri, platform::LaunchMode::externalNonBrowserApplication);
            // A refusal here or from canLaunch() falls through to the web link without a log line;
            // only an exception is logged below.
            if (co_await launching)
                co_return true;
        }
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a catch block and the web link
        // must still be opened and awaited.
        error = platform::Error::current();
    }
    if (error)
        loggy().debug(u"no app for "_s + bracketed(appUri) + u", opening "_s + bracketed(webUri), error,
                      error->stackTrace);
    auto web = tryLaunch(std::move(launcher), std::move(webUri));
    co_return co_await web;
}

QCoro::Task<bool> UriUtils::tryShareFile(std::shared_ptr<platform::ShareSheet> sheet, QUrl uri) {
    std::optional<platform::Error> error;
    try {
        loggy().debug(u"sharing "_s + bracketed(uri));
        std::vector<platform::ShareFile> files{{sharePath(uri), u"text/plain"_s}};
        auto sharing = sheet->shareFiles(std::move(files), shareOrigin(sheet->mainViewSize()));
        const auto result = co_await sharing;
        loggy().debug(u"share result: "_s + result.raw);
        co_return result.status == platform::ShareResultStatus::success;
    } catch (...) {
        error = platform::Error::current();
    }
    loggy().warning(u"error sharing file "_s + bracketed(uri) + u": "_s + errorText(error->exception), error,
                    error->stackTrace);
    co_return false;
}

std::optional<QRectF> UriUtils::shareOrigin(const std::optional<QSizeF>& viewSize) {
    if (!viewSize)
        return std::nullopt;
    const QPointF middle(viewSize->width() / 2, viewSize->height() / 2);
    // A view of 800 × 600 has its middle at (400, 300), which gives a rectangle from (399, 299) to
    // (401, 301).
    return QRectF(middle - QPointF(1, 1), QSizeF(2, 2));
}

QString UriUtils::sharePath(const QUrl& uri) {
    const QString path = uri.path(QUrl::FullyEncoded);
    const QString scheme = uri.scheme().toLower();
    if (scheme.isEmpty() || scheme == u"file"_s)
        return QUrl::fromPercentEncoding(path.toUtf8());
    return path;
}
