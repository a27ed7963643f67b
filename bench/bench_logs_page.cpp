// The logs page following a flood: 10,000 lines a second reach a full ring of 5,000 while the page follows the
// end. One iteration is one poll period (400 ms, 4,000 lines): the lines enter the ring, the poll copies the
// filtered view, the list takes the new rows, follows and paints. The goal is at most 20 % of one core, that is at
// most 80 ms per iteration; the baseline appends the same lines to a bare QStringListModel under a QListView.
#include "core/localization/translations_provider.h"
#include "core/logger/log_format.h"
#include "core/logger/log_ring_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/log/widget/logs_page.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

namespace {

constexpr int kLinesPerPoll = 4000;
constexpr int kRing = 5000;

LogRecord lineOf(qint64 sequence) {
    static const std::array<const char*, 4> loggers{"core.core", "app.ConnectionNotifier", "boot.Start", "infra.Http"};
    return LogRecord{LoggingLevel::info,
                     QStringLiteral("outbound %1 answered in %2 ms after the url test of the selector group")
                         .arg(sequence)
                         .arg(sequence % 300),
                     QString::fromLatin1(loggers[static_cast<std::size_t>(sequence) % loggers.size()]),
                     LogRoot::systemTime(),
                     sequence,
                     std::nullopt,
                     std::nullopt};
}

void BM_LogsPageFollowsFlood(benchmark::State& state) {
    testsupport::FakeClock clock;
    LogRing ring(kRing);
    auto store = std::make_shared<MemoryKeyValueStore>(
        QMap<QString, StoredValue>{{QStringLiteral("log-filter-level"), QStringLiteral("INFO")},
                                   {QStringLiteral("log-buffer-size"), qint64(kRing)}});
    platform::ProviderContainer container(
        {platform::overrideWithValue(sharedPreferencesProvider,
                                     platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
         platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
         platform::overrideWithValue(logRingProvider, &ring)},
        clock);
    while (!container.read(translationsProvider).hasValue())
        QCoreApplication::processEvents();
    qint64 sequence = 0;
    for (; sequence < kRing; ++sequence)
        ring.add(lineOf(sequence));
    LogsPage page(container);
    page.resize(1000, 700);
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < kLinesPerPoll; ++i, ++sequence)
            ring.add(lineOf(sequence));
        clock.advance(LogsOverviewNotifier::pollInterval);
        QCoreApplication::processEvents();
        page.list()->viewport()->repaint();
    }
    if (!page.following() || page.list()->model()->rowCount() != kRing)
        state.SkipWithError("the page stopped following");
}

void BM_BareModelAppendBaseline(benchmark::State& state) {
    QListView view;
    view.resize(1000, 600);
    auto* model = new QStringListModel(&view);
    view.setModel(model);
    view.show();
    qint64 sequence = 0;
    QStringList initial;
    for (; sequence < kRing; ++sequence)
        initial.append(formatRecord(lineOf(sequence)));
    model->setStringList(initial);
    for (auto _ : state) {
        QStringList lines;
        for (int i = 0; i < kLinesPerPoll; ++i, ++sequence)
            lines.append(formatRecord(lineOf(sequence)));
        const int at = model->rowCount();
        model->insertRows(at, static_cast<int>(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            model->setData(model->index(at + i), lines.at(i));
        model->removeRows(0, model->rowCount() - kRing);
        view.scrollToBottom();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
}

BENCHMARK(BM_LogsPageFollowsFlood)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareModelAppendBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_LogsPageFollowsFlood", "BM_BareModelAppendBaseline", "logs page, 4,000 lines per 400 ms poll", "poll"}});
}
