#include "features/common/share_file.h"

#include "core/logger/logger.h"
#include "core/utils/uri_utils.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

namespace {

// Writes the file off the GUI thread; the empty text when the folder or the file could not be made.
QFuture<QString> writePrivate(std::shared_ptr<QTemporaryDir> folder, QString text, QString fileName) {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, folder, text = std::move(text), fileName = std::move(fileName)] {
        QString written;
        if (folder->isValid()) {
            const QString path = folder->filePath(fileName);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                file.write(text.toUtf8()) >= 0 && file.flush())
                written = path;
        }
        promise->addResult(written);
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<bool> shareTextFile(std::shared_ptr<platform::ShareSheet> sheet, QString text, QString fileName) {
    // QTemporaryDir makes its folder 0700 and removes it, with the file, when it goes.
    auto folder = std::make_shared<QTemporaryDir>();
    auto writing = writePrivate(folder, std::move(text), std::move(fileName));
    const QString path = co_await writing;
    if (path.isEmpty()) {
        appLogger(QStringLiteral("ShareProfileDialog")).warning(QStringLiteral("the file to share could not be written"));
        co_return false;
    }
    auto sharing = UriUtils::tryShareFile(std::move(sheet), QUrl::fromLocalFile(path));
    const bool shared = co_await sharing;
    co_return shared;
}
