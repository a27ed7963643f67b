#include "core/db/open_database.h"

#include "async/wait_at_most.h"
#include "core/db/db_files.h"
#include "core/db/db_wipe_journal.h"
#include "core/db/lost_profiles.h"
#include "core/db/provider/db_providers.h"
#include "core/model/error_text.h"
#include "features/profile/data/profile_path_resolver.h"

#include <QFileInfo>

#include <chrono>
#include <optional>
#include <sqlite3.h>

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
// replaces it, and a note tells this and the next starts about it. Without an old database file there is no copy
// (`copy` is empty): the profile files themselves stay (older than the new database, no sweep takes them) and the
// note names them.
QCoro::Task<void> keepLostProfiles(Db& db, int profiles, QString stamp, QString copy, QString profileDirectory) {
    QCoro::Task<QString> fileTask = db.file();
    const QString file = co_await fileTask;
    QCoro::Task<Unit> keeping = db.offline<Unit>([file, profiles, stamp, copy, profileDirectory] {
        const bool copied = !copy.isEmpty();
        LostProfiles::record(file, {profiles, copied ? DbFiles::keepCopy(copy, stamp) : profileDirectory, copied});
        return unit;
    });
    co_await keeping;
}

// A file emptied to zero bytes, or gone, while profile files remain: SQLite would make a new database and every
// profile would silently vanish from the list (and the next start's sweep would take their files), so it counts as
// damaged and goes the salvage's way.
QCoro::Task<void> refuseEmptiedFile(Db& db, QString profileDirectory) {
    QCoro::Task<QString> fileTask = db.file();
    const QString file = co_await fileTask;
    QCoro::Task<Unit> checking = db.offline<Unit>([file, profileDirectory] {
        const QFileInfo info(file);
        const bool missing = !info.exists() && !info.isSymLink();
        if (!missing && (!info.isFile() || info.size() != 0))
            return unit;
        const int profiles = static_cast<int>(profileFileIds(profileDirectory).size());
        if (profiles > 0 && missing)
            throw DbFileMissingException(file, profiles);
        if (profiles > 0)
            throw DbFileEmptyException(file, profiles);
        return unit;
    });
    co_await checking;
}

// "SELECT 1" opens the file and brings its schema up to date; damaged pages further in pass that, so the check
// walks every page too (PRAGMA quick_check: the b-tree structure, without comparing indexes to tables).
QCoro::Task<void> checkDatabase(platform::ProviderContainer& container) {
    const std::shared_ptr<Db> db = container.read(dbProvider);
    QCoro::Task<void> emptied = refuseEmptiedFile(*db, container.read(profilePathResolverProvider).directory());
    co_await emptied;
    QCoro::Task<void> first = db->customStatement(QStringLiteral("SELECT 1"));
    co_await first;
    QCoro::Task<void> pages = db->read([](SqlConnection& connection) {
        const QString sql = QStringLiteral("PRAGMA quick_check(1)");
        QString verdict;
        connection.select(sql, {}, [&](const SqlRow& row) { verdict = row.text(0); });
        if (verdict != QLatin1String("ok"))
            throw SqliteException(SQLITE_CORRUPT, SQLITE_CORRUPT,
                                  QStringLiteral("database disk image is malformed: ") + verdict, sql);
    });
    co_await pages;
}

void logOpenFailure(const Logger& logger, const platform::Error& failure) {
    try {
        failure.rethrow();
    } catch (const DbNewerThanAppException& newer) {
        logger.warning(u"database is newer than this app: " % newer.toString());
    } catch (...) {
        logger.severe(QStringLiteral("database can not be opened"), failure, failure.stackTrace);
    }
}


void reach(const WipeProbe& probe, WipeStep step) {
    if (probe)
        probe(step);
}

