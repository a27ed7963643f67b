#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// The user's marks of one per-app routing mode in a backup.
struct PerAppProxyBackupMode {
    QStringList selected;
    QStringList deselected;

    bool operator==(const PerAppProxyBackupMode&) const = default;
};

// The user's per-app routing marks of both modes: the document a backup holds.
struct PerAppProxyBackup {
    PerAppProxyBackupMode include;
    PerAppProxyBackupMode exclude;

    bool operator==(const PerAppProxyBackup&) const = default;

    // The document: {"include": {"selected": [...], "deselected": [...]}, "exclude": {...}}, indented by two.
    QString toDocument() const;
    // Lenient about absent keys, strict about types. Throws BackupFormatError for anything else (text that is no
    // JSON object, a mode that is no object, a list that is no list of texts); size and depth are bounded.
    static PerAppProxyBackup fromDocument(const QString& text);

    // The file form: the document's text once more as one JSON string literal, UTF-8.
    QByteArray toFileBytes() const;
    // The file form read back: the string literal's content, read as a document. A file holding the document as a
    // plain object is no backup file and fails.
    static PerAppProxyBackup fromFileBytes(const QByteArray& bytes);
};

class BackupFormatError : public std::runtime_error {
public:
    explicit BackupFormatError(const QString& why) : std::runtime_error(why.toStdString()) {}
};
