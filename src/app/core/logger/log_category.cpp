/*
 * Converts log categories to names and back, and sorts loggers into categories by name prefix.
 */
#include "core/logger/log_category.h"

QString logCategoryName(LogCategory category) {
    switch (category) {
    case LogCategory::boot:
        return QStringLiteral("boot");
    case LogCategory::core:
        return QStringLiteral("core");
    case LogCategory::app:
        break;
    }
    return QStringLiteral("app");
}

std::optional<LogCategory> logCategoryByName(const QString& name) {
    for (LogCategory category : {LogCategory::boot, LogCategory::app, LogCategory::core}) {
        // Comparing with logCategoryName keeps both directions in step; case matters.
        if (logCategoryName(category) == name)
            return category;
    }
    return std::nullopt;
}

LogCategory logCategoryOf(const QString& loggerName) {
    // The dot is part of the prefix: "boot.x" is boot, but "boot" alone is app.
    if (loggerName.startsWith(u"boot."))
        return LogCategory::boot;
    if (loggerName.startsWith(u"core."))
        return LogCategory::core;
    return LogCategory::app;
}
