#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class DateTimeFormatter {
public:
    DateTimeFormatter() = delete;

    // The locale's abbreviated date (year, short month name, day) and the 24-hour time: "Dec 16, 2026 08:15".
    static QString format(const QDateTime& dateTime, const QLocale& locale = QLocale());
};
