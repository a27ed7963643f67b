#include "core/db/db_exceptions.h"

namespace {

std::string sqliteText(int code, const QString& message, const QString& statement) {
    QString text = QStringLiteral("SqliteException(%1): %2").arg(code).arg(message);
    if (!statement.isEmpty())
        text += QStringLiteral(", while running: ") + statement;
    return text.toStdString();
}

} // namespace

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
