/*
 * Answers both requests at once with the cancelled result, without waiting for anything.
 */
#include "plugins/file_dialogs.h"

namespace platform {

QCoro::Task<std::optional<QString>> NoFileDialogs::saveFile(SaveFileRequest) {
    co_return std::nullopt;
}

QCoro::Task<QStringList> NoFileDialogs::openFiles(OpenFileRequest) {
    co_return QStringList();
}

} // namespace platform