QCoro::Task<void> closeOld(platform::ProviderContainer& container, const Logger& logger, platform::Clock& clock) {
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

// Reads what can be read of the copy and lists the profile files. Any failure stops the wipe: going on would
// bring back none of the rows, or none of the files.
QCoro::Task<DbSalvage> salvageCopy(Db& db, QString copy, QString file, QString profileDirectory, QDateTime now) {
    const QString source = copy.isEmpty() ? file : copy;
    std::optional<platform::Error> failure;
    DbSalvage salvage;
    try {
        QCoro::Task<DbSalvage> salvaging = db.offline<DbSalvage>(
            [source, profileDirectory, now] { return salvageDb(source, profileDirectory, now); });
        salvage = co_await salvaging;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!failure)
        co_return salvage;
    try {
        failure->rethrow();
    } catch (const DbSalvageFailedException&) {
        throw;
    } catch (...) {
        throw DbSalvageFailedException(errorText(failure->exception));
    }
}

// The new database, built under its own name beside the old file and written back into; answers the restore's
// failure, if any. Whatever an earlier attempt left there goes first.
QCoro::Task<std::optional<platform::Error>> buildNew(platform::ProviderContainer& container, Db& db, QString file,
                                                     DbSalvage salvage, const RestoreSalvage& restore,
                                                     const WipeProbe& probe) {
    QCoro::Task<Unit> discarding = db.offline<Unit>([file] {
        DbWipeJournal::discardBuilding(file);
        return unit;
    });
    co_await discarding;
    const QString folder = QFileInfo(file).absolutePath();
    auto building = std::make_unique<Db>([folder]() -> QCoro::Task<QString> { co_return folder; },
                                         container.read(platformFoldersProvider).temporary, nullptr,
                                         QFileInfo(DbWipeJournal::buildingPath(file)).fileName());
    QCoro::Task<void> creating = building->customStatement(QStringLiteral("SELECT 1"));
    co_await creating;
    reach(probe, WipeStep::built);
    std::optional<platform::Error> restoreFailure;
    try {
        QCoro::Task<void> restoring = restore(*building, std::move(salvage));
        co_await restoring;
    } catch (...) {
        restoreFailure = platform::Error::current();
    }
    QCoro::Task<void> closing = building->close();
    co_await closing;
    co_return restoreFailure;
}

// The user confirmed (now or on an earlier start a kill cut short): closes the old connection (3 s at most), drops
// dbProvider's instance, copies the old file aside and records the wipe (or takes up the one recorded), salvages
// the copy, builds the new database under its own name, writes the salvage into it and renames it over the old
// file. Until that rename the old file stays as it was, and the record lets the next start finish the wipe.
QCoro::Task<Unit> wipeAndRestore(platform::ProviderContainer& container, Logger logger, platform::Clock& clock,
                                 RestoreSalvage restore, WipeProbe probe) {
    logger.info(QStringLiteral("wiping the database, as the user chose"));
    QCoro::Task<void> closing = closeOld(container, logger, clock);
    co_await closing;
    container.invalidate(dbProvider);
    const std::shared_ptr<Db> db = container.read(dbProvider);
    QCoro::Task<QString> fileTask = db->file();
    const QString file = co_await fileTask;

    QCoro::Task<DbWipeJournal::Pending> beginning = db->offline<DbWipeJournal::Pending>([file] {
        if (auto pending = DbWipeJournal::pending(file))
            return *pending;
        return DbWipeJournal::begin(file);
    });
    const DbWipeJournal::Pending wipe = co_await beginning;
    reach(probe, WipeStep::copied);

    const QString profileDirectory = container.read(profilePathResolverProvider).directory();
    QCoro::Task<DbSalvage> salvaging = salvageCopy(*db, wipe.copy, file, profileDirectory, clock.now());
    DbSalvage salvage = co_await salvaging;
    logger.info(u"salvaged " % QString::number(salvage.profiles.size()) % u" profiles and " %
                QString::number(salvage.appProxy.size()) % u" app proxy entries");
    reach(probe, WipeStep::salvaged);

    const int profiles = static_cast<int>(salvage.profiles.size());
    QCoro::Task<std::optional<platform::Error>> building =
        buildNew(container, *db, file, std::move(salvage), restore, probe);
    const std::optional<platform::Error> restoreFailure = co_await building;
    reach(probe, WipeStep::filled);
    QCoro::Task<Unit> placing = db->offline<Unit>([file] {
        DbFiles::putInPlace(DbWipeJournal::buildingPath(file), file);
        return unit;
    });
    co_await placing;
    reach(probe, WipeStep::inPlace);

    if (restoreFailure) {
        logger.severe(QStringLiteral("adding back the salvaged profiles failed"), *restoreFailure,
                      restoreFailure->stackTrace);
        if (profiles > 0) {
            QCoro::Task<void> keeping =
                keepLostProfiles(*db, profiles, clock.now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                 wipe.copy, profileDirectory);
            co_await keeping;
        }
    }
    QCoro::Task<Unit> finishing = db->offline<Unit>([file] {
        DbWipeJournal::finish(file);
        return unit;
    });
    co_await finishing;
    QCoro::Task<void> fresh = db->customStatement(QStringLiteral("SELECT 1"));
    co_await fresh;
    QCoro::Task<void> noting = notePendingLoss(container, logger);
    co_await noting;
    co_return unit;
}

// The wipe stops, replacing nothing, when the copy it keeps cannot be made whole (a full disk) or the old data cannot
// be read (a full temporary folder): the prompt says so, and trying again takes the wipe the user confirmed up again.
QCoro::Task<Unit> wipeOnceCopied(platform::ProviderContainer& container, Logger logger, platform::Clock& clock,
                                 AskWipeDb askWipe, RestoreSalvage restore, WipeProbe probe) {
    for (;;) {
        std::optional<platform::Error> failure;
        QString stopped;
        try {
            QCoro::Task<Unit> wiping = wipeAndRestore(container, logger, clock, restore, probe);
            co_await wiping;
            co_return unit;
        } catch (const DbCopyFailedException&) {
            failure = platform::Error::current();
            stopped = QStringLiteral("the wipe stopped before deleting anything: the old data could not be copied");
        } catch (const DbSalvageFailedException&) {
            failure = platform::Error::current();
            stopped = QStringLiteral("the wipe stopped before replacing anything: the old data could not be read");
        }
        logger.severe(stopped, *failure, failure->stackTrace);
        QCoro::Task<void> asking = askWipe(*failure);
        co_await asking;
    }
}

// Whether a wipe the user confirmed was cut short (a kill, a power cut); it is finished before anything else.
QCoro::Task<bool> wipeWasCutShort(platform::ProviderContainer& container) {
    const std::shared_ptr<Db> db = container.read(dbProvider);
    QCoro::Task<QString> fileTask = db->file();
    const QString file = co_await fileTask;
    QCoro::Task<bool> looking =
        db->offline<bool>([file] { return DbWipeJournal::pending(file).has_value(); });
    co_return co_await looking;
}

// Problems a wipe cannot mend: the prompt offers to try again once the user has dealt with them.
bool isRetried(DbProblem problem) {
    return problem == DbProblem::inUse || problem == DbProblem::notAFile || problem == DbProblem::notWritable;
}

} // namespace

