#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class DateTimeFormatter {
public:
    DateTimeFormatter() = delete;

    // The locale's abbreviated date (year, short month name, day) and the 24-hour time: "Dec 16, 2026 08:15".
    static QString format(const QDateTime& dateTime, const QLocale& locale = QLocale());
    // The same abbreviated (medium) date alone: "Dec 16, 2026", "16. Dez. 2026".
    static QString formatDate(const QDate& date, const QLocale& locale = QLocale());
};
