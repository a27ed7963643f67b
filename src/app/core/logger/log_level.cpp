#include "core/logger/log_level.h"

const LoggingLevel LoggingLevel::all{QStringLiteral("ALL"), 0};
const LoggingLevel LoggingLevel::finest{QStringLiteral("FINEST"), 300};
const LoggingLevel LoggingLevel::finer{QStringLiteral("FINER"), 400};
const LoggingLevel LoggingLevel::fine{QStringLiteral("FINE"), 500};
const LoggingLevel LoggingLevel::config{QStringLiteral("CONFIG"), 700};
const LoggingLevel LoggingLevel::info{QStringLiteral("INFO"), 800};
const LoggingLevel LoggingLevel::warning{QStringLiteral("WARNING"), 900};
const LoggingLevel LoggingLevel::severe{QStringLiteral("SEVERE"), 1000};
const LoggingLevel LoggingLevel::shout{QStringLiteral("SHOUT"), 1200};
const LoggingLevel LoggingLevel::off{QStringLiteral("OFF"), 2000};

const QList<LoggingLevel>& LoggingLevel::values() {
    static const QList<LoggingLevel> levels{all, finest, finer, fine, config, info, warning, severe, shout, off};
    return levels;
}

std::optional<LoggingLevel> LoggingLevel::byName(const QString& name) {
    for (const LoggingLevel& level : values()) {
        if (level.name == name)
            return level;
    }
    return std::nullopt;
}

QString LoggingLevel::shortName() const {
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
