#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// An error SQLite reported: its primary and extended result codes and its message.
class SqliteException : public std::runtime_error {
public:
    SqliteException(int code, int extendedCode, const QString& message, const QString& statement = {});

    int code() const { return code_; }
    int extendedCode() const { return extendedCode_; }
    const QString& statement() const { return statement_; }

private:
    int code_;
    int extendedCode_;
    QString statement_;
};

// A value refused before it reaches SQLite (wrong type, null where none is allowed, an empty name, a missing
// required column), or a stored value that cannot be read back.
class InvalidDataException : public std::runtime_error {
public:
    explicit InvalidDataException(const QString& message);
};

// The file's schema is newer than this client knows.
class DbNewerThanAppException : public std::runtime_error {
public:
    DbNewerThanAppException(int dbVersion, int appVersion);

    int dbVersion() const { return dbVersion_; }
    int appVersion() const { return appVersion_; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    int dbVersion_;
    int appVersion_;
};

// The database was closed while a statement waited for it.
class DbClosedException : public std::runtime_error {
public:
    DbClosedException();
};

// The database path names something SQLite cannot use as a file (a folder): no wipe can mend that.
class DbPathNotAFileException : public std::runtime_error {
public:
    explicit DbPathNotAFileException(const QString& path);
};

// The database file holds nothing while profile files lie beside it: a new empty database would hide them.
class DbFileEmptyException : public std::runtime_error {
public:
    DbFileEmptyException(const QString& path, int profileFiles);
};

// No database file while profile files lie beside it: a new empty database would hide them.
class DbFileMissingException : public std::runtime_error {
public:
    DbFileMissingException(const QString& path, int profileFiles);
};

// The database (or its folder, where SQLite keeps its journal) cannot be written: a wipe would not mend that.
class DbNotWritableException : public std::runtime_error {
public:
    DbNotWritableException(const QString& path, const QString& reason);
};

// The disk holding the saved data has no room left for a new file.
class DbDiskFullException : public std::runtime_error {
public:
    DbDiskFullException(const QString& path, const QString& reason);
};

// The copy the wipe keeps could not be made whole; nothing was deleted.
class DbCopyFailedException : public std::runtime_error {
public:
    DbCopyFailedException(const QString& copy, const QString& reason);
};

// The wipe's salvage could not read the old data (its temporary folder is full, the profile folder cannot be
// listed); the wipe stops before anything is replaced, since going on would bring back none of the rows.
class DbSalvageFailedException : public std::runtime_error {
public:
    explicit DbSalvageFailedException(const QString& reason);
};

// What a failed open means for the user: the file is damaged (a wipe and salvage can help), from a newer version,
// held by another program (wait and try again; never wipe a file another program uses), its path is unusable, it
// cannot be written, a wipe could not keep its copy or could not read the old data (free space and try again).
enum class DbProblem { broken, newer, inUse, notAFile, notWritable, noCopy, noSalvage };
DbProblem dbProblemOf(const std::exception_ptr& error);
// SQLite's "malformed" and "not a database" errors: the file's pages are damaged.
bool isDbDamage(const std::exception_ptr& error);
