#include "core/db/db_date_time.h"

#include "core/db/db_exceptions.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace DbDateTime {

namespace {

QString offsetText(int offsetSeconds) {
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10,
                                                                                         QChar(u'0'));
}

// Date and time fields without zone: "2024-01-02T03:04:05", optionally with up to nine fraction digits, a blank
// accepted in place of the "T".
const QRegularExpression& fieldsPattern() {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)")));
    return pattern;
}

const QRegularExpression& offsetPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"( ?([+-])(\d{2})(?::?(\d{2}))?$)"));
    return pattern;
}

std::pair<QDate, QTime> parseFields(const QString& text, const QString& original) {
    const auto match = fieldsPattern().match(text);
    if (!match.hasMatch())
        throw InvalidDataException(QStringLiteral("not a date-time: ") + original);
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QString fraction = match.captured(7);
    const int milliseconds = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
    if (!date.isValid() || !time.isValid())
        throw InvalidDataException(QStringLiteral("not a date-time: ") + original);
    return {date, time};
}

} // namespace

QString toText(const QDateTime& value) {
    const QString fields = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (value.timeSpec() == Qt::UTC || (value.timeSpec() == Qt::TimeZone && value.timeZone() == QTimeZone::utc()))
        return fields + u'Z';
    return fields + u' ' + offsetText(value.offsetFromUtc());
}

QDateTime fromText(const QString& text) {
    const auto offset = offsetPattern().match(text);
    if (offset.hasMatch()) {
        const int hours = offset.captured(2).toInt();
        const int minutes = offset.captured(3).isEmpty() ? 0 : offset.captured(3).toInt();
        const int seconds = (hours * 3600 + minutes * 60) * (offset.captured(1) == u'-' ? -1 : 1);
        const QString fields = text.left(offset.capturedStart());
        const auto [date, time] = parseFields(fields, text);
        return QDateTime(date, time, Qt::OffsetFromUTC, seconds).toLocalTime();
    }
    const QString fields = text.endsWith(u'Z') ? text.chopped(1) : text;
    const auto [date, time] = parseFields(fields, text);
    return QDateTime(date, time, Qt::UTC);
}

} // namespace DbDateTime
