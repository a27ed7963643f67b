// 50,000 stored profiles: the profiles page's first show (the page built over the store's real watched list, the
// rows read and mapped on the database's worker, the list painted) and the process's resident memory then, against
// the same rows read through the SQLite C API into plain structs and their names shown in a bare QListView. Both
// sides do the whole job from an opened database to a painted list, each in a fresh child process of this program
// (so the memory of one never counts for the other), by wall time. Goals: the page within 500 ms, at most 150 MB.

#include "core/db/db_date_time.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "features/profile/data/profile_data_source.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/overview/profiles_model.h"
#include "features/profile/overview/profiles_page.h"
#include "bench_support.h"
#include "profile_rows.h"
#include "ratio_reporter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The row count both sides are held to. runPage waits until its model has this many rows, so
// storing fewer would keep its loop from ending.
constexpr int kProfiles = 50'000;
// Set once by main before the benchmarks run and passed on by runChild. A child gets the path as
// an argument instead and leaves this empty.
QString folder;

using bench::openDb;
using bench::wait;

// The child's answer: milliseconds to the painted list and the resident set then.
void answer(qint64 nanoseconds) {
    // Handles events still pending before the resident set is read. The elapsed time was taken by
    // the caller, so this pass is not part of it.
    QCoreApplication::processEvents();
    // runChild parses this line by its leading word and the two numbers, so both formats must
    // change together.
    std::printf("figures %lld %ld\n", static_cast<long long>(nanoseconds), bench::rssKib());
    std::fflush(stdout);
}

int runPage(const QString& path) {
    // Opened before the timer starts, so opening the database is not in the page's time.
    auto db = openDb(path);
    auto dao = std::make_shared<ProfileDao>(db);
    QElapsedTimer timer;
    timer.start();
    // Listing reads rows through the dao alone, so the other three collaborators can stay null.
    auto repository = std::make_shared<ProfileRepositoryImpl>(dao, ProfilePathResolver(path), nullptr, nullptr, nullptr);
    platform::ProviderContainer container(std::vector{
        platform::overrideWithValue(sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                                                   std::make_shared<MemoryKeyValueStore>())),
        platform::overrideWithValue(profileRepositoryProvider, platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(
                                                                   std::shared_ptr<ProfileRepository>(repository))),
    });
    {
        // The inner scope destroys the window, and the page it owns, before the container the page
        // refers to and before the database is closed.
        QWidget window;
        window.resize(868, 668);
        auto* page = new ProfilesPage(container, &window);
        page->resize(window.size());
        window.show();
        // The rows come from the database's worker, so this thread sleeps until an event arrives
        // instead of spinning, then checks the model again.
        while (page->model()->rowCount() < kProfiles)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        // Grabbing renders the page at once, which puts the painting inside the measured time even
        // without a visible screen.
        benchmark::DoNotOptimize(page->grab());
        // The timer is read while the arguments are evaluated, before answer runs. The window is
        // still alive, so the resident set includes the filled page.
        answer(timer.nsecsElapsed());
    }
    wait(db->close());
    return 0;
}

struct PlainRow {
    std::string id, type, name, url, lastUpdate, expire, webPageUrl, supportUrl, headers, userOverride;
    std::int64_t active = 0, updateInterval = 0, upload = 0, download = 0, total = 0, pinned = 0;
};

