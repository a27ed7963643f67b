#pragma once

#include "plugins/file_dialogs.h"

// The platform's dialogs through QFileDialog, modal to the whole application.
class QtFileDialogs final : public platform::FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(platform::SaveFileRequest request) override;
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest request) override;
};
