/*
 * Keeps a bounded queue of records: new ones enter at the back, and the oldest leave at the front
 * when there are too many. Each change raises the counter that readers poll, and view() copies the
 * matching records out.
 */
#include "core/logger/log_ring.h"

#include <algorithm>

LogRing::LogRing(int capacity)
    : capacity_(std::clamp(capacity, minCapacity, maxCapacity)) {}

void LogRing::setCapacity(int capacity) {
    capacity_ = std::clamp(capacity, minCapacity, maxCapacity);
    trim();
    ++changeCount_;
}

void LogRing::add(LogRecord record) {
    records_.push_back(std::move(record));
    // With capacity 3 and records 1, 2, 3 held, adding 4 leaves 2, 3, 4.
    trim();
    ++changeCount_;
}

void LogRing::clear() {
    records_.clear();
    ++changeCount_;
}

QList<LogRecord> LogRing::view(std::optional<LogCategory> category, const LoggingLevel& minLevel,
                               const QString& text) const {
    QList<LogRecord> result;
    for (const LogRecord& record : records_) {
        if (record.level < minLevel)
            continue;
        if (category && logCategoryOf(record.loggerName) != *category)
            continue;
        if (!text.isEmpty() && !record.message.contains(text))
            continue;
        result.append(record);
    }
    return result;
}

void LogRing::trim() {
    while (static_cast<qint64>(records_.size()) > qMax(capacity_, 0))
        records_.pop_front();
}
