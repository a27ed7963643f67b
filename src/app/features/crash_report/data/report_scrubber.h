#pragma once

#include <QByteArray>
#include <QString>

// Takes out of a text what identifies the user's servers and secrets before it leaves the device: IPv4 and IPv6
// addresses become "<ip>", domain names "<domain>", the user info of a URL "<user>", and keys (PEM blocks, UUIDs,
// long Base64 or hexadecimal tokens, the values of password/secret/token/key fields) "<key>". Erring on the safe
// side, a file name that looks like a domain ("notes.md") is taken out too.
namespace report_scrubber {

QString scrub(const QString& text);
// The same for bytes that should be UTF-8; invalid sequences are read as replacement characters.
QByteArray scrubUtf8(const QByteArray& bytes);

} // namespace report_scrubber