// A NULL column becomes an empty string. The text is fetched before its byte count, so the count
// is that of the UTF-8 form, and it is copied because SQLite's pointer does not outlive the next
// step.
std::string textAt(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

int runPlain(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QDir(path).filePath(QStringLiteral("db.sqlite")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    const QByteArray sql = bench::profileListSelect(QStringLiteral(R"("last_update" DESC)"));
    const QByteArray now = DbDateTime::toText(QDateTime::currentDateTime()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the bound text must stay
    // alive and unchanged until the statement is finalized.
    sqlite3_bind_text(statement, 1, now.constData(), static_cast<int>(now.size()), SQLITE_STATIC);
    std::vector<PlainRow> rows;
    // Any result other than a row ends the loop, and the row count check further down reports a
    // short read.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        PlainRow row;
        // Column indexes start at 0, unlike the parameter index above, and follow the column order
        // of profileListSelect. A change to that SELECT must be carried over here.
        row.id = textAt(statement, 0);
        row.type = textAt(statement, 1);
        row.active = sqlite3_column_int64(statement, 2);
        row.name = textAt(statement, 3);
        row.url = textAt(statement, 4);
        row.lastUpdate = textAt(statement, 5);
        row.updateInterval = sqlite3_column_int64(statement, 6);
        row.upload = sqlite3_column_int64(statement, 7);
        row.download = sqlite3_column_int64(statement, 8);
        row.total = sqlite3_column_int64(statement, 9);
        row.expire = textAt(statement, 10);
        row.webPageUrl = textAt(statement, 11);
        row.supportUrl = textAt(statement, 12);
        row.headers = textAt(statement, 13);
        row.userOverride = textAt(statement, 14);
        row.pinned = sqlite3_column_int64(statement, 15);
        rows.push_back(std::move(row));
    }
    // Finalized first, because sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // The rows stay alive beside this list until the function returns, so the memory figure counts
    // both.
    QStringList names;
    names.reserve(static_cast<qsizetype>(rows.size()));
    for (const PlainRow& row : rows)
        names << QString::fromStdString(row.name);
    {
        QWidget window;
        window.resize(868, 668);
        auto* view = new QListView(&window);
        view->resize(window.size());
        view->setModel(new QStringListModel(names, view));
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
        if (view->model()->rowCount() != kProfiles)
            std::fprintf(stderr, "plain side read %d rows\n", view->model()->rowCount());
        answer(timer.nsecsElapsed());
    }
    return 0;
}

// Runs one side in a child and takes its figures: the time as the iteration's, the memory as counters.
void runChild(benchmark::State& state, const char* side) {
    for (auto _ : state) {
        QProcess child;
        // The child's error messages pass straight to this program's stderr, leaving its stdout
        // for the figures.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(side), folder});
        // Covers a child that never started, one still running after 120 seconds and one that
        // returned an error. The kill below matters only for one still running.
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished(5'000);
            state.SkipWithError("the child did not finish");
            return;
        }
        // Zero means that no figures line was found, which the check after the loop relies on.
        long long nanoseconds = 0;
        long kib = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("figures "))
                std::sscanf(line.constData(), "figures %lld %ld", &nanoseconds, &kib);
        }
        if (nanoseconds <= 0) {
            state.SkipWithError("the child gave no figures");
            return;
        }
        // Manual time is given in seconds: 350,000,000 ns becomes 0.35 and is shown as 350 ms.
        state.SetIterationTime(static_cast<double>(nanoseconds) / 1e9);
        // Assigned rather than added, so it holds the last child's figure: 102,400 KiB gives 100
        // MiB.
        state.counters["rss_MiB"] = static_cast<double>(kib) / 1024.0;
    }
}

void BM_ProfilesPageFirstShow50k(benchmark::State& state) {
    runChild(state, "--page");
}
void BM_PlainRowsAndListFirstShow50k(benchmark::State& state) {
    runChild(state, "--plain");
}

// Manual time keeps the child's start-up out of the result. With one iteration per run, each run's
// memory counter belongs to exactly one child.
BENCHMARK(BM_ProfilesPageFirstShow50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PlainRowsAndListFirstShow50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The time ratio as every program gives it, and the memory's from the children's counters.
class ScaleReporter final : public RatioReporter {
public:
    // The names must match the registered functions. Wall time is used because this process's CPU
    // time would miss the work done in the children.
    ScaleReporter()
        : RatioReporter({{"BM_ProfilesPageFirstShow50k", "BM_PlainRowsAndListFirstShow50k",
                          "profiles page first show of 50,000 (goal 500 ms) against C-API rows in a bare list, wall",
                          "show"}},
                        Time::Wall) {}

    // The base class gets the runs first for the time ratio. Failed runs and aggregates such as a
    // median over repetitions are left out, so each value kept is one measured run.
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("rss_MiB");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && found != run.counters.end())
                mebibytes_[run.run_name.function_name].push_back(found->second.value);
        }
    }

    void printMemory() const {
        const Spread page = spreadOf(at("BM_ProfilesPageFirstShow50k"));
        const Spread plain = spreadOf(at("BM_PlainRowsAndListFirstShow50k"));
        // Prints nothing unless both sides have runs, as when a filter picks one benchmark.
        // Medians of 180 and 120 MiB would give 1.50x.
        if (page.runs > 0 && plain.runs > 0)
            std::printf("resident memory with 50,000 profiles shown: page median %.1f MiB (min %.1f; goal at most "
                        "150 MB), plain rows and list median %.1f MiB (min %.1f), ratio %.2fx over %zu runs\n",
                        page.median, page.min, plain.median, plain.min, page.median / plain.median, page.runs);
    }

private:
    // Gives an empty list for a benchmark that recorded nothing, without adding an entry to the
    // map.
    std::vector<double> at(const std::string& name) const {
        const auto found = mebibytes_.find(name);
        return found == mebibytes_.end() ? std::vector<double>{} : found->second;
    }

    std::map<std::string, std::vector<double>> mebibytes_;
};

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The child modes return before a store is made or the benchmark library started, so a child
    // measures its side once and launches no children.
    if (argc == 3 && std::strcmp(argv[1], "--page") == 0)
        return runPage(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--plain") == 0)
        return runPlain(QString::fromLocal8Bit(argv[2]));

    // Removes the folder when main returns, so it has to outlive the benchmark runs whose children
    // open the database in it.
    QTemporaryDir dir;
    folder = dir.path();
    {
        // Filled and closed in its own scope, so the children find a complete database that this
        // process no longer holds open.
        auto db = openDb(folder);
        bench::fillProfileRows(*db, kProfiles);
        wait(db->close());
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ScaleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    reporter.printMemory();
    benchmark::Shutdown();
    return 0;
}
