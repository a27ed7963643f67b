// The logs page following a flood: 10,000 lines a second reach a full ring of 5,000 while the page follows the
// end. One iteration is one poll period (400 ms, 4,000 lines): the lines enter the ring, the poll copies the
// filtered view, the list takes the new rows, follows and paints. The goal is at most 20 % of one core, that is at
// most 80 ms per iteration. The baseline does the same work with plain parts: the same lines enter a ring of the
// same size, and a list model over the kept records takes each poll's new lines as one batch (one insertion, one
// removal of the oldest), formats a row when the view asks for it, follows the end and paints. (Rows set one at a
// time, as before, made the baseline slower than any sound model and flattered the page.)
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
#include <QAbstractListModel>

#include <deque>
#include <iterator>
#include <vector>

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

// A list of the newest kRing records, appended to in batches.
class BatchModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(records_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return formatRecord(records_[static_cast<std::size_t>(index.row())]);
    }
    void append(std::vector<LogRecord> batch) {
        const int at = rowCount();
        beginInsertRows({}, at, at + static_cast<int>(batch.size()) - 1);
        std::move(batch.begin(), batch.end(), std::back_inserter(records_));
        endInsertRows();
        const int excess = rowCount() - kRing;
        if (excess > 0) {
            beginRemoveRows({}, 0, excess - 1);
            records_.erase(records_.begin(), records_.begin() + excess);
            endRemoveRows();
        }
    }

private:
    std::deque<LogRecord> records_;
};

void BM_BatchModelAppendBaseline(benchmark::State& state) {
    LogRing ring(kRing);
    QListView view;
    view.resize(1000, 700);
    view.setUniformItemSizes(true);
    auto* model = new BatchModel;
    model->setParent(&view);
    view.setModel(model);
    view.show();
    qint64 sequence = 0;
    std::vector<LogRecord> initial;
    for (; sequence < kRing; ++sequence) {
        LogRecord record = lineOf(sequence);
        ring.add(record);
        initial.push_back(std::move(record));
    }
    model->append(std::move(initial));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        std::vector<LogRecord> batch;
        batch.reserve(kLinesPerPoll);
        for (int i = 0; i < kLinesPerPoll; ++i, ++sequence) {
            LogRecord record = lineOf(sequence);
            ring.add(record);
            batch.push_back(std::move(record));
        }
        model->append(std::move(batch));
        view.scrollToBottom();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
}

BENCHMARK(BM_LogsPageFollowsFlood)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchModelAppendBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_LogsPageFollowsFlood", "BM_BatchModelAppendBaseline", "logs page, 4,000 lines per 400 ms poll", "poll"}});
}
