// Seeds the folders of one bench_cold_start run (XDG_* from its environment): 1,000 remote profiles, the first
// one active, and the introduction done, so the next start goes to the home route. A program of its own, as it
// links the app's libraries, which bench_cold_start loads as libApp.so only.
#include "core/app_info/app_info_provider.h"
#include "core/db/db.h"
#include "core/db/db_date_time.h"
#include "core/db/provider/db_providers.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int storedProfiles = 1000;

QCoro::Task<> seed(platform::ProviderContainer& container, bool& stored) {
    const std::shared_ptr<Db> db = container.read(dbProvider);
    co_await db->transaction(profileEntriesTable, [](SqlConnection& connection) {
        const QDateTime base(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < storedProfiles; ++i) {
            const QString id = QStringLiteral("0000%1-7c1d-4a4e-98b3-4f0e1b2d3e4f").arg(i, 5, 10, QChar(u'0'));
            connection.execute(
                QStringLiteral(R"(INSERT INTO "profile_entries" ("id", "type", "active", "name", "url", )"
                               R"("last_update", "update_interval") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))"),
                {id, QStringLiteral("remote"), std::int64_t{i == 0 ? 1 : 0}, QStringLiteral("Profile %1").arg(i),
                 QStringLiteral("https://sub.example.com/link/%1").arg(i), DbDateTime::toText(base.addSecs(i * 60)),
                 std::int64_t{43200}});
        }
    });
    // The entry is built on the loaded store; the update completes once the store has the value on disk (or
    // refused it).
    co_await container.future(sharedPreferencesProvider);
    co_await container.notifier(Preferences::introCompleted).update(true);
    stored = container.read(Preferences::introCompleted);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The folders are named after the program: those of the runs it seeds.
    QCoreApplication::setApplicationName(QStringLiteral("bench_cold_start"));
    platform::ProviderContainer container({platform::overrideWithValue(environmentProvider, Environment::prod)});
    bool done = false;
    bool stored = false;
    [](platform::ProviderContainer& target, bool& out, bool& ok) -> QCoro::Task<> {
        try {
            co_await seed(target, ok);
        } catch (...) {
            std::fprintf(stderr, "cold_start_seed: seeding failed\n");
        }
        out = true;
    }(container, done, stored);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return stored ? 0 : 1;
}
