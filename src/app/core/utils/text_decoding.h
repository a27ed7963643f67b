#pragma once

#include <QByteArray>
#include <QString>

// UTF-8 without a leading byte-order mark; malformed sequences become U+FFFD.
QString decodeTextBytes(const QByteArray& bytes);

// The text files of a ZIP archive in archive order, joined by "\n#===\n"; the empty text when the bytes are no
// archive or expands to more than 4 MiB in all. Folders, resource-fork entries ("__MACOSX", "._*") and files above 256
// KiB are left out.
QString readZipText(const QByteArray& bytes);
