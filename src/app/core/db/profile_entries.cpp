/*
 * Turns rows of profile_entries into typed entries, and sparse sets of column values back into SQL
 * names and parameters. Reading goes by position: selectColumns gives the order, readRow consumes
 * it, and map finds the columns by name before handing over to readRow. Writing goes through
 * validate, which refuses bad values, and bindings, which converts the given columns with the
 * sqlOf overloads. The column order is the shared contract, repeated in columns, createStatement,
 * readRow and bindings, so a new column must be placed in all of them, as well as in hash,
 * toString and toJson.
 */
#include "core/db/profile_entries.h"

#include "core/db/converters/duration_converter.h"
#include "core/db/db_date_time.h"
#include "core/db/db_exceptions.h"

#include <nlohmann/json.hpp>

namespace {

// Adds the quotes without escaping, so a name must not contain a double quote itself; the names
// passed here are fixed column names.
QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

// NULL has to be caught before the read, since SqlRow::text turns it into an empty string that
// would pass for a stored value. The column name serves the error message only.
QString requireText(const SqlRow& row, int index, const char* column) {
    if (row.isNull(index))
        throw InvalidDataException(QStringLiteral("null in the column ") + QString::fromLatin1(column));
    return row.text(index);
}

std::optional<QString> optionalText(const SqlRow& row, int index) {
    if (row.isNull(index))
        return std::nullopt;
    return row.text(index);
}

std::optional<QByteArray> optionalBytes(const SqlRow& row, int index) {
    if (row.isNull(index))
        return std::nullopt;
    return row.utf8(index);
}

// Without the NULL test an unknown amount would read as 0, because SQLite converts NULL to the
// integer 0.
std::optional<std::int64_t> optionalInteger(const SqlRow& row, int index) {
    if (row.isNull(index))
        return std::nullopt;
    return row.integer(index);
}

// Any non-zero integer counts as true, although the table's CHECK admits just 0 and 1.
bool readBool(const SqlRow& row, int index, const char* column) {
    if (row.isNull(index))
        throw InvalidDataException(QStringLiteral("null in the column ") + QString::fromLatin1(column));
    return row.integer(index) != 0;
}

SqlValue sqlOf(const QString& value) {
    return value;
}
// SqlValue has no boolean alternative, so true is bound as 1 and false as 0, the two values the
// table's CHECK accepts.
SqlValue sqlOf(bool value) {
    return std::int64_t{value ? 1 : 0};
}
SqlValue sqlOf(std::int64_t value) {
    return value;
}
SqlValue sqlOf(const QDateTime& value) {
    return DbDateTime::toText(value);
}
SqlValue sqlOf(ProfileType value) {
    return profileTypeName(value);
}
SqlValue sqlOf(std::chrono::microseconds value) {
    return *DurationTypeConverter::toSql(value);
}
// Handles the inner optional of a nullable column: an empty one becomes NULL, a filled one goes to
// the overload for its type. Those overloads must stay above this template, because for types such
// as std::int64_t or QString the call below finds only what is declared before it.
template <typename T>
SqlValue sqlOf(const std::optional<T>& value) {
    if (!value)
        return std::monostate{};
    return sqlOf(*value);
}

// Lets hash and toString treat the two byte columns like the other text columns; an absent value
// stays absent rather than becoming empty text.
std::optional<QString> textOf(const std::optional<QByteArray>& bytes) {
    return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
}

// A text column (QString, or QByteArray for the saved JSON) as a JSON string, or null.
template <typename Text>
nlohmann::ordered_json nullableJson(const std::optional<Text>& value) {
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
}
// As a non-template, this overload wins over the template above for integers, which have no
// toStdString.
nlohmann::ordered_json nullableJson(const std::optional<std::int64_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

// Folds the field hashes in a fixed order. Equal entries hash alike, since the byte columns that
// operator== compares raw decode to equal text when their bytes are equal. A field added here must
// also take part in operator==.
std::size_t ProfileEntry::hash() const {
    std::size_t seed = 0;
    for (const auto part : {dbhash::of(id), dbhash::of(type), dbhash::of(active), dbhash::of(name), dbhash::of(url),
                            dbhash::of(lastUpdate), dbhash::of(updateInterval), dbhash::of(upload),
                            dbhash::of(download), dbhash::of(total), dbhash::of(expire), dbhash::of(webPageUrl),
                            dbhash::of(supportUrl), dbhash::of(textOf(populatedHeaders)),
                            dbhash::of(textOf(userOverride)),
                            dbhash::of(pinned)})
        dbhash::combine(seed, part);
    return seed;
}

QString ProfileEntry::toString() const {
    // The leading :: is needed because the member toString hides the free function for the profile
    // type.
    return QStringLiteral("ProfileEntry(id: ") + id + QStringLiteral(", type: ") + ::toString(type) +
           QStringLiteral(", active: ") + dbtext::of(active) + QStringLiteral(", name: ") + name +
           QStringLiteral(", url: ") + dbtext::of(url) + QStringLiteral(", lastUpdate: ") + dbtext::of(lastUpdate) +
           QStringLiteral(", updateInterval: ") + dbtext::of(updateInterval) + QStringLiteral(", upload: ") +
           dbtext::of(upload) + QStringLiteral(", download: ") + dbtext::of(download) + QStringLiteral(", total: ") +
           dbtext::of(total) + QStringLiteral(", expire: ") + dbtext::of(expire) + QStringLiteral(", webPageUrl: ") +
           dbtext::of(webPageUrl) + QStringLiteral(", supportUrl: ") + dbtext::of(supportUrl) +
           QStringLiteral(", populatedHeaders: ") + dbtext::of(textOf(populatedHeaders)) +
           QStringLiteral(", userOverride: ") + dbtext::of(textOf(userOverride)) + QStringLiteral(", pinned: ") +
           dbtext::of(pinned) + u')';
}

// Keys appear in the order of these assignments, as ordered_json keeps insertion order. Dates
// become milliseconds since the epoch, so one second past it gives 1000, and missing values become
// null instead of being left out. The saved headers and override stay JSON text inside a string;
// they are not parsed into nested objects.
nlohmann::ordered_json ProfileEntry::toJson() const {
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["type"] = profileTypeName(type).toStdString();
    json["active"] = active;
    json["name"] = name.toStdString();
    json["url"] = nullableJson(url);
    json["lastUpdate"] = lastUpdate.toMSecsSinceEpoch();
    // Both arms are built as ordered_json because the conditional operator needs one common type
    // for the number and the null.
    json["updateInterval"] = updateInterval ? nlohmann::ordered_json(*DurationTypeConverter::toSql(updateInterval))
                                            : nlohmann::ordered_json(nullptr);
    json["upload"] = nullableJson(upload);
    json["download"] = nullableJson(download);
    json["total"] = nullableJson(total);
    json["expire"] = expire ? nlohmann::ordered_json(expire->toMSecsSinceEpoch()) : nlohmann::ordered_json(nullptr);
    json["webPageUrl"] = nullableJson(webPageUrl);
    json["supportUrl"] = nullableJson(supportUrl);
    json["populatedHeaders"] = nullableJson(populatedHeaders);
    json["userOverride"] = nullableJson(userOverride);
    json["pinned"] = pinned;
    return json;
}

// Fills the five arguments and leaves the remaining columns absent. An absent column is skipped by
// bindings, so in an insert the table supplies its value: 0 for pinned, NULL for the nullable
// ones.
ProfileEntriesCompanion ProfileEntriesCompanion::insert(QString id, ProfileType type, bool active, QString name,
                                                        QDateTime lastUpdate) {
    ProfileEntriesCompanion values;
    values.id = std::move(id);
    values.type = type;
    values.active = active;
    values.name = std::move(name);
    values.lastUpdate = std::move(lastUpdate);
    return values;
}

QString ProfileEntriesCompanion::toString() const {
    // Renders the type in the Value(...) or Value.absent() form, through the free toString for a
    // given type.
    const auto typeText = [this]() -> QString {
        return type ? QStringLiteral("Value(") + ::toString(*type) + u')' : QStringLiteral("Value.absent()");
    };
    return QStringLiteral("ProfileEntriesCompanion(id: ") + dbtext::ofValue(id) + QStringLiteral(", type: ") +
           typeText() + QStringLiteral(", active: ") + dbtext::ofValue(active) + QStringLiteral(", name: ") +
           dbtext::ofValue(name) + QStringLiteral(", url: ") + dbtext::ofValue(url) +
           QStringLiteral(", lastUpdate: ") + dbtext::ofValue(lastUpdate) + QStringLiteral(", updateInterval: ") +
           dbtext::ofValue(updateInterval) + QStringLiteral(", upload: ") + dbtext::ofValue(upload) +
           QStringLiteral(", download: ") + dbtext::ofValue(download) + QStringLiteral(", total: ") +
           dbtext::ofValue(total) + QStringLiteral(", expire: ") + dbtext::ofValue(expire) +
           QStringLiteral(", webPageUrl: ") + dbtext::ofValue(webPageUrl) + QStringLiteral(", supportUrl: ") +
           dbtext::ofValue(supportUrl) + QStringLiteral(", populatedHeaders: ") + dbtext::ofValue(populatedHeaders) +
           QStringLiteral(", userOverride: ") + dbtext::ofValue(userOverride) + QStringLiteral(", pinned: ") +
           dbtext::ofValue(pinned) + QStringLiteral(", rowid: ") + dbtext::ofValue(rowid) + u')';
}

// The order here is what readRow counts on, and map walks this list to locate the columns. The
// list is built on the first call and lives until the program ends, so returning a reference is
// fine.
const QStringList& ProfileEntries::columns() {
    static const QStringList names{
        QStringLiteral("id"),           QStringLiteral("type"),         QStringLiteral("active"),
        QStringLiteral("name"),         QStringLiteral("url"),          QStringLiteral("last_update"),
        QStringLiteral("update_interval"), QStringLiteral("upload"),    QStringLiteral("download"),
        QStringLiteral("total"),        QStringLiteral("expire"),       QStringLiteral("web_page_url"),
        QStringLiteral("support_url"),  QStringLiteral("populated_headers"), QStringLiteral("user_override"),
        QStringLiteral("pinned")};
    return names;
}

const QString& ProfileEntries::selectColumns() {
    // Joined once from columns(), giving text that starts "id", "type", "active" with the quotes
    // included; later calls return the same string.
    static const QString text = [] {
        QStringList quotedNames;
        for (const auto& name : columns())
            quotedNames << quoted(name);
        return quotedNames.join(QStringLiteral(", "));
    }();
    return text;
}

// IF NOT EXISTS leaves an existing table as it is, so a change to this text reaches only databases
// where the table has yet to be created. The CHECK clauses make SQLite refuse a flag other than 0
// or 1.
QString ProfileEntries::createStatement() {
    return QStringLiteral(
        R"(CREATE TABLE IF NOT EXISTS "profile_entries" ("id" TEXT NOT NULL, "type" TEXT NOT NULL, )"
        R"("active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), "name" TEXT NOT NULL, "url" TEXT NULL, )"
        R"("last_update" TEXT NOT NULL, "update_interval" INTEGER NULL, "upload" INTEGER NULL, )"
        R"("download" INTEGER NULL, "total" INTEGER NULL, "expire" TEXT NULL, "web_page_url" TEXT NULL, )"
        R"("support_url" TEXT NULL, "populated_headers" TEXT NULL, "user_override" TEXT NULL, )"
        R"("pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)), PRIMARY KEY ("id"));)");
}

