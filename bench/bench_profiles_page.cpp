// The profiles page with 10,000 stored profiles: building and showing it (goal: within 300 ms), and one profile's
// update reaching the screen (goal: at most 5 ms of GUI-thread time), each against a bare list model and view
// showing the same names.
#include "async/behavior_subject.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/overview/profiles_model.h"
#include "features/profile/overview/profiles_page.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

namespace {

constexpr int kProfiles = 10000;

// Only the list stream is used by the page.
class ListRepository final : public ProfileRepository {
public:
    platform::BehaviorSubject<ProfileList> lists;

    Task<Unit> init() override { return unit(); }
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override { return lists.stream(); }
    Task<std::optional<ProfileEntity>> getById(QString) override { return refused<std::optional<ProfileEntity>>(); }
    Task<Unit> upsertRemote(QString, UpsertRemoteOptions) override { return unit(); }
    Task<Unit> validateConfig(QString, QString, QString) override { return unit(); }
    Task<QString> addLocal(QString, std::optional<UserOverride>) override { return refused<QString>(); }
    Task<Unit> offlineUpdate(ProfileEntity, QString) override { return unit(); }
    Task<QString> getRawConfig(QString) override { return refused<QString>(); }
    Task<QString> generateConfig(QString) override { return refused<QString>(); }
    Task<Unit> setUserOverride(QString, UserOverride) override { return unit(); }
    Task<Unit> setAsActive(QString) override { return unit(); }
    Task<Unit> setPinned(QString, bool) override { return unit(); }
    Task<Unit> deleteById(QString, bool) override { return unit(); }

private:
    static Task<Unit> unit() {
        return []() -> QCoro::Task<platform::Result<Unit, ProfileFailure>> { co_return platform::unit; };
    }
    template <typename T> static Task<T> refused() {
        return []() -> QCoro::Task<platform::Result<T, ProfileFailure>> {
            co_return std::unexpected(ProfileFailure::notFound());
        };
    }
};

std::vector<ProfileEntity> profiles(int generation = 0) {
    std::vector<ProfileEntity> list;
    list.reserve(kProfiles);
    // One fixed time: the lists of two generations differ in the one renamed profile only.
    static const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kProfiles; ++i) {
        RemoteProfileEntity p;
        p.id = QStringLiteral("id-%1").arg(i);
        p.name = QStringLiteral("Subscription %1").arg(i);
        p.url = QStringLiteral("https://example.com/sub/%1").arg(i);
        p.lastUpdate = now;
        p.active = i == 0;
        p.subInfo = SubscriptionInfo{i * 1000LL, i * 5000LL, 50LL << 30, now.addDays(30)};
        if (i == kProfiles / 2)
            p.name += QStringLiteral(" (%1)").arg(generation);
        list.emplace_back(std::move(p));
    }
    return list;
}

QStringList names(int generation = 0) {
    QStringList list;
    for (const auto& p : profiles(generation))
        list << p.name();
    return list;
}

std::unique_ptr<platform::ProviderContainer> containerFor(const std::shared_ptr<ListRepository>& repository) {
    auto store = std::make_shared<MemoryKeyValueStore>();
    return std::make_unique<platform::ProviderContainer>(std::vector{
        platform::overrideWithValue(sharedPreferencesProvider,
                                    platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
        platform::overrideWithValue(profileRepositoryProvider,
                                    platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(repository)),
    });
}

void BM_ProfilesPageShow(benchmark::State& state) {
    auto repository = std::make_shared<ListRepository>();
    repository->lists.add(ProfileRepository::ProfileList(profiles()));
    auto container = containerFor(repository);
    for (auto _ : state) {
        QWidget window;
        window.resize(868, 668);
        auto* page = new ProfilesPage(*container, &window);
        page->resize(window.size());
        window.show();
        while (page->model()->rowCount() < kProfiles)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
}

void BM_BareListShowBaseline(benchmark::State& state) {
    const QStringList list = names();
    for (auto _ : state) {
        QWidget window;
        window.resize(868, 668);
        auto* view = new QListView(&window);
        view->resize(window.size());
        view->setModel(new QStringListModel(list, view));
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
    }
}

void BM_ProfilesPageOneUpdate(benchmark::State& state) {
    auto repository = std::make_shared<ListRepository>();
    repository->lists.add(ProfileRepository::ProfileList(profiles()));
    auto container = containerFor(repository);
    QWidget window;
    window.resize(868, 668);
    auto* page = new ProfilesPage(*container, &window);
    page->resize(window.size());
    window.show();
    while (page->model()->rowCount() < kProfiles)
        QCoreApplication::processEvents();
    // The lists are built outside the timed part: the store delivers them ready.
    std::vector<ProfileRepository::ProfileList> lists;
    for (int g = 1; g <= 2; ++g)
        lists.emplace_back(profiles(g));
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProfileRepository::ProfileList next = lists[static_cast<std::size_t>(generation++ % 2)];
        state.ResumeTiming();
        repository->lists.add(std::move(next));
        QCoreApplication::processEvents();
    }
}

void BM_BareModelOneUpdateBaseline(benchmark::State& state) {
    QWidget window;
    window.resize(868, 668);
    auto* view = new QListView(&window);
    view->resize(window.size());
    auto* model = new QStringListModel(names(), view);
    view->setModel(model);
    window.show();
    QCoreApplication::processEvents();
    int generation = 0;
    for (auto _ : state) {
        model->setData(model->index(kProfiles / 2),
                       QStringLiteral("Subscription %1 (%2)").arg(kProfiles / 2).arg(++generation));
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_ProfilesPageShow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareListShowBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProfilesPageOneUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareModelOneUpdateBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_ProfilesPageShow", "BM_BareListShowBaseline", "profiles page show (10,000)", "show"},
         {"BM_ProfilesPageOneUpdate", "BM_BareModelOneUpdateBaseline", "one profile updated (10,000)", "update"}});
}
