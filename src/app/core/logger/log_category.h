#pragma once

#include <QString>
#include <optional>

// The categories the log ring filters by; the filter preference stores the name.
enum class LogCategory { boot, app, core };

QString logCategoryName(LogCategory category);
std::optional<LogCategory> logCategoryByName(const QString& name);

// "boot." loggers are boot, "core." loggers are core, every other name (app. and infra. alike) is app.
LogCategory logCategoryOf(const QString& loggerName);
