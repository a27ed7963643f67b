#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "core/db/db.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_sort_enum.h"

#include <QCoro/QCoroTask>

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
    // The active row, or none; only changes are delivered.
    platform::Stream<std::optional<ProfileEntry>> watchActiveProfile();
    // The number of rows; only changes are delivered.
    platform::Stream<int> watchProfilesCount();

    QCoro::Task<std::optional<ProfileEntry>> getById(QString id);
    // The row whose url is exactly `url`.
    QCoro::Task<std::optional<ProfileEntry>> getByUrl(QString url);
    QCoro::Task<std::optional<ProfileEntry>> getByName(QString name);

    // Stores the row; an active one makes every other row inactive, and a name already taken gets random
    // digits appended until it is free. Throws InvalidDataException before any SQL for invalid values.
    QCoro::Task<void> insert(ProfileEntriesCompanion entry);
    // Writes the given columns of the row; a gone row is logged and left alone.
    QCoro::Task<void> edit(QString id, ProfileEntriesCompanion entry);
    // Deletes the row; when it was the active one another row (the first found) becomes active.
    QCoro::Task<void> deleteById(QString id, bool isActive);

private:
    std::shared_ptr<Db> db_;
    platform::Clock& clock_;
};

// The name the rest of the client knows the access object by.
using ProfileDataSource = ProfileDao;
