/*
 * Turns byte counts into short text: a unit is picked, the count divided by that power of 1024,
 * and the result rounded and trimmed in the locale's own digits. The public functions differ only
 * in how they pick the unit and what they append.
 */
#include "core/utils/byte_formatter.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<const char16_t*, 9> units{u"B", u"KiB", u"MiB", u"GiB", u"TiB", u"PiB", u"EiB", u"ZiB", u"YiB"};
constexpr int gibIndex = 3;

// The number with pattern "0.##": no grouping, trailing zeros and a bare decimal point dropped.
QString number(double value, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', 2);
    const QString point = plain.decimalPoint();
    // Guards whole numbers, whose zeros count. "1.50" becomes "1.5", and "2.00" becomes "2." and
    // then "2".
    if (text.contains(point)) {
        const QString zero = plain.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

QString inUnit(qint64 bytes, int unit, const QLocale& locale) {
    return number(static_cast<double>(bytes) / std::pow(1024.0, unit), locale) % QString::fromUtf16(units[unit]);
}

// 1536 gives unit 1, as 1.5KiB. The choice precedes rounding, so 1048575 bytes read "1024KiB".
// Converting to double before abs avoids overflow at the lowest qint64.
int largestUnit(qint64 bytes) {
    int unit = 0;
    double value = std::abs(static_cast<double>(bytes));
    while (value >= 1024.0 && unit + 1 < static_cast<int>(units.size())) {
        value /= 1024.0;
        ++unit;
    }
    return unit;
}

} // namespace

QString ByteFormatter::size(qint64 bytes, const QLocale& locale) {
    return inUnit(bytes, largestUnit(bytes), locale);
}

QString ByteFormatter::sizeGB(qint64 bytes, const QLocale& locale) {
    return inUnit(bytes, gibIndex, locale);
}

QString ByteFormatter::sizeOf(qint64 used, qint64 total, const QLocale& locale) {
    return sizeGB(used, locale) % QStringLiteral(" / ") % sizeGB(total, locale);
}

QString ByteFormatter::speed(qint64 bytesPerSecond, const QLocale& locale) {
    return size(bytesPerSecond, locale) % QStringLiteral("/s");
}
