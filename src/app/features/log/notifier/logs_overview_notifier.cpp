/*
 * Polls the log ring and publishes a filtered copy of it as state. Building starts a chain of
 * timers, reads the stored filters and takes the first copy. The ring's change count, noted with
 * each copy, tells a later tick whether a new one is needed. The filter setters put the filter
 * into the state first and copy second, because the copy takes its filters from the state.
 */
#include "features/log/notifier/logs_overview_notifier.h"

#include "core/logger/log_ring_provider.h"
#include "core/preferences/preferences.h"
#include "core/utils/clock_provider.h"

#include <QPointer>
#include <array>

bool LogsOverviewState::operator==(const LogsOverviewState& other) const {
    // The sizes are compared here, so that one index is valid for both lists in the loop below.
    if (paused != other.paused || text != other.text || minLevel != other.minLevel || category != other.category ||
        logs.size() != other.logs.size())
        return false;
    for (qsizetype i = 0; i < logs.size(); ++i) {
        if (logs.at(i).sequenceNumber != other.logs.at(i).sequenceNumber)
            return false;
    }
    return true;
}

QString LogsOverviewState::toString() const {
    return QStringLiteral("LogsOverviewState(logs: %1, paused: %2, text: %3, minLevel: %4, category: %5)")
        .arg(logs.size())
        .arg(paused ? QStringLiteral("true") : QStringLiteral("false"), text, minLevel.name,
             category ? logCategoryName(*category) : QStringLiteral("null"));
}

int nextBufferSize(int current) {
    static constexpr std::array sizes{1000, 2500, 5000};
    // Stops one short of the end so that i + 1 stays inside the array: 1000 gives 2500 and 2500
    // gives 5000.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        if (sizes[i] == current)
            return sizes[i + 1];
    }
    return sizes.front();
}

LogsOverviewNotifier::LogsOverviewNotifier()
    : AppLogger(QStringLiteral("LogsOverviewNotifier")) {}

LogsOverviewState LogsOverviewNotifier::build(platform::Ref& ref) {
    ref.onDispose([this] { timer_.reset(); });
    poll();
    copiedRevision_ = ref.read(logRingProvider)->changeCount();
    LogsOverviewState state;
    state.minLevel = ref.read(Preferences::logFilterLevel);
    state.category = ref.read(Preferences::logFilterCategory);
    state.logs = viewOf(state);
    return state;
}

void LogsOverviewNotifier::poll() {
    QPointer self(this);
    timer_ = ref().read(clockProvider)->schedule(pollInterval, [self] {
        if (!self)
            return;
        // Schedules the next tick before the checks, so the chain goes on while the page is hidden
        // or paused and nothing has to restart it.
        self->poll();
        if (!self->visible_ || self->state().paused)
            return;
        if (self->ref().read(logRingProvider)->changeCount() != self->copiedRevision_)
            self->refresh();
    });
}

QList<LogRecord> LogsOverviewNotifier::viewOf(const LogsOverviewState& state) const {
    return ref().read(logRingProvider)->view(state.category, state.minLevel, state.text);
}

// Does not look at the pause, so a new filter, a clear or a return to view updates a paused list
// too.
void LogsOverviewNotifier::refresh() {
    // Noted before the copy is made: a change that lands between the two then differs from the
    // noted count and is picked up by the next tick.
    copiedRevision_ = ref().read(logRingProvider)->changeCount();
    LogsOverviewState next = state();
    next.logs = viewOf(next);
    setState(std::move(next));
}

void LogsOverviewNotifier::setVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    if (visible)
        refresh();
}

void LogsOverviewNotifier::filterText(std::optional<QString> text) {
    LogsOverviewState next = state();
    next.text = text.value_or(QString());
    setState(std::move(next));
    refresh();
}

// The page shows the new level and its records before the wait for the preference begins, so
// storing does not delay the filter.
QCoro::Task<void> LogsOverviewNotifier::filterLevel(LoggingLevel level) {
    LogsOverviewState next = state();
    next.minLevel = level;
    setState(std::move(next));
    refresh();
    co_await ref().notifier(Preferences::logFilterLevel).update(level);
}

QCoro::Task<void> LogsOverviewNotifier::filterCategory(std::optional<LogCategory> category) {
    LogsOverviewState next = state();
    next.category = category;
    setState(std::move(next));
    refresh();
    co_await ref().notifier(Preferences::logFilterCategory).update(category);
}

void LogsOverviewNotifier::clear() {
    loggy().debug(QStringLiteral("clearing"));
    ref().read(logRingProvider)->clear();
    refresh();
}

void LogsOverviewNotifier::pause() {
    loggy().debug(QStringLiteral("pausing"));
    LogsOverviewState next = state();
    next.paused = true;
    setState(std::move(next));
}

// Lifts the pause and brings in the new copy in one state change, so listeners do not see the old
// list as running first.
void LogsOverviewNotifier::resume() {
    loggy().debug(QStringLiteral("resuming"));
    LogsOverviewState next = state();
    next.paused = false;
    copiedRevision_ = ref().read(logRingProvider)->changeCount();
    next.logs = viewOf(next);
    setState(std::move(next));
}

// The ring is resized before the copy, so the page shows what it holds at the new capacity; the
// preference is updated last.
QCoro::Task<void> LogsOverviewNotifier::setCapacity(int capacity) {
    ref().read(logRingProvider)->setCapacity(capacity);
    refresh();
    co_await ref().notifier(Preferences::logBufferSize).update(capacity);
}

const platform::NotifierProvider<LogsOverviewNotifier> logsOverviewNotifierProvider{"logsOverviewNotifierProvider",
                                                                                    platform::Lifetime::autoDispose()};
