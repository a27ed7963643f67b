#pragma once

#include "state/provider.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

struct SaveFileRequest {
    // Offered as the file's name.
    QString suggestedName;
    // Extensions without the dot, e.g. "json"; empty allows any file.
    QStringList allowedExtensions;
};

struct OpenFileRequest {
    QStringList allowedExtensions;
    bool allowMultiple = false;
};

// The platform's save and open dialogs. They only choose paths: reading and writing is the caller's.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The chosen path; none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(SaveFileRequest request) = 0;
    // The chosen paths; empty when the user cancelled.
    virtual QCoro::Task<QStringList> openFiles(OpenFileRequest request) = 0;
};

// Where no dialog can be shown (no window yet, tests): every dialog counts as cancelled.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(SaveFileRequest request) override;
    QCoro::Task<QStringList> openFiles(OpenFileRequest request) override;
};

// The screens register the real dialogs when the run's container is made.
inline const Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider{
    "fileDialogsProvider", Lifetime::keepAlive(),
    [](Ref&) -> std::shared_ptr<FileDialogs> { return std::make_shared<NoFileDialogs>(); }};

} // namespace platform
