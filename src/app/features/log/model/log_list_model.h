#pragma once

#include "core/logger/log_record.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

// The logs page's rows. A new copy of the ring is diffed against the shown one by sequence number: records that
// left the front are removed and new ones appended, so the view keeps its position and only the changed rows are
// laid out; anything else (a filter change, a clear) resets the model.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1, LevelValueRole, LoggerRole, TimeRole, LineRole };

    explicit LogListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // `sameFilters`: the copy was made with the filters of the shown one, so it may continue it.
    void setRecords(QList<LogRecord> records, bool sameFilters = true);
    const LogRecord& record(int row) const { return records_.at(row); }

private:
    // A row whose trace is not resolved yet shows its message alone; the trace is resolved off the GUI thread (that
    // reads debug information) and the row is shown again with its origin.
    void resolveLater(const LogRecord& record) const;
    void originResolved(qint64 sequenceNumber);

    QList<LogRecord> records_;
    // Messages with their origin, made when a row is first shown.
    mutable QHash<qint64, QString> messages_;
    mutable QSet<qint64> resolving_;
};

// "HH:MM:SS" of a record's local time.
QString clockTimeOf(LogInstant time);

// The colour of a level's name on a log row: light blue accent for 300 and 400, grey for 500 and 700, light green
// for 800, orange for 900, red accent for 1000, red for 1200; none (the text colour) for any other value.
std::optional<QColor> logLevelColor(int levelValue);

// A log row: 8 above, the name line, 4 between, the message line, 8 below (the divider is drawn in the last pixel).
struct LogRowGeometry {
    int height;
    int firstLineTop;
    int secondLineTop;
    int dividerY;
    int dividerLeft;
    int dividerRight;
};
LogRowGeometry logRowGeometry(int width, int lineHeight);