// Walks the sixteen columns with one running position, so the statements below must keep the
// column order and each must advance i exactly once. With first = 2, id is read at 2 and pinned at
// 17. That lets a caller read an entry out of a wider row.
ProfileEntry ProfileEntries::readRow(const SqlRow& row, int first) {
    ProfileEntry entry;
    int i = first;
    entry.id = requireText(row, i++, "id");
    const QString typeName = requireText(row, i++, "type");
    // An unknown name throws instead of falling back to the default type that a new ProfileEntry
    // carries.
    const auto type = profileTypeFromName(typeName);
    if (!type)
        throw InvalidDataException(QStringLiteral("unknown profile type [") + typeName + u']');
    entry.type = *type;
    entry.active = readBool(row, i++, "active");
    entry.name = requireText(row, i++, "name");
    entry.url = optionalText(row, i++);
    entry.lastUpdate = DbDateTime::fromText(requireText(row, i++, "last_update"));
    entry.updateInterval = DurationTypeConverter::fromSql(optionalInteger(row, i++));
    entry.upload = optionalInteger(row, i++);
    entry.download = optionalInteger(row, i++);
    entry.total = optionalInteger(row, i++);
    // The position advances inside the condition, so a NULL expire still moves on to web_page_url.
    if (const auto expire = optionalText(row, i++))
        entry.expire = DbDateTime::fromText(*expire);
    entry.webPageUrl = optionalText(row, i++);
    entry.supportUrl = optionalText(row, i++);
    entry.populatedHeaders = optionalBytes(row, i++);
    entry.userOverride = optionalBytes(row, i++);
    entry.pinned = readBool(row, i++, "pinned");
    return entry;
}

