/*
 * Offers a save dialog in place of sharing: shareFiles suggests the name of the first file and
 * ignores the others, waits for the dialog without blocking the event loop, then hands the source
 * and the chosen path to a worker thread and waits for its error text. Both waits are suspensions,
 * so the window or the dialog may go away in between. The same window lookup gives the dialog its
 * parent and mainViewSize its size.
 */
#include "plugins/desktop_share_sheet.h"

#include "files/atomic_file.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QWidget>

namespace platform {

namespace {

// activeWindow() is null while another program has the focus; the first visible top-level widget
// without a parent is used then, and null is returned when there is none.
QWidget* mainWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->parentWidget())
            return widget;
    }
    return nullptr;
}

// Copies through a temporary file beside the target, off the GUI thread; the empty text on success.
QFuture<QString> copyFile(const QString& from, const QString& to) {
    // The pool takes a copyable function but QPromise can only be moved, so the task shares it
    // through a pointer, which also keeps it alive until finish().
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, from, to] {
        QString error;
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            error = source.errorString();
        else if (const auto failure = writeFileAtomically(to, source.readAll()))
            error = *failure;
        promise->addResult(error);
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<ShareResult> DesktopShareSheet::shareFiles(std::vector<ShareFile> files, std::optional<QRectF>) {
    if (files.empty())
        co_return ShareResult{ShareResultStatus::unavailable, QStringLiteral("unavailable: nothing to share")};
    const QString source = files.front().path;
    // A parent window deletes the dialog along with itself, so the QPointer tells after the wait
    // whether the dialog still exists.
    QPointer<QFileDialog> dialog = new QFileDialog(mainWindow());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(QFileInfo(source).fileName());
    dialog->open();
    auto closing = qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds(-1));
    const std::optional<int> finished = co_await closing;
    if (!dialog || !finished)
        co_return ShareResult{ShareResultStatus::unavailable, QStringLiteral("unavailable: dismissed")};
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (*finished != QDialog::Accepted || chosen.isEmpty())
        co_return ShareResult{ShareResultStatus::unavailable, QStringLiteral("unavailable: dismissed")};
    auto copying = copyFile(source, chosen.front());
    const QString error = co_await copying;
    if (!error.isEmpty())
        co_return ShareResult{ShareResultStatus::unavailable, QStringLiteral("unavailable: copy failed: ") + error};
    co_return ShareResult{ShareResultStatus::unavailable, QStringLiteral("unavailable: saved a copy")};
}

std::optional<QSizeF> DesktopShareSheet::mainViewSize() const {
    if (const QWidget* window = mainWindow())
        return QSizeF(window->size());
    return std::nullopt;
}

} // namespace platform
