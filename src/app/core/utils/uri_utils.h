#pragma once

#include "plugins/share_sheet.h"
#include "plugins/url_launcher.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <memory>
#include <optional>

// The three ways the client hands something to the system: open a link, open a link in an application before the
// web, and offer a file for sharing. None of them throws: each answers whether it worked and logs what happened.
class UriUtils {
public:
    // True when an application opened the link.
    static QCoro::Task<bool> tryLaunch(std::shared_ptr<platform::UrlLauncher> launcher, QUrl uri);
    // The app link in an application that is not a browser when one takes it, else the web link as tryLaunch.
    static QCoro::Task<bool> tryLaunchAppOrWeb(std::shared_ptr<platform::UrlLauncher> launcher, QUrl appUri,
                                               QUrl webUri);
    // True only when the share facility reports that the file was shared.
    static QCoro::Task<bool> tryShareFile(std::shared_ptr<platform::ShareSheet> sheet, QUrl uri);

    // A 2 × 2 rectangle at the middle of a view of that size; none without a view.
    static std::optional<QRectF> shareOrigin(const std::optional<QSizeF>& viewSize);
    // The file path a share link names: file links and links without a scheme as a path of the system (escapes
    // decoded), any other link by its path unchanged.
    static QString sharePath(const QUrl& uri);
};