// With the prefix "p" the columns are looked up as "p.id", "p.type" and so on, by the names the
// result itself reports; an empty prefix adds no dot. One missing column fails the whole row.
ProfileEntry ProfileEntries::map(const SqlRow& row, const QString& tablePrefix) {
    // Reads the named columns into their positions, then through readRow's single path.
    const QString prefix = tablePrefix.isEmpty() ? QString() : tablePrefix + u'.';
    std::vector<int> indexes;
    for (const auto& column : columns()) {
        const int index = row.indexOf(prefix + column);
        if (index < 0)
            throw InvalidDataException(QStringLiteral("the result has no column ") + prefix + column);
        indexes.push_back(index);
    }
    // Columns of a whole-row SELECT are consecutive; anything else is read one by one.
    bool consecutive = true;
    // With id at 3, type must be at 4 and pinned at 18. A gap or another order ends in the
    // exception below, because readRow receives only the first index and counts on from there.
    for (std::size_t i = 1; i < indexes.size(); ++i)
        consecutive = consecutive && indexes[i] == indexes[0] + static_cast<int>(i);
    if (!consecutive)
        throw InvalidDataException(QStringLiteral("the columns of profile_entries are not in column order"));
    return readRow(row, indexes.front());
}

// Gathers every problem before throwing, so one message can name several columns, joined by "; ".
// Absent columns pass the value checks, which lets an update give just what it changes; only an
// insert tests for presence.
void ProfileEntries::validate(const ProfileEntriesCompanion& values, bool inserting) {
    QStringList problems;
    if (values.name && values.name->isEmpty())
        problems << QStringLiteral("name: must be at least 1 character long");
    if (values.lastUpdate && !values.lastUpdate->isValid())
        problems << QStringLiteral("last_update: not a valid date-time");
    // Three steps: the column is given, its value is not NULL, and the date is valid. Setting
    // expire to NULL is therefore allowed.
    if (values.expire && *values.expire && !(*values.expire)->isValid())
        problems << QStringLiteral("expire: not a valid date-time");
    if (inserting) {
        if (!values.id)
            problems << QStringLiteral("id: this field is required");
        if (!values.active)
            problems << QStringLiteral("active: this field is required");
        if (!values.name)
            problems << QStringLiteral("name: this field is required");
        if (!values.lastUpdate)
            problems << QStringLiteral("last_update: this field is required");
    }
    // bindings has no entry for rowid, so a given one would be dropped silently if it were let
    // through.
    if (values.rowid)
        problems << QStringLiteral("rowid: is never given");
    if (!problems.isEmpty())
        throw InvalidDataException(QStringLiteral("profile_entries: ") + problems.join(QStringLiteral("; ")));
}

