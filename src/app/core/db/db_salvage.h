#pragma once

#include "core/db/app_proxy_entries.h"
#include "core/db/profile_entries.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// What could still be read of a database that could not be opened: the profile rows in table order followed by
// one row per orphan profile file, and the per-app routing rows. Built once by salvageDb, then only read.
struct DbSalvage {
    std::vector<ProfileEntriesCompanion> profiles;
    std::vector<AppProxyEntriesCompanion> appProxy;
};

// Reads every readable row of the database `file` (its WAL and journal included) through a private copy, keeps
// only the first active profile active, and adds a local profile "Recovered n" for every profile file in
// `profileDirectory` whose row is gone. Never touches `file`. Read errors inside the old database are absorbed; old
// data that cannot be read at all (no room for its private copy in the temporary folder) throws
// DbSalvageFailedException, and a failure to list `profileDirectory` throws. Plain blocking file work: run it on
// the database's worker.
DbSalvage salvageDb(const QString& file, const QString& profileDirectory, const QDateTime& now);

// Ids of the profile files ("<id>.json", not "<id>.tmp.json") directly in `profileDirectory`; none when it does not
// exist; throws when it cannot be listed.
QStringList profileFileIds(const QString& profileDirectory);
