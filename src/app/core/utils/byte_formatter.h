#pragma once

#include <QLocale>
#include <QString>

// Sizes and rates in IEC units with at most two decimals ("1.5MiB", "12KiB/s").
namespace ByteFormatter {

QString size(qint64 bytes, const QLocale& locale = QLocale());
QString sizeGB(qint64 bytes, const QLocale& locale = QLocale());
// Traffic used of a total: "1.5GiB / 10GiB".
QString sizeOf(qint64 used, qint64 total, const QLocale& locale = QLocale());
QString speed(qint64 bytesPerSecond, const QLocale& locale = QLocale());

} // namespace ByteFormatter
