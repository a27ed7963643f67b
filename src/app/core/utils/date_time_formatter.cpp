#include "core/utils/date_time_formatter.h"

#include <QRegularExpression>

namespace {

// The locale's long date without the weekday and with the short month name: the closest the locale data offers
// to an abbreviated date in the locale's own order.
QString abbreviatedDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // With the separators around it: commas (the Arabic one too), points, blanks and the hyphen that Burmese puts
    // before it.
    static const QRegularExpression weekday(QStringLiteral(R"([,\x{060C}\-\s]*d{3,4}[,.\x{060C}\s]*)"));
    pattern.remove(weekday);
    static const QRegularExpression fullMonth(QStringLiteral("M{4}"));
    pattern.replace(fullMonth, QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString DateTimeFormatter::format(const QDateTime& dateTime, const QLocale& locale) {
    return formatDate(dateTime.date(), locale) % u' ' % locale.toString(dateTime.time(), QStringLiteral("HH:mm"));
}

QString DateTimeFormatter::formatDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, abbreviatedDatePattern(locale));
}
