#pragma once

#include "core/db/db_value.h"
#include "core/db/sql_connection.h"
#include "features/profile/model/profile_type.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// A row of profile_entries, its fields in column order.
struct ProfileEntry {
    QString id;
    ProfileType type = ProfileType::remote;
    bool active = false;
    QString name;
    std::optional<QString> url;
    QDateTime lastUpdate;
    std::optional<std::chrono::microseconds> updateInterval;
    std::optional<std::int64_t> upload;
    std::optional<std::int64_t> download;
    std::optional<std::int64_t> total;
    std::optional<QDateTime> expire;
    std::optional<QString> webPageUrl;
    std::optional<QString> supportUrl;
    // The saved headers and choices (JSON) as their stored UTF-8 bytes: most lists never read them, and the
    // bytes are half the size of their text.
    std::optional<QByteArray> populatedHeaders;
    std::optional<QByteArray> userOverride;
    bool pinned = false;

    bool operator==(const ProfileEntry&) const = default;
    std::size_t hash() const;
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

// What to write into profile_entries: each column absent or given.
struct ProfileEntriesCompanion {
    Value<QString> id;
    Value<ProfileType> type;
    Value<bool> active;
    Value<QString> name;
    Value<std::optional<QString>> url;
    Value<QDateTime> lastUpdate;
    Value<std::optional<std::chrono::microseconds>> updateInterval;
    Value<std::optional<std::int64_t>> upload;
    Value<std::optional<std::int64_t>> download;
    Value<std::optional<std::int64_t>> total;
    Value<std::optional<QDateTime>> expire;
    Value<std::optional<QString>> webPageUrl;
    Value<std::optional<QString>> supportUrl;
    Value<std::optional<QString>> populatedHeaders;
    Value<std::optional<QString>> userOverride;
    Value<bool> pinned;
    Value<std::int64_t> rowid;

    // The columns an insert must give; the others are set on the returned value as needed.
    static ProfileEntriesCompanion insert(QString id, ProfileType type, bool active, QString name,
                                          QDateTime lastUpdate);

    bool operator==(const ProfileEntriesCompanion&) const = default;
    QString toString() const;
};

// The table profile_entries: its name, columns, key, creation statement and row reading.
class ProfileEntries {
public:
    static constexpr const char* tableName = "profile_entries";

    explicit ProfileEntries(QString alias = QString::fromLatin1(tableName)) : alias_(std::move(alias)) {}

    QString actualTableName() const { return QString::fromLatin1(tableName); }
    const QString& aliasedName() const { return alias_; }
    // The same table under the name "excluded", as upserts refer to it.
    ProfileEntries createAlias(const QString& alias) const { return ProfileEntries(alias); }
    static const QStringList& columns();
    static QStringList primaryKey() { return {QStringLiteral("id")}; }
    static QString createStatement();
    // The quoted column list in column order, for SELECTs that read whole rows with readRow.
    static const QString& selectColumns();

    // A row whose columns stand in column order from `first` on. Throws InvalidDataException for a value
    // that is not of its column (an unknown type name, a text that is no date-time, NULL where none may be).
    static ProfileEntry readRow(const SqlRow& row, int first = 0);
    // A row by column names, each optionally prefixed with `tablePrefix` and a dot.
    static ProfileEntry map(const SqlRow& row, const QString& tablePrefix = {});

    // Checks each given column before any SQL runs; `inserting` also requires id, active, name and
    // last_update. Throws InvalidDataException.
    static void validate(const ProfileEntriesCompanion& values, bool inserting);
    // The given columns as quoted names and bound values, in column order.
    static void bindings(const ProfileEntriesCompanion& values, QStringList& names, std::vector<SqlValue>& arguments);

    bool operator==(const ProfileEntries& other) const { return alias_ == other.alias_; }
    std::size_t hash() const;

private:
    QString alias_;
};
