#pragma once

#include <QLocale>
#include <QString>

// Sizes and rates in IEC units with at most two decimals ("1.5MiB", "12KiB/s").
class ByteFormatter {
public:
    ByteFormatter() = delete;

    static QString size(qint64 bytes, const QLocale& locale = QLocale());
    static QString sizeGB(qint64 bytes, const QLocale& locale = QLocale());
    // Traffic used of a total: "1.5GiB / 10GiB".
    static QString sizeOf(qint64 used, qint64 total, const QLocale& locale = QLocale());
    static QString speed(qint64 bytesPerSecond, const QLocale& locale = QLocale());
};
