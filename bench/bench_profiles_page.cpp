// The profiles page with 10,000 stored profiles: building and showing it (goal: within 300 ms), and one profile's
// update reaching the screen (goal: at most 5 ms of GUI-thread time), each against a bare list model and view
// showing the same names. The update's peer is a list model that announces the one changed row to a list view whose
// rows are all one line high (as they are), so neither side lays out the other rows; the store's list arrives as
// the repository delivers it: the unchanged rows shared with the list before and the changed row named.
#include "async/behavior_subject.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/model/profile_list_change.h"
#include "features/profile/overview/profiles_model.h"
#include "features/profile/overview/profiles_page.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <map>

namespace {

constexpr int kProfiles = 10000;

// Only the list stream is used by the page.
class ListRepository final : public ProfileRepository {
public:
    platform::BehaviorSubject<Update> updates;

    Task<Unit> init() override { return unit(); }
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override {
        auto source = updates.stream();
        return platform::Stream<ProfileList>([source](platform::Observer<ProfileList> observer) {
            auto onData = observer.onData;
            return source.listen(platform::Observer<Update>{[onData](const Update& update) {
                                                                 if (onData)
                                                                     onData(update.list);
                                                             },
                                                             observer.onError, observer.onDone});
        });
    }
    platform::Stream<Update> watchAllUpdates(ProfilesSort, SortMode) override { return updates.stream(); }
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

std::vector<ProfileEntity> profiles(int generation = 0, int count = kProfiles) {
    // One list made once per length; a later generation differs in the one renamed profile and shares the other
    // rows with it, as the store's lists do.
    static std::map<int, std::vector<ProfileEntity>> made;
    auto& first = made[count];
    if (first.empty()) {
        first.reserve(static_cast<std::size_t>(count));
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < count; ++i) {
            RemoteProfileEntity p;
            p.id = QStringLiteral("id-%1").arg(i);
            p.name = QStringLiteral("Subscription %1").arg(i);
            p.url = QStringLiteral("https://example.com/sub/%1").arg(i);
            p.lastUpdate = now;
            p.active = i == 0;
            p.subInfo = SubscriptionInfo{i * 1000LL, i * 5000LL, 50LL << 30, now.addDays(30)};
            if (i == count / 2)
                p.name += QStringLiteral(" (0)");
            first.emplace_back(std::move(p));
        }
    }
    std::vector<ProfileEntity> list = first;
    auto& renamed = list[static_cast<std::size_t>(count / 2)];
    if (generation != 0)
        renamed = renamed.copyWith({.name = QStringLiteral("Subscription %1 (%2)").arg(count / 2).arg(generation)});
    return list;
}

ProfileRepository::Update firstUpdate() {
    return {ProfileRepository::ProfileList(profiles()), {}};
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
    repository->updates.add(firstUpdate());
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

void pageOneUpdate(benchmark::State& state, int count) {
    auto repository = std::make_shared<ListRepository>();
    repository->updates.add({ProfileRepository::ProfileList(profiles(0, count)), {}});
    auto container = containerFor(repository);
    QWidget window;
    window.resize(868, 668);
    auto* page = new ProfilesPage(*container, &window);
    page->resize(window.size());
    window.show();
    while (page->model()->rowCount() < count)
        QCoreApplication::processEvents();
    // The lists are built outside the timed part: the store delivers them ready, with the row that changed.
    std::vector<ProfileRepository::Update> lists;
    for (int g = 1; g <= 2; ++g) {
        auto list = profiles(g, count);
        lists.push_back({ProfileRepository::ProfileList(list), changeBetween(profiles(3 - g, count), list)});
    }
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProfileRepository::Update next = lists[static_cast<std::size_t>(generation++ % 2)];
        state.ResumeTiming();
        repository->updates.add(std::move(next));
        QCoreApplication::processEvents();
    }
}

void BM_ProfilesPageOneUpdate(benchmark::State& state) {
    pageOneUpdate(state, kProfiles);
}

// The same at other lengths: the cost of one changed row should not follow the length of the list.
void BM_ProfilesPageOneUpdateOf(benchmark::State& state) {
    pageOneUpdate(state, static_cast<int>(state.range(0)));
}

// A list of names that announces the one row it changes.
class NamesModel final : public QAbstractListModel {
public:
    explicit NamesModel(QStringList names, QObject* parent) : QAbstractListModel(parent), names_(std::move(names)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : names_.size(); }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(names_.at(index.row())) : QVariant();
    }
    void rename(int row, const QString& name) {
        names_[row] = name;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
    }

private:
    QStringList names_;
};

void BM_BareModelOneUpdateBaseline(benchmark::State& state) {
    QWidget window;
    window.resize(868, 668);
    auto* view = new QListView(&window);
    view->resize(window.size());
    // Every row is one line: a list view told so repaints the changed row instead of laying out all of them.
    view->setUniformItemSizes(true);
    auto* model = new NamesModel(names(), view);
    view->setModel(model);
    window.show();
    QCoreApplication::processEvents();
    int generation = 0;
    for (auto _ : state) {
        model->rename(kProfiles / 2, QStringLiteral("Subscription %1 (%2)").arg(kProfiles / 2).arg(++generation));
        QCoreApplication::processEvents();
    }
}

// The baseline the figures were taken against before: a string list model in a list view that lays out every row
// on a change. Kept to show what a relayout costs.
void BM_RelayoutModelOneUpdate(benchmark::State& state) {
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
BENCHMARK(BM_ProfilesPageOneUpdateOf)->Unit(benchmark::kMicrosecond)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_BareModelOneUpdateBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayoutModelOneUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_ProfilesPageShow", "BM_BareListShowBaseline", "profiles page show (10,000)", "show"},
         {"BM_ProfilesPageOneUpdate", "BM_BareModelOneUpdateBaseline", "one profile updated (10,000)", "update"}});
}
