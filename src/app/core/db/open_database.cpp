#include "core/db/open_database.h"

#include "async/wait_at_most.h"
#include "core/db/db_files.h"
#include "core/db/lost_profiles.h"
#include "core/db/provider/db_providers.h"
#include "core/model/error_text.h"
#include "features/profile/data/profile_path_resolver.h"

#include <chrono>
#include <optional>

using platform::Unit;
using platform::unit;

namespace {

constexpr std::chrono::seconds closeLimit{3};

QCoro::Task<Unit> asUnit(QCoro::Task<void> task) {
    co_await task;
    co_return unit;
}

// Says once per start that an earlier wipe lost profiles, until the screen has told the user.
QCoro::Task<void> notePendingLoss(platform::ProviderContainer& container, const Logger& logger) {
    const std::shared_ptr<Db> db = container.read(dbProvider);
    QCoro::Task<QString> fileTask = db->file();
    const QString file = co_await fileTask;
    QCoro::Task<std::optional<LostProfilesNotice>> reading =
        db->offline<std::optional<LostProfilesNotice>>([file] { return LostProfiles::read(file); });
    const std::optional<LostProfilesNotice> notice = co_await reading;
    if (!notice)
        co_return;
    logger.warning(u"profiles were lost when the saved data was wiped; the old data is kept in " % notice->copy);
    container.notifier(lostProfilesNoticeProvider).found(*notice);
}

// The restore failed: the copy is the only place the profiles are left, so it is moved where no later wipe
// replaces it, and a note tells this and the next starts about it.
QCoro::Task<void> keepLostProfiles(Db& db, int profiles, QString stamp) {
    QCoro::Task<QString> fileTask = db.file();
    const QString file = co_await fileTask;
    QCoro::Task<Unit> keeping = db.offline<Unit>([file, profiles, stamp] {
        const QString copy = DbFiles::keepCopy(DbFiles::brokenCopyPath(file), stamp);
        LostProfiles::record(file, {profiles, copy});
        return unit;
    });
    co_await keeping;
}

} // namespace

QCoro::Task<Unit> openDatabase(platform::ProviderContainer& container, Logger logger, platform::Clock& clock,
                               AskWipeDb askWipe, RestoreSalvage restore) {
    std::optional<platform::Error> failure;
    try {
        const std::shared_ptr<Db> db = container.read(dbProvider);
        QCoro::Task<void> first = db->customStatement(QStringLiteral("SELECT 1"));
        co_await first;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!failure) {
        QCoro::Task<void> noting = notePendingLoss(container, logger);
        co_await noting;
        co_return unit;
    }

    try {
        failure->rethrow();
    } catch (const DbNewerThanAppException& newer) {
        logger.warning(u"database is newer than this app: " % newer.toString());
    } catch (...) {
        logger.severe(QStringLiteral("database can not be opened"), *failure, failure->stackTrace);
    }

    QCoro::Task<void> asking = askWipe(*failure);
    co_await asking;
    logger.info(QStringLiteral("wiping the database, as the user chose"));

    {
        const std::shared_ptr<Db> old = container.read(dbProvider);
        std::optional<platform::Error> closeFailure;
        try {
            auto closing = platform::waitAtMost(asUnit(old->close()), closeLimit, clock);
            auto closed = co_await closing;
            if (!closed)
                closeFailure = platform::Error::of(closed.error());
        } catch (...) {
            closeFailure = platform::Error::current();
        }
        if (closeFailure)
            logger.warning(QStringLiteral("closing the database failed"), *closeFailure, closeFailure->stackTrace);
    }
    container.invalidate(dbProvider);
    const std::shared_ptr<Db> db = container.read(dbProvider);

    DbSalvage salvage;
    {
        std::optional<platform::Error> salvageFailure;
        try {
            const QString directory = container.read(profilePathResolverProvider).directory();
            QCoro::Task<QString> fileTask = db->file();
            const QString file = co_await fileTask;
            const QDateTime now = clock.now();
            QCoro::Task<DbSalvage> salvaging =
                db->offline<DbSalvage>([file, directory, now] { return salvageDb(file, directory, now); });
            salvage = co_await salvaging;
            logger.info(u"salvaged " % QString::number(salvage.profiles.size()) % u" profiles and " %
                        QString::number(salvage.appProxy.size()) % u" app proxy entries");
        } catch (...) {
            salvageFailure = platform::Error::current();
        }
        if (salvageFailure) {
            logger.warning(QStringLiteral("salvaging the database failed"), *salvageFailure,
                           salvageFailure->stackTrace);
            salvage = {};
        }
    }

    QCoro::Task<void> deletion = db->deleteFiles();
    co_await deletion;
    QCoro::Task<void> fresh = db->customStatement(QStringLiteral("SELECT 1"));
    co_await fresh;

    const int profiles = static_cast<int>(salvage.profiles.size());
    std::optional<platform::Error> restoreFailure;
    try {
        QCoro::Task<void> restoring = restore(*db, std::move(salvage));
        co_await restoring;
    } catch (...) {
        restoreFailure = platform::Error::current();
    }
    if (restoreFailure) {
        logger.severe(QStringLiteral("adding back the salvaged profiles failed"), *restoreFailure,
                      restoreFailure->stackTrace);
        if (profiles > 0) {
            QCoro::Task<void> keeping =
                keepLostProfiles(*db, profiles, clock.now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
            co_await keeping;
        }
    }
    QCoro::Task<void> noting = notePendingLoss(container, logger);
    co_await noting;
    co_return unit;
}
