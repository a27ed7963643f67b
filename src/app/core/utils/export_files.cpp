/*
 * Saves, copies and loads files, reporting failures as std::runtime_error. write and copy both
 * replace their target atomically, so a failed run leaves the old content in place; readUtf8
 * bounds and validates what it loads, and the two extension helpers work on the path text alone.
 */
#include "core/utils/export_files.h"

#include "core/utils/owner_only.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>

namespace export_files {

QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot gives 0, so both yield an empty extension; "a.tar.gz"
    // yields ".gz".
    return dot > 0 ? name.mid(dot) : QString();
}

QString withExtension(const QString& path, const QString& extension) {
    if (extensionOf(path).compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    // A different extension is kept: "list.txt" becomes "list.txt.json".
    return path + extension;
}

void write(const QString& path, const QByteArray& bytes, bool ownerOnlyFile) {
    // An existing file proves that its folder exists, so mkpath runs only for a new path.
    if (!QFileInfo::exists(path) && !QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    // Set either way: a new file's temporary copy must not keep the temporary file's own permissions.
    const auto permissions =
        ownerOnlyFile ? ownerOnly : ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (const auto failure = platform::writeFileAtomically(path, bytes, permissions))
        throw std::runtime_error(failure->toStdString());
}

void copy(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + from.toStdString() + ": " + source.errorString().toStdString());
    // Copies are of private files (the log, the report archive): owner-only from the first byte, like them.
    platform::AtomicFile target(to);
    if (!target.open(ownerOnly))
        throw std::runtime_error(target.errorString().toStdString());
    QByteArray piece;
    while (!(piece = source.read(1 << 20)).isEmpty()) {
        if (!target.write(piece))
            throw std::runtime_error(target.errorString().toStdString());
    }
    // An empty read ends the loop both at the end of the file and on failure; without this check a
    // partial copy would be committed.
    if (source.error() != QFileDevice::NoError)
        throw std::runtime_error("cannot read " + from.toStdString() + ": " + source.errorString().toStdString());
    if (!target.commit())
        throw std::runtime_error(target.errorString().toStdString());
}

QString readUtf8(const QString& path, qsizetype maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    // One byte past the limit is enough to tell an oversized file without loading the rest.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        throw std::runtime_error("the file is larger than an import can be");
    // Stateless makes a sequence cut off at the end an error instead of a remainder kept for
    // another call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the file is not UTF-8 text");
    return text;
}

} // namespace export_files
