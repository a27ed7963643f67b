#pragma once

#include <QList>
#include <QString>
#include <optional>

// A record's level. Levels compare by value; the names are also the stored form of the level filter.
struct LoggingLevel {
    QString name;
    int value = 0;

    static const LoggingLevel all;
    static const LoggingLevel finest;
    static const LoggingLevel finer;
    static const LoggingLevel fine;
    static const LoggingLevel config;
    static const LoggingLevel info;
    static const LoggingLevel warning;
    static const LoggingLevel severe;
    static const LoggingLevel shout;
    static const LoggingLevel off;

    // ALL to OFF, ascending.
    static const QList<LoggingLevel>& values();
    static std::optional<LoggingLevel> byName(const QString& name);

    // "trace", "debug", "info", "warn", "error" or "fatal" by value; any other value gives the name in lower case.
    QString shortName() const;

    friend bool operator==(const LoggingLevel& a, const LoggingLevel& b) { return a.value == b.value; }
    friend auto operator<=>(const LoggingLevel& a, const LoggingLevel& b) { return a.value <=> b.value; }
};

// Defined here, not in a source file: objects of other files copy them while they are initialised (the preferences'
// defaults), and an inline definition the header brings in is initialised before them.
inline const LoggingLevel LoggingLevel::all{QStringLiteral("ALL"), 0};
inline const LoggingLevel LoggingLevel::finest{QStringLiteral("FINEST"), 300};
inline const LoggingLevel LoggingLevel::finer{QStringLiteral("FINER"), 400};
inline const LoggingLevel LoggingLevel::fine{QStringLiteral("FINE"), 500};
inline const LoggingLevel LoggingLevel::config{QStringLiteral("CONFIG"), 700};
inline const LoggingLevel LoggingLevel::info{QStringLiteral("INFO"), 800};
inline const LoggingLevel LoggingLevel::warning{QStringLiteral("WARNING"), 900};
inline const LoggingLevel LoggingLevel::severe{QStringLiteral("SEVERE"), 1000};
inline const LoggingLevel LoggingLevel::shout{QStringLiteral("SHOUT"), 1200};
inline const LoggingLevel LoggingLevel::off{QStringLiteral("OFF"), 2000};
