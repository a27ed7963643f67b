#pragma once

#include "core/logger/log_category.h"
#include "core/logger/log_record.h"

#include <QList>
#include <deque>
#include <optional>

// The most recent records in memory, oldest first. Readers poll changeCount instead of being called per record.
class LogRing {
public:
    static constexpr int defaultCapacity = 1000;
    // The capacity is kept within these bounds, whatever the stored preference says.
    static constexpr int minCapacity = 1;
    static constexpr int maxCapacity = 5000;

    explicit LogRing(int capacity = defaultCapacity);

    int capacity() const { return capacity_; }
    void setCapacity(int capacity);
    qint64 changeCount() const { return changeCount_; }
    int length() const { return static_cast<int>(records_.size()); }

    void add(LogRecord record);
    void clear();

    // Records at or above minLevel, of the category when given, whose message contains text (case-sensitive)
    // when text is not empty; oldest first.
    QList<LogRecord> view(std::optional<LogCategory> category, const LoggingLevel& minLevel,
                          const QString& text = {}) const;

private:
    void trim();

    int capacity_;
    qint64 changeCount_ = 0;
    std::deque<LogRecord> records_;
};