// Appends to both lists in step, so the name at a position belongs to the argument at the same
// position. The lists are not cleared first, and whatever they already hold stays in front.
void ProfileEntries::bindings(const ProfileEntriesCompanion& values, QStringList& names,
                              std::vector<SqlValue>& arguments) {
    const auto add = [&](const char* column, const auto& value) {
        // Tests only whether the column was given, not what it holds. A pinned of false is still
        // bound as 0, and a url given as an empty optional is bound as NULL; an absent url adds
        // nothing to either list.
        if (!value)
            return;
        names << quoted(QString::fromLatin1(column));
        arguments.push_back(sqlOf(*value));
    };
    add("id", values.id);
    add("type", values.type);
    add("active", values.active);
    add("name", values.name);
    add("url", values.url);
    add("last_update", values.lastUpdate);
    add("update_interval", values.updateInterval);
    add("upload", values.upload);
    add("download", values.download);
    add("total", values.total);
    add("expire", values.expire);
    add("web_page_url", values.webPageUrl);
    add("support_url", values.supportUrl);
    add("populated_headers", values.populatedHeaders);
    add("user_override", values.userOverride);
    add("pinned", values.pinned);
}

// Agrees with operator==, which compares aliases: the table name mixed in is the same for all
// instances, so equal aliases give equal hashes.
std::size_t ProfileEntries::hash() const {
    std::size_t seed = dbhash::of(alias_);
    dbhash::combine(seed, dbhash::of(actualTableName()));
    return seed;
}
