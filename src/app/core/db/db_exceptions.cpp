/*
 * Builds the message texts of the database errors and sorts caught errors into the cases the rest
 * of the program acts on. The constructors put all details into what() as UTF-8, and a few also
 * keep the numbers or the statement for callers. The two functions at the end rethrow a stored
 * exception to learn its type, so they need a non-null pointer.
 */
#include "core/db/db_exceptions.h"

#include <sqlite3.h>

namespace {

std::string sqliteText(int code, const QString& message, const QString& statement) {
    // The message is filled in last and the statement is appended without arg(), so a "%1" inside
    // either, as in a LIKE pattern, stays as it is.
    QString text = QStringLiteral("SqliteException(%1): %2").arg(code).arg(message);
    if (!statement.isEmpty())
        text += QStringLiteral(", while running: ") + statement;
    return text.toStdString();
}

} // namespace

// The text shows the extended code while code() keeps the primary one: a busy snapshot reads
// "SqliteException(517)" but has code() 5. The classification below compares code(), so callers
// must pass the primary code first.
SqliteException::SqliteException(int code, int extendedCode, const QString& message, const QString& statement)
    : std::runtime_error(sqliteText(extendedCode, message, statement))
    , code_(code)
    , extendedCode_(extendedCode)
    , statement_(statement) {}

InvalidDataException::InvalidDataException(const QString& message)
    : std::runtime_error(QString(QStringLiteral("InvalidDataException: ") + message).toStdString()) {}

DbNewerThanAppException::DbNewerThanAppException(int dbVersion, int appVersion)
    : std::runtime_error(QStringLiteral("DbNewerThanAppException(db schema v%1, app schema v%2)")
                             .arg(dbVersion)
                             .arg(appVersion)
                             .toStdString())
    , dbVersion_(dbVersion)
    , appVersion_(appVersion) {}

DbClosedException::DbClosedException()
    : std::runtime_error("the database was closed before the statement ran") {}

DbPathNotAFileException::DbPathNotAFileException(const QString& path)
    : std::runtime_error(
          QStringLiteral("the database path %1 is a folder, not a file; move it away or free the name").arg(path).toStdString()) {}

DbFileEmptyException::DbFileEmptyException(const QString& path, int profileFiles)
    : std::runtime_error(QStringLiteral("the database file %1 is empty while %2 profile files remain beside it")
                             .arg(path)
                             .arg(profileFiles)
                             .toStdString()) {}

DbFileMissingException::DbFileMissingException(const QString& path, int profileFiles)
    : std::runtime_error(QStringLiteral("the database file %1 is missing while %2 profile files remain beside it")
                             .arg(path)
                             .arg(profileFiles)
                             .toStdString()) {}

// The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is not
// altered by the reason.
DbNotWritableException::DbNotWritableException(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("the saved data in %1 can not be written (%2); make the folder and its files "
                                        "writable for this user")
                             .arg(path, reason)
                             .toStdString()) {}

DbDiskFullException::DbDiskFullException(const QString& path, const QString& reason)
    : std::runtime_error(
          QStringLiteral("the disk holding %1 is full (%2); free some space on it").arg(path, reason).toStdString()) {}

DbCopyFailedException::DbCopyFailedException(const QString& copy, const QString& reason)
    : std::runtime_error(QStringLiteral("the copy %1 of the saved data could not be made (%2); nothing was deleted")
                             .arg(copy, reason)
                             .toStdString()) {}

DbSalvageFailedException::DbSalvageFailedException(const QString& reason)
    : std::runtime_error(
          QStringLiteral("the saved data could not be read to add it back (%1); nothing was wiped").arg(reason).toStdString()) {}

// The listed types derive separately from std::runtime_error, so the order of the handlers does
// not matter; it would once one of them became the base of another.
DbProblem dbProblemOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DbNewerThanAppException&) {
        return DbProblem::newer;
    } catch (const DbPathNotAFileException&) {
        return DbProblem::notAFile;
    } catch (const DbNotWritableException&) {
        return DbProblem::notWritable;
    } catch (const DbCopyFailedException&) {
        return DbProblem::noCopy;
    } catch (const DbSalvageFailedException&) {
        return DbProblem::noSalvage;
    } catch (const SqliteException& sqlite) {
        // Other SQLite codes leave the handler without returning and reach the `broken` at the
        // end, as do exception types not named here.
        if (sqlite.code() == SQLITE_BUSY || sqlite.code() == SQLITE_LOCKED)
            return DbProblem::inUse;
    } catch (...) {
    }
    return DbProblem::broken;
}

// Narrower than DbProblem::broken, which is also the answer for unknown errors: an
// InvalidDataException is `broken` there but false here. Just the two codes below count as proof
// of damaged pages.
bool isDbDamage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException& sqlite) {
        return sqlite.code() == SQLITE_CORRUPT || sqlite.code() == SQLITE_NOTADB;
    } catch (...) {
    }
    return false;
}
