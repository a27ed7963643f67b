// The profile list of a large store: watchAll over 10,000 profiles (the query on the database's worker plus the
// mapping to profiles, and the rows alone) against the same SELECT stepped through the SQLite C API, the medians of
// five runs by wall time (bench/run-all); the GUI thread's time per delivery of the repository's watched list when
// one row is renamed; and one insert of an active profile with 10,000 rows present.

#include "core/db/db.h"
#include "core/db/db_date_time.h"
#include "features/profile/data/profile_data_source.h"
#include "features/profile/data/profile_repository.h"
#include "profile_rows.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int profileCount = 10'000;

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<Db> db;
    std::unique_ptr<ProfileDao> dao;
};

Store* store = nullptr;

using bench::wait;

void fill(Store& target) {
    bench::fillProfileRows(*target.db, profileCount);
}

std::shared_ptr<ProfileRepositoryImpl> repositoryOver(Store& target) {
    // Listing needs only the rows; the core, options and parser are never reached.
    return std::make_shared<ProfileRepositoryImpl>(
        std::shared_ptr<ProfileDataSource>(target.dao.get(), [](ProfileDataSource*) {}),
        ProfilePathResolver(target.dir.path()), nullptr, nullptr, nullptr);
}

// The first list of a new listening: the query and the mapping to profiles, both on the database's worker.
void BM_WatchAllMapped(benchmark::State& state) {
    auto repository = repositoryOver(*store);
    for (auto _ : state) {
        std::size_t size = 0;
        bool delivered = false;
        auto subscription = repository->watchAll(ProfilesSort::name, SortMode::ascending)
                                .listen([&](const ProfileRepository::ProfileList& list) {
                                    size = list ? list->size() : 0;
                                    delivered = true;
                                });
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (size != profileCount)
            state.SkipWithError("wrong number of profiles");
    }
}

// The same first list as rows only (the store's query and row reading, no mapping to profiles): splits the ratio
// above into the database layer's part and the mapping's.
void BM_WatchAllRows(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t size = 0;
        bool delivered = false;
        auto subscription = store->dao->watchAll(ProfilesSort::name, SortMode::ascending)
                                .listen([&](const std::vector<ProfileEntry>& rows) {
                                    size = rows.size();
                                    delivered = true;
                                });
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (size != profileCount)
            state.SkipWithError("wrong number of rows");
    }
}

// One row renamed in a watched list of 10,000: the repository's list arrives mapped from the worker. The CPU time
// reported is the benchmark (GUI) thread's: posting the edit plus taking the delivery.
void BM_RenameOneRowDelivery(benchmark::State& state) {
    auto repository = repositoryOver(*store);
    int deliveries = 0;
    std::size_t size = 0;
    auto subscription = repository->watchAll(ProfilesSort::name, SortMode::ascending)
                            .listen([&](const ProfileRepository::ProfileList& list) {
                                ++deliveries;
                                size = list ? list->size() : 0;
                            });
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Across the calls the library makes (each needs a name the row does not have yet, or nothing is delivered).
    static int serial = 0;
    for (auto _ : state) {
        const int before = deliveries;
        ProfileEntriesCompanion rename;
        rename.name = QStringLiteral("Renamed %1").arg(serial++);
        wait(store->dao->edit(QStringLiteral("00000%1-7c1d-4a4e-98b3-4f0e1b2d3e4f").arg(4321), rename));
        while (deliveries == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (size != profileCount)
            state.SkipWithError("wrong number of profiles");
    }
    subscription.cancel();
}

// The same SELECT, its rows stepped and every column read, through the C API on a connection of its own.
void BM_RawSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QDir(store->dir.path()).filePath(QStringLiteral("db.sqlite")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = bench::profileListSelect(QStringLiteral(R"("name" ASC)"));
    const QByteArray now = DbDateTime::toText(QDateTime::currentDateTime()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(statement, 1, now.constData(), static_cast<int>(now.size()), SQLITE_STATIC);
        int rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 16; ++column) {
                if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                    bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, column) & 1);
                else
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            }
            ++rows;
        }
        sqlite3_reset(statement);
        if (rows != profileCount)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void BM_InsertActiveWith10k(benchmark::State& state) {
    int serial = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench-%1").arg(serial++);
        auto values = ProfileEntriesCompanion::insert(id, ProfileType::remote, true, QStringLiteral("Profile 7"),
                                                      QDateTime::currentDateTimeUtc());
        values.url.emplace(QStringLiteral("https://sub.example.com/new"));
        wait(store->dao->insert(values));
        state.PauseTiming();
        wait(store->dao->deleteById(id, true));
        state.ResumeTiming();
    }
}

BENCHMARK(BM_WatchAllMapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WatchAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenameOneRowDelivery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertActiveWith10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wall-clock ratio of the medians: the watched query runs on another thread, so the GUI thread's CPU time would not
// show it. The delivery after a rename is the GUI thread's CPU time, next to the C-API query's.
class StoreReporter final : public RatioReporter {
public:
    StoreReporter()
        : RatioReporter({{"BM_WatchAllMapped", "BM_RawSelect",
                          "watchAll of 10,000 profiles (query + mapping) against the C-API SELECT, wall", "list"},
                         {"BM_WatchAllRows", "BM_RawSelect",
                          "the store's watched query of 10,000 rows (no mapping) against the C-API SELECT, wall", "list"}},
                        Time::Wall) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                cpuMilliseconds_[run.run_name.function_name].push_back(
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3);
        }
    }

    void printFigures() const {
        printSummary();
        const Spread delivery = cpuSpread("BM_RenameOneRowDelivery");
        const Spread rawCpu = cpuSpread("BM_RawSelect");
        if (delivery.runs > 0 && rawCpu.runs > 0)
            std::printf("one renamed row in a watched list of %d: GUI-thread time per delivery median %.3f ms (min "
                        "%.3f; goal at most 5 ms), the C-API SELECT median %.2f ms, ratio %.3fx\n",
                        profileCount, delivery.median, delivery.min, rawCpu.median, delivery.median / rawCpu.median);
        const Spread insert = spread("BM_InsertActiveWith10k");
        if (insert.runs > 0)
            std::printf("insert of one active profile with %d rows present: median %.2f ms (min %.2f) wall\n",
                        profileCount, insert.median / 1e6, insert.min / 1e6);
    }

private:
    Spread cpuSpread(const std::string& name) const {
        const auto found = cpuMilliseconds_.find(name);
        return found == cpuMilliseconds_.end() ? Spread{} : spreadOf(found->second);
    }

    std::map<std::string, std::vector<double>> cpuMilliseconds_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Store target;
    const QString folder = target.dir.path();
    target.db = bench::openDb(folder);
    target.dao = std::make_unique<ProfileDao>(target.db);
    fill(target);
    store = &target;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StoreReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printFigures();
    benchmark::Shutdown();
    wait(target.db->close());
    return 0;
}
