/*
 * Serves log records as list rows and keeps slow trace work out of data(). A new copy of the
 * records comes in through setRecords, which turns the difference into row signals or a full
 * reset. A record whose origin is not ready is shown by its message alone while a detached task
 * resolves the trace, and originResolved then has that row read again. Row lookup, diffing and
 * caching all go by sequence number, so the records must arrive in ascending order of it.
 */
#include "features/log/model/log_list_model.h"

#include "async/detached.h"
#include "async/off_thread.h"
#include "core/logger/log_format.h"

#include <QPointer>

#include <algorithm>

LogListModel::LogListModel(QObject* parent)
    : QAbstractListModel(parent) {}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

// Runs from the const data(), hence the mutable set and the const_cast. The set keeps it to one
// running task per record, however often the row is read meanwhile.
void LogListModel::resolveLater(const LogRecord& record) const {
    if (resolving_.contains(record.sequenceNumber))
        return;
    resolving_.insert(record.sequenceNumber);
    const QPointer<LogListModel> self(const_cast<LogListModel*>(this));
    // The lambda takes its values as parameters, not captures: a coroutine keeps its parameters
    // across a suspension, while captures would go away with the temporary lambda. The model may
    // be gone when the trace is done, so it is held by a QPointer.
    platform::startDetached(
        [](QPointer<LogListModel> self, platform::StackTrace trace, qint64 sequenceNumber) -> QCoro::Task<void> {
            auto resolving = platform::offThread([trace] { trace.frames(); });
            co_await resolving;
            if (self)
                self->originResolved(sequenceNumber);
        }(self, *record.stackTrace, record.sequenceNumber));
}

void LogListModel::originResolved(qint64 sequenceNumber) {
    resolving_.remove(sequenceNumber);
    // The row is looked up afresh, since rows may have shifted, or the record left, while its
    // trace was being resolved.
    const auto bySequence = [](const LogRecord& record) { return record.sequenceNumber; };
    const auto at = std::ranges::lower_bound(records_, sequenceNumber, {}, bySequence);
    if (at == records_.end() || at->sequenceNumber != sequenceNumber)
        return;
    const QModelIndex changed = index(static_cast<int>(at - records_.begin()));
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole, LineRole});
}

QString clockTimeOf(LogInstant time) {
    return timeOfDayOf(time).section(QLatin1Char('.'), 0, 0);
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= records_.size())
        return {};
    const LogRecord& record = records_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        if (!originReady(record)) {
            // Left out of the cache, so that the read after originResolved can build the message
            // with its origin.
            resolveLater(record);
            return record.message;
        }
        auto cached = messages_.constFind(record.sequenceNumber);
        if (cached == messages_.cend()) {
            // Removed rows leave their messages behind, so the cache is emptied once it outgrows
            // the list: with 100 records, at more than 656 entries.
            if (messages_.size() > 4 * records_.size() + 256)
                messages_.clear();
            cached = messages_.insert(record.sequenceNumber, messageOf(record));
        }
        return *cached;
    }
    case LevelValueRole:
        return record.level.value;
    case LoggerRole:
        return record.loggerName;
    case TimeRole:
        return clockTimeOf(record.time);
    case LineRole:
        return formatRecord(record, false);
    default:
        return {};
    }
}

void LogListModel::setRecords(QList<LogRecord> records, bool sameFilters) {
    const auto bySequence = [](const LogRecord& record) { return record.sequenceNumber; };
    if (sameFilters && !records_.isEmpty() && !records.isEmpty()) {
        // Where the new copy starts in the shown one: everything before it left the ring.
        const auto first = std::ranges::lower_bound(records_, records.first().sequenceNumber, {}, bySequence);
        const auto dropped = static_cast<int>(first - records_.begin());
        const auto kept = static_cast<int>(records_.size()) - dropped;
        // With 5 to 9 shown and 7 to 11 new, dropped is 2 and kept is 3. The new record at index 2
        // is 9, the last one shown, so rows 0 and 1 go and rows 3 and 4 are added. The test of
        // kept must come before at(kept - 1), which needs a valid index.
        const bool continues = first != records_.end() && first->sequenceNumber == records.first().sequenceNumber &&
                               kept <= records.size() &&
                               records_.last().sequenceNumber == records.at(kept - 1).sequenceNumber;
        if (continues) {
            if (dropped > 0) {
                beginRemoveRows({}, 0, dropped - 1);
                records_.remove(0, dropped);
                endRemoveRows();
            }
            if (records.size() > kept) {
                beginInsertRows({}, kept, static_cast<int>(records.size()) - 1);
                records_.append(records.mid(kept));
                endInsertRows();
            }
            return;
        }
    }
    beginResetModel();
    messages_.clear();
    records_ = std::move(records);
    endResetModel();
}

std::optional<QColor> logLevelColor(int levelValue) {
    switch (levelValue) {
    case 300:
    case 400:
        return QColor(0x40, 0xC4, 0xFF);
    case 500:
    case 700:
        return QColor(0x9E, 0x9E, 0x9E);
    case 800:
        return QColor(0x8B, 0xC3, 0x4A);
    case 900:
        return QColor(0xFF, 0x98, 0x00);
    case 1000:
        return QColor(0xFF, 0x52, 0x52);
    case 1200:
        return QColor(0xF4, 0x43, 0x36);
    default:
        return std::nullopt;
    }
}

LogRowGeometry logRowGeometry(int width, int lineHeight) {
    constexpr int padding = 8;
    constexpr int gap = 4;
    constexpr int indent = 16;
    // With a line height of 16 the row is 52 high, the second line starts at 28 and the divider
    // lies at 51; at width 300 the divider runs from 16 to 284.
    const int height = padding + lineHeight + gap + lineHeight + padding;
    return {height, padding, padding + lineHeight + gap, height - 1, indent, width - indent};
}
