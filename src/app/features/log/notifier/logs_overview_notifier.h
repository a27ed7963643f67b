#pragma once

#include "async/clock.h"
#include "core/logger/log_category.h"
#include "core/logger/log_record.h"
#include "core/logger/logger.h"
#include "state/providers.h"

#include <QList>
#include <chrono>
#include <memory>
#include <optional>

// What the logs page shows: a filtered copy of the in-memory ring, and the filters that made it.
struct LogsOverviewState {
    QList<LogRecord> logs;
    bool paused = false;
    QString text;
    LoggingLevel minLevel = LoggingLevel::warning;
    std::optional<LogCategory> category;

    // Records compare by their sequence numbers: the ring hands each record one of its own.
    bool operator==(const LogsOverviewState& other) const;
    QString toString() const;
};

// Keeps a filtered copy of the log ring for the logs page, refreshed every 400 ms while the page is shown, not
// paused and the ring changed. The level and category filters and the ring's capacity are stored; the search text
// and the pause are not. Lives while the page (or a sheet of it) listens.
class LogsOverviewNotifier : public platform::Notifier<LogsOverviewState>, private AppLogger {
public:
    static constexpr std::chrono::milliseconds pollInterval{400};

    LogsOverviewNotifier();

    LogsOverviewState build(platform::Ref& ref) override;

    void setVisible(bool visible);
    void filterText(std::optional<QString> text);
    QCoro::Task<void> filterLevel(LoggingLevel level);
    QCoro::Task<void> filterCategory(std::optional<LogCategory> category);
    void clear();
    void pause();
    void resume();
    QCoro::Task<void> setCapacity(int capacity);

private:
    void poll();
    void refresh();
    QList<LogRecord> viewOf(const LogsOverviewState& state) const;

    std::unique_ptr<platform::TimerHandle> timer_;
    qint64 copiedRevision_ = -1;
    bool visible_ = true;
};

extern const platform::NotifierProvider<LogsOverviewNotifier> logsOverviewNotifierProvider;

// The buffer sizes the logs page cycles through: the one after `current`, 1000 after 5000 and after any other.
int nextBufferSize(int current);
