/*
 * Splits the absolute value into clock fields and puts the sign in front; hours are neither padded
 * nor wrapped into days.
 */
#include "core/utils/duration_text.h"

QString durationText(std::chrono::microseconds duration) {
    const qint64 micros = duration.count();
    const qint64 total = micros < 0 ? -micros : micros;
    const qint64 hours = total / 3'600'000'000;
    const qint64 minutes = total / 60'000'000 % 60;
    const qint64 seconds = total / 1'000'000 % 60;
    // For example, -3'723'000'450 microseconds give "-1:02:03.000450".
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(micros < 0 ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(total % 1'000'000, 6, 10, QLatin1Char('0'));
}
