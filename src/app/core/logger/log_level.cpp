/*
 * Looks up log levels by their stored name and gives the short names for display.
 */
#include "core/logger/log_level.h"

const QList<LoggingLevel>& LoggingLevel::values() {
    static const QList<LoggingLevel> levels{all, finest, finer, fine, config, info, warning, severe, shout, off};
    return levels;
}

std::optional<LoggingLevel> LoggingLevel::byName(const QString& name) {
    for (const LoggingLevel& level : values()) {
        // The match is exact, so "INFO" is found and "info" is not.
        if (level.name == name)
            return level;
    }
    return std::nullopt;
}

QString LoggingLevel::shortName() const {
    // Neighbouring levels share a short name: 300 and 400 are both "trace". ALL and OFF reach the
    // default and give "all" and "off".
    switch (value) {
    case 300:
    case 400:
        return QStringLiteral("trace");
    case 500:
    case 700:
        return QStringLiteral("debug");
    case 800:
        return QStringLiteral("info");
    case 900:
        return QStringLiteral("warn");
    case 1000:
        return QStringLiteral("error");
    case 1200:
        return QStringLiteral("fatal");
    default:
        return name.toLower();
    }
}