QCoro::Task<Unit> openDatabase(platform::ProviderContainer& container, Logger logger, platform::Clock& clock,
                               AskWipeDb askWipe, RestoreSalvage restore, WipeProbe probe) {
    QCoro::Task<bool> looking = wipeWasCutShort(container);
    const bool cutShort = co_await looking;
    if (cutShort) {
        logger.warning(QStringLiteral("finishing the wipe of the saved data that was cut short"));
        QCoro::Task<Unit> finishing = wipeOnceCopied(container, logger, clock, askWipe, std::move(restore), probe);
        co_await finishing;
        co_return unit;
    }
    std::optional<platform::Error> failure;
    for (;;) {
        failure.reset();
        try {
            QCoro::Task<void> checking = checkDatabase(container);
            co_await checking;
        } catch (...) {
            failure = platform::Error::current();
        }
        if (!failure) {
            QCoro::Task<void> noting = notePendingLoss(container, logger);
            co_await noting;
            co_return unit;
        }
        logOpenFailure(logger, *failure);
        QCoro::Task<void> asking = askWipe(*failure);
        co_await asking;
        // A file another program holds, a path that is no file, or data that cannot be written is never wiped: the
        // prompt offered to try again once the user has dealt with it.
        if (!isRetried(dbProblemOf(failure->exception)))
            break;
        logger.info(QStringLiteral("opening the database again, as the user chose"));
        QCoro::Task<void> closing = container.read(dbProvider)->close();
        co_await closing;
    }
    QCoro::Task<Unit> wiping = wipeOnceCopied(container, logger, clock, askWipe, std::move(restore), probe);
    co_await wiping;
    co_return unit;
}

QCoro::Task<Unit> recoverDamagedDatabase(platform::ProviderContainer& container, Logger logger, platform::Clock& clock,
                                         AskWipeDb askWipe, platform::Error damage, RestoreSalvage restore,
                                         WipeProbe probe) {
    logger.severe(QStringLiteral("the database is damaged"), damage, damage.stackTrace);
    QCoro::Task<void> asking = askWipe(damage);
    co_await asking;
    QCoro::Task<Unit> wiping = wipeOnceCopied(container, logger, clock, askWipe, std::move(restore), probe);
    co_await wiping;
    co_return unit;
}
