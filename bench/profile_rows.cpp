/*
 * Fills a profile database with predictable rows and words the list query that reads them, so both
 * sides of a comparison work on the same data. Filling hands one transaction to the database and
 * blocks in the event loop until it has ended. Each value is derived from the row number, so equal
 * counts give equal rows.
 */
#include "profile_rows.h"

#include "core/db/db_date_time.h"
#include "core/db/profile_entries.h"

namespace bench {

void wait(QCoro::Task<void> task) {
    bool done = false;
    // The task and the flag are parameters, not captures: parameters live in the coroutine's
    // frame, while the lambda object is gone after this statement. The flag outlives the
    // coroutine's use of it because the loop below waits for it.
    [](QCoro::Task<void> running, bool& out) -> QCoro::Task<> {
        co_await running;
        out = true;
    }(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::shared_ptr<Db> openDb(const QString& folder) {
    return std::make_shared<Db>([folder]() -> QCoro::Task<QString> { co_return folder; }, folder);
}

void fillProfileRows(Db& db, int count) {
    const QString headers = QStringLiteral(R"({"profile-title":"Provider","profile-update-interval":12,)"
                                           R"("subscription-userinfo":"upload=1; download=2; total=3"})");
    const QString userOverride = QStringLiteral(
        R"({"version":3,"name":null,"isAutoUpdateDisable":false,"updateInterval":null,"extraSecurity":"warp",)"
        R"("enableFragment":null,"keepTop":5,"keepTopQuick":null,"keepTopCountries":null,"keepTopPinned":null,)"
        R"("keepTags":["a","b"],"adminPreference":"unset"})");
    wait(db.transaction(profileEntriesTable, [&](SqlConnection& connection) {
        const QDateTime base(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        // Row 0 is active, pinned and without an override. Upload and download add up to 6,000
        // times i, so rows from 1,667 on (10,002,000) exceed the total of 10,000,000 and sort as
        // used up. Expiry dates cycle through 30 days from 1 January 2026.
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("%1-7c1d-4a4e-98b3-4f0e1b2d3e4f").arg(i, 9, 10, QChar(u'0'));
            connection.execute(
                QStringLiteral(R"(INSERT INTO "profile_entries" ("id", "type", "active", "name", "url", )"
                               R"("last_update", "update_interval", "upload", "download", "total", "expire", )"
                               R"("web_page_url", "support_url", "populated_headers", "user_override", "pinned") )"
                               R"(VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16))"),
                {id, QStringLiteral("remote"), std::int64_t{i == 0 ? 1 : 0}, QStringLiteral("Profile %1").arg(i),
                 QStringLiteral("https://sub.example.com/link/%1?token=abcdef").arg(i),
                 DbDateTime::toText(base.addSecs(i * 60)), std::int64_t{43200}, std::int64_t{i * 1000},
                 std::int64_t{i * 5000}, std::int64_t{10'000'000}, DbDateTime::toText(base.addDays(365 + i % 30)),
                 QStringLiteral("https://example.com"), QStringLiteral("https://t.me/support"), headers,
                 i % 2 ? SqlValue(userOverride) : SqlValue(std::monostate{}), std::int64_t{i % 50 == 0 ? 1 : 0}});
        }
    }));
}

// A zero total or a missing expiry makes its test NULL, which counts as usable. The key becomes
// part of the SQL text, while ?1 stays a parameter to bind, in the text form the expiry is stored
// in.
QByteArray profileListSelect(const QString& key) {
    return (QStringLiteral("SELECT ") + ProfileEntries::selectColumns() +
            QStringLiteral(R"( FROM "profile_entries" ORDER BY "active" DESC, "pinned" DESC, )"
                           R"(((("download" + "upload") / "total" IS NULL OR ("download" + "upload") / "total" < 1) AND )"
                           R"((("expire" <= ?1) IS NULL OR ("expire" <= ?1) = 0)) DESC, )") +
            key)
        .toUtf8();
}

} // namespace bench
