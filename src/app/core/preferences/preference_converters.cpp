/*
 * Translates preference values to the form they are stored in and back. Each converter function
 * returns a pair of lambdas, mapFrom for reading and mapTo for writing, which must stay inverse to
 * each other or a saved value comes back changed. Sizes and positions share storedDecimal and
 * parseStoredPair. Text that cannot be read throws, except for log levels, which have their own
 * fallback.
 */
#include "preference_converters.h"

#include "core/logger/log_ring.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

QString storedDecimal(double value) {
    // 868 becomes "868.0", while 868.5 goes to the line below and stays "868.5". Whole numbers
    // from 1e15 up also go there, as do infinities and NaN.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    // The fewest digits that still read back as the same double, so saving and loading again does
    // not drift.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::pair<double, double> parseStoredPair(const QString& text) {
    // Parts after the second are ignored: "1,2,3" gives 1 and 2. Spaces around a number are
    // trimmed.
    const auto parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        throw std::invalid_argument("expected two numbers separated by a comma");
    bool firstOk = false;
    bool secondOk = false;
    const double first = parts[0].trimmed().toDouble(&firstOk);
    const double second = parts[1].trimmed().toDouble(&secondOk);
    if (!firstOk || !secondOk)
        throw std::invalid_argument("not a number in [" + text.toStdString() + "]");
    return {first, second};
}

PreferenceConverters<int, int> logBufferSizeConverters() {
    // The same clamp serves reading and writing, so a number out of range in the store is
    // corrected when read: 9000 gives 5000 and 0 gives 1.
    const auto clamp = [](const int& size) { return std::clamp(size, LogRing::minCapacity, LogRing::maxCapacity); };
    return {.mapFrom = clamp, .mapTo = clamp};
}

PreferenceConverters<QSizeF, QString> sizeConverters() {
    return {
        .mapFrom =
            [](const QString& text) {
                const auto [width, height] = parseStoredPair(text);
                return QSizeF(width, height);
            },
        .mapTo = [](const QSizeF& size) -> QString {
            return storedDecimal(size.width()) + QLatin1Char(',') + storedDecimal(size.height());
        },
        .validator = {},
        .typeName = QStringLiteral("Size"),
    };
}

PreferenceConverters<std::optional<QPointF>, std::optional<QString>> positionConverters() {
    return {
        .mapFrom = [](const std::optional<QString>& text) -> std::optional<QPointF> {
            // None stays none in both directions, which keeps it apart from the point at the
            // origin, stored as "0.0,0.0".
            if (!text)
                return std::nullopt;
            const auto [x, y] = parseStoredPair(*text);
            return QPointF(x, y);
        },
        .mapTo = [](const std::optional<QPointF>& position) -> std::optional<QString> {
            if (!position)
                return std::nullopt;
            return storedDecimal(position->x()) + QLatin1Char(',') + storedDecimal(position->y());
        },
        .validator = {},
        .typeName = QStringLiteral("Offset?"),
    };
}

PreferenceConverters<LoggingLevel, QString> logLevelConverters() {
    // An unknown name reads as warning instead of throwing, unlike the other name lookups here.
    return {
        .mapFrom = [](const QString& name) { return LoggingLevel::byName(name).value_or(LoggingLevel::warning); },
        .mapTo = [](const LoggingLevel& level) { return level.name; },
        .validator = {},
        .typeName = QStringLiteral("Level"),
    };
}

PreferenceConverters<std::optional<LogCategory>, QString> logCategoryConverters() {
    return {
        .mapFrom = [](const QString& name) -> std::optional<LogCategory> {
            // Must come before the lookup: mapTo writes none as the empty text, which has to read
            // back as none and not be looked up as a category name.
            if (name.isEmpty())
                return std::nullopt;
            if (const auto category = logCategoryByName(name))
                return category;
            throw UnknownStoredName(name);
        },
        .mapTo =
            [](const std::optional<LogCategory>& category) {
                return category ? logCategoryName(*category) : QString();
            },
        .validator = {},
        .typeName = QStringLiteral("LogCategory?"),
    };
}

PreferenceConverters<ProfilesSortOrder, QString> profilesSortConverters() {
    return {
        .mapFrom = [](const QString& text) -> ProfilesSortOrder {
            // split returns at least one part, so first() and last() always have an element.
            // Without a colon both are the same part, and as no name belongs to both enums, "name"
            // alone throws.
            const auto parts = text.split(QLatin1Char(':'));
            const auto by = enumByName<ProfilesSort>(parts.first());
            const auto mode = enumByName<SortMode>(parts.last());
            if (!by || !mode)
                throw UnknownStoredName(text);
            return {*by, *mode};
        },
        .mapTo = [](const ProfilesSortOrder& order) -> QString {
            return enumName(order.first) + QLatin1Char(':') + enumName(order.second);
        },
        .validator = {},
        .typeName = QStringLiteral("(ProfilesSort, SortMode)"),
    };
}
