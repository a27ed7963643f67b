#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace platform {

// A file replaced whole or not at all: the one way the program writes a file in place. Every byte goes straight to
// the temporary file (a buffered write that fails would only show in the flush inside QSaveFile::commit(), which in
// Qt 6.4 still renames the short file over the old one), the temporary file is synced before the rename, and any
// failure removes the temporary file and keeps the old one.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Opens the temporary file beside the target. With permissions, they hold from before the first byte; without,
    // an existing file keeps its own and a new one gets the usual ones.
    bool open(std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    // All the bytes or a failure; after a failure every later call fails.
    bool write(QByteArrayView bytes);
    // Syncs the bytes to the disk and renames; false keeps the old file.
    bool commit();
    // Drops what was written; the old file stays.
    void cancel();

    // The first failure, with the file's name and the system's reason ("No space left on device").
    QString errorString() const { return error_; }
    const QString& path() const { return path_; }

private:
    bool fail(const QString& what, const QString& why);

    QString path_;
    QSaveFile file_;
    QString error_;
    bool done_ = false;
};

// Writes the bytes as the whole file; answers the failure's text, or nothing. Blocking: keep it off the GUI thread
// where the file may be large or the disk slow.
std::optional<QString> writeFileAtomically(const QString& path, QByteArrayView bytes,
                                           std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace platform
