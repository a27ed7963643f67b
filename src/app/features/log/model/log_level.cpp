/*
 * Keeps the list of offered levels, built on the first call and shared afterwards.
 */
#include "features/log/model/log_level.h"

const QList<LogLevel>& logLevelChoices() {
    static const QList<LogLevel> choices{LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::warn,
                                         LogLevel::error};
    return choices;
}
