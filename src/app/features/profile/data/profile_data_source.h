#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "core/db/db.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_sort_enum.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The rows of profile_entries: watched lists, look-ups and the three writes, each write in one transaction
// that keeps at most one row active. A stored row that cannot be read (an unknown type name, a broken date)
// is left out of every result with a warning instead of failing the whole query.
class ProfileDao : public InfraLogger {
public:
    explicit ProfileDao(std::shared_ptr<Db> db, platform::Clock& clock = platform::Clock::system());

    // Active first, then pinned, then usable (traffic left and not expired at the time of this call), then the
    // chosen key in the chosen direction. A new list after every write that changes it.
    platform::Stream<std::vector<ProfileEntry>> watchAll(ProfilesSort sort, SortMode sortMode);
    // Hands every readable row of one run of the query to `take`, in order.
    using RowSink = std::function<void(ProfileEntry&&)>;
    using EachRow = std::function<void(const RowSink& take)>;
    // One run of the list for a mapping: `each` hands every row. After a write that named the only rows it
    // touched, `named` holds their ids, `touched` those of them still stored and readable, and `order` the id of
    // every stored row in list order, so a mapping that kept its previous list re-maps only the touched rows.
    struct Rows {
        EachRow each;
        std::optional<QStringList> named;
        std::vector<ProfileEntry> touched;
        std::vector<QString> order;
    };
    // watchAll with every list turned into T by `map` on the database's worker, so the GUI thread receives the
    // finished value (by reference, uncopied) and only when it changed. `map` takes the rows one at a time: a long
    // list is never held as rows and as T at once.
    template <typename T>
    platform::Stream<T> watchAllMapped(ProfilesSort sort, SortMode sortMode, std::function<T(const Rows&)> map) {
        // The order, "now" included, is fixed here; later runs after writes reuse it.
        const QString now = nowText();
        auto query = watchAllQuery(sort, sortMode, now);
        auto order = watchAllOrder(sort, sortMode, now);
        return db_->watchChanges<T>(
            profileEntriesTable, [query = std::move(query), order = std::move(order),
                                  map = std::move(map)](SqlConnection& connection, const DbChange* change) {
                Rows rows{[&](const RowSink& take) { query(connection, take); }, std::nullopt, {}, {}};
                if (change && change->rows) {
                    rows.named = *change->rows;
                    rows.touched = readTouched(connection, *change->rows);
                    rows.order = order(connection);
                }
                return map(rows);
            });
    }
    // The active row, or none; only changes are delivered.
    platform::Stream<std::optional<ProfileEntry>> watchActiveProfile();
    // The number of rows; only changes are delivered.
    platform::Stream<int> watchProfilesCount();

    QCoro::Task<std::optional<ProfileEntry>> getById(QString id);
    // The row whose url is exactly `url`.
    QCoro::Task<std::optional<ProfileEntry>> getByUrl(QString url);
    QCoro::Task<std::optional<ProfileEntry>> getByName(QString name);
    // The id of every stored row, readable or not.
    QCoro::Task<QSet<QString>> allIds();
    // When the database file was created, when the file system keeps that.
    QCoro::Task<std::optional<QDateTime>> fileCreated();

    // Stores the row; an active one makes every other row inactive, and a name already taken gets random
    // digits appended until it is free. Throws InvalidDataException before any SQL for invalid values.
    QCoro::Task<void> insert(ProfileEntriesCompanion entry);
    // Writes the given columns of the row; a gone row is logged and left alone.
    QCoro::Task<void> edit(QString id, ProfileEntriesCompanion entry);
    // Deletes the row; when it was the active one another row (the first found) becomes active.
    QCoro::Task<void> deleteById(QString id, bool isActive);

private:
    // The ordered SELECT of watchAll, its terms ("now" included) fixed at this call.
    static std::function<void(SqlConnection&, const RowSink&)> watchAllQuery(ProfilesSort sort, SortMode sortMode,
                                                                             const QString& now);
    // The ids alone in the same order.
    static std::function<std::vector<QString>(SqlConnection&)> watchAllOrder(ProfilesSort sort, SortMode sortMode,
                                                                             const QString& now);
    QString nowText() const;
    // The readable rows of these ids.
    static std::vector<ProfileEntry> readTouched(SqlConnection& connection, const QStringList& ids);
    // ORDER BY of watchAll, with "now" as ?1.
    static QString watchAllOrderBy(ProfilesSort sort, SortMode sortMode);

    std::shared_ptr<Db> db_;
    platform::Clock& clock_;
};

// The name the rest of the client knows the access object by.
using ProfileDataSource = ProfileDao;
