#include "features/profile/data/profile_text_file.h"

#include "features/profile/data/strict_text.h"
#include "files/atomic_file.h"

#include <QFile>

#include <stdexcept>

std::expected<QString, ProfileFailure> readProfileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("profile file can not be read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("profile file can not be read: " + file.errorString().toStdString());
    auto text = decodeUtf8Strict(bytes);
    if (!text)
        return std::unexpected(ProfileFailure::invalidConfig(QStringLiteral("The profile is not UTF-8 text.")));
    return std::move(*text);
}

void writeProfileBytes(const QString& path, QByteArrayView bytes) {
    // Profile content carries credentials.
    if (const auto failure =
            platform::writeFileAtomically(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("profile file can not be written: " + failure->toStdString());
}
