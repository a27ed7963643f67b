/*
 * Converts between text such as "10-20" and a pair of optional bounds. parse splits at the dash
 * and reads each part strictly, throwing InvalidRange on bad input; tryParse turns that exception
 * into an empty optional, and format writes the bounds back.
 */
#include "core/utils/optional_range.h"

#include <QStringList>

namespace {

qint64 readPart(const QString& part) {
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    // An empty part fails here too, so "5-" and "-5" are refused: a dash is a separator, never a
    // sign.
    if (!ok)
        throw InvalidRange("FormatException: Invalid radix-10 number: \"" + part.toStdString() + "\"");
    return value;
}

QString orNull(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

} // namespace

OptionalRange OptionalRange::parse(const QString& text, bool allowEmpty) {
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() == 1) {
        if (parts.front().isEmpty() && allowEmpty)
            return {};
        // A lone number sets min only: "7" leaves max empty. Empty text also lands here when
        // allowEmpty is false, and throws.
        return {readPart(parts.front()), std::nullopt};
    }
    if (parts.size() == 2)
        return {readPart(parts[0]), readPart(parts[1])};
    throw InvalidRange("Invalid range: " + text.toStdString());
}

std::optional<OptionalRange> OptionalRange::tryParse(const QString& text, bool allowEmpty) {
    try {
        // With allowEmpty, empty text gives a present range without bounds, which differs from
        // nullopt.
        return parse(text, allowEmpty);
    } catch (const InvalidRange&) {
        return std::nullopt;
    }
}

QString OptionalRange::format() const {
    if (min && max)
        return QString::number(*min) + QLatin1Char('-') + QString::number(*max);
    if (min)
        return QString::number(*min);
    if (max)
        return QString::number(*max);
    return {};
}

QString OptionalRange::toString() const {
    return QStringLiteral("OptionalRange(min: ") + orNull(min) + QStringLiteral(", max: ") + orNull(max) +
           QLatin1Char(')');
}
