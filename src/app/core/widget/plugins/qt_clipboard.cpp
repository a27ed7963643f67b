#include "core/widget/plugins/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QCoro::Task<std::optional<QString>> QtClipboard::text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        co_return std::nullopt;
    co_return data->text();
}

QCoro::Task<void> QtClipboard::setText(QString text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw platform::ClipboardRefusedError("no clipboard");
    clipboard->setText(text);
    // The windowing system may refuse the text without telling; what it holds now says whether it took it.
    if (clipboard->text() != text)
        throw platform::ClipboardRefusedError("the clipboard did not take the text");
    co_return;
}
