/*
 * Turns column values into text and hashes; the templates in the header unwrap optionals and end
 * up in these overloads.
 */
#include "core/db/db_value.h"

#include "core/db/db_date_time.h"

#include <QHash>

namespace dbtext {

QString of(const QString& value) {
    return value;
}
QString of(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString of(std::int64_t value) {
    return QString::number(value);
}
QString of(const QDateTime& value) {
    return DbDateTime::toText(value);
}
// Cuts off fractions: 1,500,000 microseconds give "1s".
QString of(std::chrono::microseconds value) {
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(value).count()) + u's';
}

} // namespace dbtext

namespace dbhash {

std::size_t of(const QString& value) {
    return qHash(value);
}
// Hashes the instant, so equal times in different zones match; invalid dates count as 0.
std::size_t of(const QDateTime& value) {
    return std::hash<qint64>{}(value.isValid() ? value.toMSecsSinceEpoch() : 0);
}

} // namespace dbhash
