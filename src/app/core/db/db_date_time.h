#pragma once

#include <QDateTime>
#include <QString>

// The stored text form of date-times: a UTC time as 2024-01-02T03:04:05.000Z, any other time as its local
// fields with the offset, 2024-01-02T03:04:05.000 +01:00.
namespace DbDateTime {

QString toText(const QDateTime& value);

// A text ending in an offset (optional blank, sign, two digits, optionally ":" and two digits) is read in local
// time; any other text is read as UTC. Throws InvalidDataException for a text that is no date-time.
QDateTime fromText(const QString& text);

} // namespace DbDateTime
