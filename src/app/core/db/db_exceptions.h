#pragma once

#include <QString>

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
