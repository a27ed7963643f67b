#pragma once

#include "async/stream.h"
#include "core/db/db.h"
#include "core/db/provider/db_providers.h"
#include "features/app_based_routing/model/per_app_proxy_backup.h"
#include "features/app_based_routing/model/pkg_flag.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <memory>
#include <vector>

// The rows of app_proxy_entries: the user's per-app routing marks and those of the automatic selection. Every
// write that changes more than one row runs in one transaction.
class AppProxyDao {
public:
    explicit AppProxyDao(std::shared_ptr<Db> db) : db_(std::move(db)) {}

    // The rows of the mode whose package is one of `packages`, again after every write; an empty set gives one
    // empty list without a query.
    platform::Stream<std::vector<AppProxyEntry>> watchFilterForDisplay(AppProxyMode mode, QSet<QString> packages);
    // One toggle of the package's row (pkg_flag::toggled).
    QCoro::Task<void> updatePkg(AppProxyMode mode, QString package);
    QCoro::Task<void> clearAll(AppProxyMode mode);
    // The packages of the mode whose flags hold the flag's bit.
    QCoro::Task<QStringList> getPkgsByFlag(PkgFlag flag, AppProxyMode mode);
    // Clears every "removed" mark of the mode and deletes the rows that leave empty.
    QCoro::Task<void> revertForceDeselection(AppProxyMode mode);
    // Replaces the user's marks of both modes by the backup's, keeping the automatic ones.
    QCoro::Task<void> importPkgs(PerAppProxyBackup backup);

private:
    QCoro::Task<void> importing(std::shared_ptr<const PerAppProxyBackup> backup);

    std::shared_ptr<Db> db_;
};

extern const platform::Provider<std::shared_ptr<AppProxyDao>> appProxyDataSourceProvider;
