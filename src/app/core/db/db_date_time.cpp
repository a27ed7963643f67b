/*
 * Turns a QDateTime into the text kept in the database and back. Writing prints the value's own
 * clock fields and marks the zone with "Z" or an offset. Reading first looks for an offset at the
 * end of the text, then parses what stands before it strictly by position; the kind of ending
 * decides between local time and UTC. The helpers report a misfit as -1 or nothing, and
 * parseFields turns it into the exception.
 */
#include "core/db/db_date_time.h"

#include "core/db/db_exceptions.h"

#include <QTimeZone>

#include <optional>

namespace DbDateTime {

namespace {

// The sign is taken before std::abs, so the divisions work on a positive number: -19800 gives 330
// minutes and "-05:30". Seconds beyond a whole minute are dropped.
QString offsetText(int offsetSeconds) {
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10,
                                                                                         QChar(u'0'));
}

// ASCII digits alone: QChar::isDigit also accepts digits of other scripts, for which subtracting
// u'0' in digits() would give a wrong number.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number of `count` digits at `at`, or -1. Hand-written: a profile list reads two date-times a row.
int digits(QStringView text, qsizetype at, int count) {
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Seconds east of UTC of a trailing offset (optional blank, sign, two digits, optionally ":" and two digits),
// and where the offset starts; nothing when the text does not end in one.
std::optional<std::pair<int, qsizetype>> trailingOffset(QStringView text) {
    const qsizetype n = text.size();
    const auto signAt = [&](qsizetype at) { return at >= 0 && (text[at] == u'+' || text[at] == u'-'); };
    const auto result = [&](qsizetype at, int hours, int minutes) {
        const int seconds = (hours * 3600 + minutes * 60) * (text[at] == u'-' ? -1 : 1);
        // The blank before the sign counts as part of the offset; left with the fields, it would
        // make parseFields fail on trailing text.
        const qsizetype start = at > 0 && text[at - 1] == u' ' ? at - 1 : at;
        return std::optional(std::pair{seconds, start});
    };
    if (n >= 6 && signAt(n - 6) && text[n - 3] == u':' && digits(text, n - 5, 2) >= 0 && digits(text, n - 2, 2) >= 0)
        return result(n - 6, digits(text, n - 5, 2), digits(text, n - 2, 2));
    if (n >= 5 && signAt(n - 5) && digits(text, n - 4, 4) >= 0)
        return result(n - 5, digits(text, n - 4, 2), digits(text, n - 2, 2));
    if (n >= 3 && signAt(n - 3) && digits(text, n - 2, 2) >= 0)
        return result(n - 3, digits(text, n - 2, 2), 0);
    return std::nullopt;
}

// Date and time fields without zone: "2024-01-02T03:04:05", optionally with up to nine fraction digits (cut to
// milliseconds), a blank accepted in place of the "T", the time or its seconds optional.
std::pair<QDate, QTime> parseFields(QStringView text, const QString& original) {
    const auto fail = [&]() -> std::pair<QDate, QTime> {
        throw InvalidDataException(QStringLiteral("not a date-time: ") + original);
    };
    const int year = digits(text, 0, 4);
    // The size test must come before text[4] and text[7] are read. A -1 for month or day passes
    // here and makes the QDate invalid, which the last check catches.
    if (year < 0 || text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return fail();
    const QDate date(year, digits(text, 5, 2), digits(text, 8, 2));
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    qsizetype at = 10;
    if (at < text.size()) {
        // The hour stands at 11, the colon at 13 and the minute at 14, so at + 6 = 16 characters
        // must exist before text[at + 3] is read.
        if ((text[at] != u'T' && text[at] != u' ') || at + 6 > text.size() || text[at + 3] != u':')
            return fail();
        hour = digits(text, at + 1, 2);
        minute = digits(text, at + 4, 2);
        at += 6;
        if (at < text.size()) {
            if (text[at] != u':')
                return fail();
            // Missing digits give -1 and may leave `at` past the end; the fraction is then skipped
            // and the last check refuses the negative second.
            second = digits(text, at + 1, 2);
            at += 3;
            if (at < text.size()) {
                if (text[at] != u'.' && text[at] != u',')
                    return fail();
                const qsizetype first = ++at;
                while (at < text.size() && isDigit(text[at]))
                    ++at;
                const qsizetype count = at - first;
                if (count < 1 || count > 9 || at != text.size())
                    return fail();
                // Missing places count as zeros and surplus ones are cut, not rounded: ".5" gives
                // 500, ".1239" gives 123.
                for (qsizetype i = 0; i < 3; ++i)
                    millisecond = millisecond * 10 + (i < count ? text[first + i].unicode() - u'0' : 0);
            }
        }
    }
    const QTime time(hour, minute, second, millisecond);
    if (hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return fail();
    return {date, time};
}

} // namespace

QString toText(const QDateTime& value) {
    const QString fields = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // A local time whose offset happens to be zero gets " +00:00" instead of "Z", so fromText
    // gives it back as local time.
    if (value.timeSpec() == Qt::UTC || (value.timeSpec() == Qt::TimeZone && value.timeZone() == QTimeZone::utc()))
        return fields + u'Z';
    return fields + u' ' + offsetText(value.offsetFromUtc());
}

QDateTime fromText(const QString& text) {
    if (const auto offset = trailingOffset(text)) {
        const auto [date, time] = parseFields(QStringView(text).left(offset->second), text);
        // "03:04:05 +01:00" is 02:04:05 UTC; toLocalTime keeps that instant but shows it in this
        // machine's zone, so the stored offset is not preserved.
        return QDateTime(date, time, Qt::OffsetFromUTC, offset->first).toLocalTime();
    }
    const QStringView fields = text.endsWith(u'Z') ? QStringView(text).chopped(1) : QStringView(text);
    const auto [date, time] = parseFields(fields, text);
    return QDateTime(date, time, Qt::UTC);
}

} // namespace DbDateTime
