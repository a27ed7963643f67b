#pragma once

#include "core/db/app_proxy_entries.h"
#include "core/db/profile_entries.h"
#include "db_test_support.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <initializer_list>
#include <vector>

// Builders of damaged and old database files for the salvage tests.
namespace salvagetest {

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray randomBytes(int size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(7);
    for (auto& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A version-7 file with both tables.
inline void makeCurrent(dbtest::RawDb& db) {
    db.exec(ProfileEntries::createStatement());
    db.exec(AppProxyEntries::createStatement());
    db.exec(QStringLiteral("PRAGMA user_version = 7"));
}

// A profile row of the current schema with the given id, active flag and name.
inline void addProfile(dbtest::RawDb& db, const QString& id, bool active, const QString& name = {}) {
    db.exec(QStringLiteral(R"(INSERT INTO profile_entries (id, type, active, name, url, last_update, pinned)
        VALUES ('%1', 'remote', %2, '%3', 'https://example.com/%1', '2024-01-02T03:04:05.000Z', 0))")
                .arg(id, active ? QStringLiteral("1") : QStringLiteral("0"), name.isEmpty() ? id : name));
}

// The ids of the salvaged profiles, in order.
inline QStringList ids(const std::vector<ProfileEntriesCompanion>& profiles) {
    QStringList result;
    for (const auto& profile : profiles)
        result << *profile.id;
    return result;
}

// The table b-tree leaf pages (type 0x0D) of a file with 4096-byte pages, by page number (1-based).
inline std::vector<int> tableLeafPages(const QByteArray& file) {
    std::vector<int> pages;
    constexpr int pageSize = 4096;
    for (int page = 1; page * pageSize <= file.size(); ++page) {
        const int header = (page - 1) * pageSize + (page == 1 ? 100 : 0);
        if (static_cast<unsigned char>(file.at(header)) == 0x0D)
            pages.push_back(page);
    }
    return pages;
}

// Overwrites the chosen table leaf pages (by their place among the leaves) of a file with 4096-byte pages with
// random bytes; answers what they held. Empty when the file has too few leaves.
inline QByteArray destroyLeafPages(QByteArray& file, std::initializer_list<std::size_t> chosen) {
    const std::vector<int> leaves = tableLeafPages(file);
    QByteArray destroyed;
    for (const std::size_t place : chosen) {
        if (place >= leaves.size())
            return {};
        const int page = leaves[place];
        destroyed += file.mid((page - 1) * 4096, 4096);
        file.replace((page - 1) * 4096, 4096, randomBytes(4096));
    }
    return destroyed;
}

} // namespace salvagetest
