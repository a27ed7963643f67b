#pragma once

#include "core/preferences/preference_enums.h"

#include <QList>

// The proxy core's log level, stored and written to the core by its name.
enum class LogLevel { trace, debug, info, warn, error, fatal, panic };

template <> struct EnumNames<LogLevel> {
    static constexpr std::array names{"trace", "debug", "info", "warn", "error", "fatal", "panic"};
};

// The levels offered for choice: fatal and panic are valid stored values but never offered.
const QList<LogLevel>& logLevelChoices();
