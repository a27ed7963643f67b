#include "features/profile/data/profile_text_file.h"

#include "features/profile/data/profile_parser.h"
#include "features/profile/data/strict_text.h"
#include "files/atomic_file.h"

#include <QFile>

#include <stdexcept>

namespace {

[[noreturn]] void cannotRead(const QFile& file) {
    throw std::runtime_error("profile file can not be read: " + file.errorString().toStdString());
}

ProfileFailure notUtf8() {
    return ProfileFailure::invalidConfig(QStringLiteral("The profile is not UTF-8 text."));
}

} // namespace

std::expected<QString, ProfileFailure> readProfileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotRead(file);
    // Read and decoded piece by piece into a text of the file's size (UTF-8 never takes fewer units than UTF-16):
    // a profile of megabytes is never held as bytes and as text at once.
    constexpr qint64 piece = 64 * 1024;
    QString text;
    text.reserve(static_cast<qsizetype>(file.size()));
    StrictUtf8Pieces utf8;
    for (;;) {
        const QByteArray bytes = file.read(piece);
        if (file.error() != QFileDevice::NoError)
            cannotRead(file);
        if (bytes.isEmpty())
            break;
        if (!utf8.add(bytes, &text))
            return std::unexpected(notUtf8());
    }
    if (!utf8.finish())
        return std::unexpected(notUtf8());
    return text;
}

std::expected<QString, ProfileFailure> readProfileTextDecoded(const QString& path) {
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            cannotRead(file);
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            cannotRead(file);
    }
    // Base64 is ASCII: trimming its bytes trims what trimming its text would.
    bytes = std::move(bytes).trimmed();
    auto decoded = decodeBase64Utf8Bytes(bytes);
    bytes = QByteArray();
    if (decoded)
        return *decodeUtf8Strict(*decoded);
    auto read = readProfileText(path);
    if (!read)
        return read;
    QString text = std::move(*read);
    text = std::move(text).trimmed();
    return safeDecodeBase64(std::move(text));
}

void writeProfileBytes(const QString& path, QByteArrayView bytes) {
    // Profile content carries credentials.
    if (const auto failure =
            platform::writeFileAtomically(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("profile file can not be written: " + failure->toStdString());
}
