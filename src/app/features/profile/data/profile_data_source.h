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
    // watchAll with every list turned into T by `map` on the database's worker, so the GUI thread receives the
    // finished value (by reference, uncopied) and only when it changed. `map` takes the rows one at a time: a long
    // list is never held as rows and as T at once.
    template <typename T>
    platform::Stream<T> watchAllMapped(ProfilesSort sort, SortMode sortMode, std::function<T(const EachRow&)> map) {
        auto query = watchAllQuery(sort, sortMode);
        return db_->watch<T>(profileEntriesTable,
                             [query = std::move(query), map = std::move(map)](SqlConnection& connection) {
                                 return map([&](const RowSink& take) { query(connection, take); });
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
    std::function<void(SqlConnection&, const RowSink&)> watchAllQuery(ProfilesSort sort, SortMode sortMode) const;

    std::shared_ptr<Db> db_;
    platform::Clock& clock_;
};

// The name the rest of the client knows the access object by.
using ProfileDataSource = ProfileDao;
