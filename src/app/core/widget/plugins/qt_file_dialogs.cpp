/*
 * Asks the user for file names without blocking: a dialog is built and opened, the coroutine is
 * suspended until its finished signal, and the choice is then read from the still living dialog.
 * The coroutine owns the dialog through a unique_ptr, so it is dropped whichever way the coroutine
 * ends.
 */
#include "core/widget/plugins/qt_file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>

#include <memory>

namespace {

// "JSON (*.json)"; every file when nothing is named.
QString nameFilter(const QStringList& extensions) {
    if (extensions.isEmpty())
        return QString();
    QStringList patterns;
    for (const auto& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // For json and txt this gives "JSON TXT (*.json *.txt)", one filter entry matching either.
    return extensions.join(QLatin1Char(' ')).toUpper() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

// Deletion waits for the event loop because the coroutine may resume inside the dialog's own
// finished signal, where deleting at once would destroy the sender during its call.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Without a parent, so that nothing but this call deletes it while it is awaited.
std::unique_ptr<QFileDialog, DeleteLater> makeDialog(const QStringList& extensions) {
    std::unique_ptr<QFileDialog, DeleteLater> dialog(new QFileDialog());
    dialog->setWindowModality(Qt::ApplicationModal);
    const QString filter = nameFilter(extensions);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    return dialog;
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(platform::SaveFileRequest request) {
    auto dialog = makeDialog(request.allowedExtensions);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(request.suggestedName);
    dialog->open();
    const auto result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

QCoro::Task<QStringList> QtFileDialogs::openFiles(platform::OpenFileRequest request) {
    auto dialog = makeDialog(request.allowedExtensions);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->open();
    const auto result = co_await qCoro(dialog.get(), &QDialog::finished);
    // Cancelling gives an empty list, where saveFile gives nullopt.
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return dialog->selectedFiles();
}
